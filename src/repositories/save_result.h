#pragma once
#include <QString>

// What a save came to. `ok` once the value is in the box's file (and, for the values
// written durably, forced to the disk); otherwise `error` says why not. A value the box
// took but could not write stays readable in memory for this run; the file keeps the
// key's earlier value until a later save of the key succeeds.
struct SaveResult {
    bool ok = false;
    QString error;
    explicit operator bool() const { return ok; }
};
