#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace korvid {

// A block of memory: where it starts and how many bytes it holds.
using MemoryRange = std::pair<const void*, std::size_t>;

// Asks the system to back the given blocks, which are about to be filled, with large pages where they lie side by
// side (blocks at most a few bytes apart, as the allocator hands out one after another, count as one run): each
// whole 2 MiB stretch of a run that is still almost untouched becomes one large page at once, instead of hundreds
// of small pages each costing a fault when first written. What the memory holds does not change. A hint: on a system
// without large pages nothing happens. Stretches already in use are left alone, so a block filled a second time pays
// nothing for it.
void preferLargePages(std::vector<MemoryRange> blocks);

}  // namespace korvid
