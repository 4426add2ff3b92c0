#include "app/sources/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25  // Linux 6.1; the C library's headers may predate it
#endif

namespace korvid {

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
constexpr std::uintptr_t kBlockGap = 64;  // the allocator's bookkeeping between two blocks

// Whether at most one page in eight of the large page's stretch from `start` is in memory yet.
bool mostlyUntouched(std::uintptr_t start)
{
    static const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    std::array<unsigned char, kLargePage / 4096> present{};
    const std::uintptr_t pages = kLargePage / pageSize;
    if (pages > present.size() || mincore(reinterpret_cast<void*>(start), kLargePage, present.data()) != 0)
        return false;
    const auto touched = std::count_if(present.begin(), present.begin() + static_cast<std::ptrdiff_t>(pages),
                                       [](unsigned char page) { return (page & 1) != 0; });
    return static_cast<std::uintptr_t>(touched) * 8 <= pages;
}

void collapse(std::uintptr_t begin, std::uintptr_t end)
{
    for (std::uintptr_t start = (begin + kLargePage - 1) & ~(kLargePage - 1); start + kLargePage <= end;
         start += kLargePage) {
        if (mostlyUntouched(start))
            madvise(reinterpret_cast<void*>(start), kLargePage, MADV_COLLAPSE);  // a hint: failing changes nothing
    }
}

}  // namespace

void preferLargePages(std::vector<MemoryRange> blocks)
{
    std::sort(blocks.begin(), blocks.end());
    std::uintptr_t runBegin = 0;
    std::uintptr_t runEnd = 0;
    for (const auto& [data, size] : blocks) {
        const auto begin = reinterpret_cast<std::uintptr_t>(data);
        if (size == 0)
            continue;
        if (runEnd == 0 || begin > runEnd + kBlockGap) {
            collapse(runBegin, runEnd);
            runBegin = begin;
        }
        runEnd = std::max(runEnd, begin + size);
    }
    collapse(runBegin, runEnd);
}

}  // namespace korvid
