#pragma once

namespace korvid {

// Hands the pages of freed heap memory back to the system. A guide pass allocates and frees tens of megabytes per
// chunk on the worker and pool threads; the C library keeps such pages in each thread's arena, so without this
// the process stays as large as the pass's busiest moment on every thread it touched. It walks the free lists of
// every arena: call it once after a whole pass, never per item. Any thread.
void releaseFreedHeap();

}  // namespace korvid
