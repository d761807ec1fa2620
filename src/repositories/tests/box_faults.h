#pragma once
// Makes the box store's file operations fail for the life of the object, as a failing
// disk would (through the fault hook of box_store/testing.h). Only the listed operations
// fail; they fail on whichever thread does the file work, usually a box's writer.
#include <initializer_list>
#include <set>
#include <string>

#include "box_store/testing.h"

class BoxFaults {
public:
    explicit BoxFaults(std::initializer_list<boxstore::FileOp> failing,
                       std::string error = "No space left on device (injected)")
    {
        boxstore::setFaultHook([ops = std::set<boxstore::FileOp>(failing), error](boxstore::FileOp op) {
            return ops.count(op) ? error : std::string();
        });
    }
    ~BoxFaults() { boxstore::setFaultHook({}); }
    BoxFaults(const BoxFaults&) = delete;
    BoxFaults& operator=(const BoxFaults&) = delete;
};
