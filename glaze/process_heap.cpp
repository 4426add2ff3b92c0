#include "glaze/process_heap.h"

// Any C library header defines __GLIBC__; without one first, the test below was always false.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace glaze {

namespace {
constexpr int kHeapArenas = 2;
}

void limitHeapArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}

void releaseFreedHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace glaze
