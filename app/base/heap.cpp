#include "base/heap.h"

#include <cstdlib>  // defines __GLIBC__ on glibc
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace heap {

void returnFreedPagesPromptly() {
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        // glibc's own starting values; setting them stops the ratchet.
        constexpr int threshold = 128 * 1024;
        mallopt(M_TRIM_THRESHOLD, threshold);
        mallopt(M_MMAP_THRESHOLD, threshold);
    });
#endif
}

void releaseFreed() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace heap
