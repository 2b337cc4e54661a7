#include "base/heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ on glibc
#include <mutex>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace heap {

#ifdef __GLIBC__
namespace {

// glibc's own starting values; setting them stops the ratchet.
constexpr int promptThreshold = 128 * 1024;
// glibc takes no mmap threshold above this.
constexpr int mmapThresholdLimit = 32 * 1024 * 1024;
constexpr std::uintptr_t largePage = 2 * 1024 * 1024;

std::mutex settingsLock;
bool reserved = false;  // a start's reserve is held

void applyPromptThresholds() {
    mallopt(M_TRIM_THRESHOLD, promptThreshold);
    mallopt(M_MMAP_THRESHOLD, promptThreshold);
}

}  // namespace
#endif

void returnFreedPagesPromptly() {
#ifdef __GLIBC__
    std::lock_guard<std::mutex> guard(settingsLock);
    static bool applied = false;
    if (applied)
        return;
    applied = true;
    // While a start's reserve is held the first free would trim it away;
    // endStart applies them.
    if (!reserved)
        applyPromptThresholds();
#endif
}

void reserveForStart(std::size_t bytes) {
#ifdef __GLIBC__
    std::lock_guard<std::mutex> guard(settingsLock);
    if (reserved || bytes == 0)
        return;
    reserved = true;
    // The block, and the start's large buffers (the window's backing store),
    // come from the top of the main heap, and what is freed stays there.
    const std::size_t size = std::min<std::size_t>(bytes, mmapThresholdLimit - largePage);
    mallopt(M_MMAP_THRESHOLD, mmapThresholdLimit);
    mallopt(M_TRIM_THRESHOLD, 2 * mmapThresholdLimit);
    void *block = std::malloc(size);
    if (!block)
        return;
    const std::uintptr_t from = (std::uintptr_t(block) + largePage - 1) & ~(largePage - 1);
    const std::uintptr_t to = (std::uintptr_t(block) + size) & ~(largePage - 1);
    // Freed, it joins the heap's top, mapped but not yet touched.
#ifdef MADV_HUGEPAGE
    // The start fills it with many small objects: in large pages it takes a
    // few faults instead of thousands, and far fewer TLB misses (which cost
    // most under virtualisation). Where the system has no large pages this
    // is refused and nothing changes.
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
    std::free(block);
#else
    (void)bytes;
#endif
}

void endStart() {
#ifdef __GLIBC__
    {
        std::lock_guard<std::mutex> guard(settingsLock);
        if (!reserved)
            return;
        reserved = false;
        applyPromptThresholds();
    }
    // What the start left unused goes back, off the interface thread.
    std::thread([] { malloc_trim(0); }).detach();
#endif
}

void releaseFreed() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace heap
