#include "core/heap_trim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace tavlo {

void returnFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void limitHeapArenas()
{
#if defined(__GLIBC__)
    // MALLOC_ARENA_MAX in the environment still decides, for trials.
    if (std::getenv("MALLOC_ARENA_MAX")) return;
    const int cores = int(std::thread::hardware_concurrency());
    mallopt(M_ARENA_MAX, std::clamp(cores / 2, 2, 4));
#endif
}

}  // namespace tavlo
