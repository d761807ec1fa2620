#pragma once

namespace tavlo {

// Hands the heap's free pages back to the system. A large load (catalogue lists, a
// programme guide) frees much of what its workers allocated in the middle of their
// heaps, where the allocator keeps it for later. Takes a few milliseconds at 200 000 records:
// call it on a worker. Does nothing where the C library has no such call.
void returnFreeMemory();

}  // namespace tavlo
