#pragma once

namespace tavlo {

// Hands the heap's free pages back to the system. A large load (catalogue lists, a
// programme guide) frees much of what its workers allocated in the middle of their
// heaps, where the allocator keeps it for later. Takes a few milliseconds at 200 000 records:
// call it on a worker. Does nothing where the C library has no such call.
void returnFreeMemory();

// Keeps the heap in two arenas (up to four with eight cores or more). The C library gives
// each new thread an arena of its own, up to eight per core, and every arena keeps
// freed memory for its thread: with the loaders, the image workers and the player's
// threads that came to about 17 MB private in the live section with 200 000 channels
// (105 → 93 MB at home, 151 → 134 MB in the live section). Call at the start of main,
// before any thread. Does nothing where the C library has no such setting.
void limitHeapArenas();

}  // namespace tavlo
