#pragma once

// How the process's heap gives memory back to the system. Workers and pool threads build and drop large buffers
// (a playlist's lines, a guide chunk); the C library keeps freed pages per arena, one arena per busy thread.
namespace glaze {

// Caps the C library's heap at two arenas. With an arena per thread, every worker kept its own high-water mark
// resident after its buffers were freed, and a warm start of a large source stood at over 300 MB for about 160 MB
// of live data; two arenas keep that near 250 MB at no measured cost in load times. Call at the top of main,
// before any thread starts.
void limitHeapArenas();

// Hands the pages of freed heap memory back to the system, so the process does not stay as large as a pass's
// busiest moment. It walks the free lists of every arena: call it once after a whole pass, never per item. Any
// thread.
void releaseFreedHeap();

}  // namespace glaze
