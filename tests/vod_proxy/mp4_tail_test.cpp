/*
 * Checks which stored tail files Mp4Tail accepts when it loads them. Each case writes raw bytes to
 * tail.bin, loads them with a known or unknown total length, and expects the tail to be either
 * present with its file kept, or absent with its file removed.
 */
#include "app/vod_proxy/mp4_tail.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace korvid::vod_proxy {
namespace {

constexpr qint64 kBudget = 524'288;

// Builds the stored form: the start offset in 8 big-endian bytes, then length filler bytes.
// Loading judges offset and size, so the filler's value does not matter.
QByteArray tailFile(qint64 start, qint64 length)
{
    QByteArray out(8, '\0');
    qToBigEndian<qint64>(start, out.data());
    return out + QByteArray(static_cast<qsizetype>(length), 't');
}

struct TailCase {
    const char* name;
    QByteArray stored;
    // Empty when the file's length is not known at load time.
    std::optional<qint64> total;
    bool kept;
};

class StoredTails : public testing::TestWithParam<TailCase> {};

TEST_P(StoredTails, OnlyTheEndOfTheFileAsStoredIsKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tail.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().stored);
    // Close before loading, so that buffered bytes are in the file.
    file.close();
    QStringList lines;
    Mp4Tail tail(path, kBudget, [&lines](const QString& line) { lines << line; });
    tail.load(GetParam().total);
    EXPECT_EQ(tail.present(), GetParam().kept) << lines.join(u'\n').toStdString();
    EXPECT_EQ(QFile::exists(path), GetParam().kept) << "a tail that cannot be right is removed";
    if (GetParam().kept && GetParam().total) {
        // end() is one past the last byte, hence equal to the total, and total - 1 is the last
        // byte covered.
        EXPECT_EQ(tail.end(), *GetParam().total);
        EXPECT_TRUE(tail.covers(*GetParam().total - 1));
        EXPECT_FALSE(tail.covers(tail.start() - 1));
    }
}

// With a known total, start plus length must equal it: 734003 + 524288 = 1258291. Starting 8 bytes
// earlier or holding one byte less misses the end, and a header without data is refused although
// its offset equals the total. With no total the start alone decides: 900000 is too low, 50000000
// passes.
INSTANTIATE_TEST_SUITE_P(
    Files, StoredTails,
    testing::Values(
        // 1.2 MiB: the tail starts below 1 MiB, yet it is exactly the file's end.
        TailCase{"SmallFileWithKnownTotal", tailFile(1'258'291 - kBudget, kBudget), 1'258'291, true},
        TailCase{"WholeFileUnderTheBudget", tailFile(0, 300'000), 300'000, true},
        TailCase{"LargeFileWithKnownTotal", tailFile(100'000'000 - kBudget, kBudget), 100'000'000, true},
        TailCase{"UnknownTotalHighStart", tailFile(50'000'000, kBudget), std::nullopt, true},
        TailCase{"UnknownTotalLowStart", tailFile(900'000, kBudget), std::nullopt, false},
        TailCase{"FiveBytes", QByteArray("12345"), 1'258'291, false},
        TailCase{"HeaderOnly", tailFile(1'000'000, 0), 1'000'000, false},
        TailCase{"StartsElsewhere", tailFile(1'258'291 - kBudget - 8, kBudget), 1'258'291, false},
        TailCase{"StopsShortOfTheEnd", tailFile(1'258'291 - kBudget, kBudget - 1), 1'258'291, false},
        TailCase{"PastTheEnd", tailFile(2'000'000, kBudget), 1'258'291, false}),
    test::CaseName());

}  // namespace
}  // namespace korvid::vod_proxy
