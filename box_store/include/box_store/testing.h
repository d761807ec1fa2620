// Fault injection for tests of the box store and of the code above it.
//
// A hook set here is asked before every write, sync, truncation, rename and
// file creation the store makes; a non-empty answer makes that operation fail
// with the answer as its error text, exactly as a failing disk would. The
// hook runs on whichever thread does the file work (usually a box's writer
// thread). Production code never sets it; with no hook set the cost is one
// atomic load per operation.
#pragma once

#include <functional>
#include <string>

namespace boxstore {

enum class FileOp {
    Create,  // opening a file for writing (creating it when missing)
    Write,
    Sync,
    Truncate,
    Rename,
};

const char* fileOpName(FileOp op);

using FaultHook = std::function<std::string(FileOp op)>;

// Sets the process-wide hook; an empty function removes it.
void setFaultHook(FaultHook hook);

}  // namespace boxstore
