#include "core/heap_trim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavlo {

void returnFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace tavlo
