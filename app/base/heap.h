#pragma once

#include <cstddef>

// The cache syncs tens of thousands of posts in bursts of large pages and
// many small rows, on several threads. glibc keeps what such a burst frees as
// resident memory; these keep the process near what it really holds.
namespace heap {

// Fixes the allocator's trim and mmap thresholds, which glibc otherwise
// raises after every large block freed (a sync page), so that freed tops of
// every thread's heap go back to the system. Once per process; safe to repeat.
void returnFreedPagesPromptly();

// Grows the main heap by `bytes` (at most 30 MiB) and asks for large pages
// in it, for the start to fill. Until endStart nothing freed is trimmed and
// blocks of up to 32 MiB come from the heap; the thresholds of
// returnFreedPagesPromptly wait until then.
void reserveForStart(std::size_t bytes);

// The start is over: the thresholds apply again, and what the reserve left
// unused goes back to the system.
void endStart();

// Gives freed pages inside the heaps back at once.
void releaseFreed();

}  // namespace heap
