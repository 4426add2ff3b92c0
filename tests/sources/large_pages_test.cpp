// Asking for large pages is a hint about how memory is backed: whatever the blocks, what they hold stays as it was.
#include "app/sources/large_pages.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace korvid {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

struct BlockCase {
    const char* name;
    std::size_t blocks;
    std::size_t blockBytes;
    std::size_t writtenBytes;  // of each block, before the hint
};

void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.name;
}

class LargePagesTest : public testing::TestWithParam<BlockCase> {};

unsigned char pattern(std::size_t block, std::size_t at)
{
    return static_cast<unsigned char>((block * 131 + at * 7 + 1) % 251);
}

TEST_P(LargePagesTest, BlocksKeepWhatTheyHoldAndTakeMore)
{
    const BlockCase& c = GetParam();
    std::vector<std::vector<unsigned char>> blocks;
    blocks.reserve(c.blocks);
    std::vector<MemoryRange> ranges;
    for (std::size_t b = 0; b < c.blocks; ++b) {
        blocks.emplace_back();
        blocks.back().reserve(c.blockBytes);
        for (std::size_t at = 0; at < c.writtenBytes; ++at)
            blocks.back().push_back(pattern(b, at));
        ranges.emplace_back(blocks.back().data(), blocks.back().capacity());
    }
    preferLargePages(ranges);
    for (std::size_t b = 0; b < c.blocks; ++b) {
        std::vector<unsigned char>& block = blocks[b];
        for (std::size_t at = 0; at < c.writtenBytes; ++at)
            ASSERT_EQ(block[at], pattern(b, at)) << "block " << b << " byte " << at;
        for (std::size_t at = c.writtenBytes; at < c.blockBytes; ++at)
            block.push_back(pattern(b, at));
        for (std::size_t at = 0; at < c.blockBytes; ++at)
            ASSERT_EQ(block[at], pattern(b, at)) << "block " << b << " byte " << at;
    }
    preferLargePages(ranges);  // a second time, over memory in use
    for (std::size_t b = 0; b < c.blocks; ++b) {
        for (std::size_t at = 0; at < c.blockBytes; ++at)
            ASSERT_EQ(blocks[b][at], pattern(b, at)) << "block " << b << " byte " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LargePagesTest,
                         testing::Values(BlockCase{"OneLargeBlockHalfWritten", 1, 9 * kMiB, 4 * kMiB + 17},
                                         BlockCase{"ManyBlocksSideBySide", 200, 64 * 1024, 1000},
                                         BlockCase{"BlocksSmallerThanALargePage", 3, 300 * 1024, 300 * 1024},
                                         BlockCase{"UntouchedBlocks", 4, 3 * kMiB, 0}),
                         test::CaseName());

// A mapping of its own, untouched, aligned to the large page: it reads as zeros afterwards and takes writes, also
// when no block or an empty one comes with it.
TEST(LargePages, FreshMappingReadsAsZerosAndTakesWrites)
{
    const std::size_t size = 8 * kMiB;
    void* const mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto* const bytes = static_cast<unsigned char*>(mapping);
    preferLargePages({});
    preferLargePages({{bytes, 0}, {bytes + kMiB, size - 2 * kMiB}, {bytes + size - kMiB, 0}});
    for (std::size_t at = 0; at < size; at += 4096)
        ASSERT_EQ(bytes[at], 0) << at;
    for (std::size_t at = 0; at < size; at += 4096)
        bytes[at] = static_cast<unsigned char>(at / 4096);
    for (std::size_t at = 0; at < size; at += 4096)
        ASSERT_EQ(bytes[at], static_cast<unsigned char>(at / 4096)) << at;
    munmap(mapping, size);
}

}  // namespace
}  // namespace korvid
