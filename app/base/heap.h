#pragma once

// The cache syncs tens of thousands of posts in bursts of large pages and
// many small rows, on several threads. glibc keeps what such a burst frees as
// resident memory; these keep the process near what it really holds.
namespace heap {

// Fixes the allocator's trim and mmap thresholds, which glibc otherwise
// raises after every large block freed (a sync page), so that freed tops of
// every thread's heap go back to the system. Once per process; safe to repeat.
void returnFreedPagesPromptly();

// Gives freed pages inside the heaps back at once.
void releaseFreed();

}  // namespace heap
