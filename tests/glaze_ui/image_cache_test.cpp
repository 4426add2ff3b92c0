/*
 * Checks which images the cache keeps under its two limits, a number of images and a total of
 * bytes, and that its count and byte total stay right through eviction, replacement and removal.
 */
#include "glaze/ui/image_cache.h"

#include <gtest/gtest.h>

namespace {

// An image of exactly `bytes` bytes (32-bit pixels, one row).
QImage imageOf(int bytes)
{
    // Four bytes a pixel, so 1024 bytes make 256 pixels. The division drops a remainder, so sizes
    // should be multiples of four.
    QImage image(bytes / 4, 1, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

TEST(ImageCache, KeepsAtMostFiftyImagesDroppingTheLeastRecentlyUsed)
{
    glaze::ImageCache cache;
    for (int i = 0; i < 50; ++i)
        cache.insert(QString::number(i), imageOf(1024));
    // This lookup moves "0" up, which leaves "1" as the oldest, so the 51st image pushes out "1"
    // instead.
    EXPECT_FALSE(cache.find(QStringLiteral("0")).isNull());  // now the most recently used
    cache.insert(QStringLiteral("50"), imageOf(1024));
    EXPECT_EQ(cache.count(), 50);
    EXPECT_TRUE(cache.contains(QStringLiteral("0")));
    EXPECT_FALSE(cache.contains(QStringLiteral("1")));
    EXPECT_EQ(cache.bytes(), 50 * 1024);
}

TEST(ImageCache, KeepsAtMostFifteenMebibytes)
{
    glaze::ImageCache cache;
    const int fourMiB = 4 * 1024 * 1024;
    for (int i = 0; i < 4; ++i)
        cache.insert(QString::number(i), imageOf(fourMiB));
    // Four images make 16 MiB, over the limit of 15; dropping the oldest leaves three with 12 MiB.
    EXPECT_EQ(cache.count(), 3);
    EXPECT_LE(cache.bytes(), glaze::ImageCache::kMaxBytes);
    EXPECT_FALSE(cache.contains(QStringLiteral("0")));
    EXPECT_TRUE(cache.contains(QStringLiteral("3")));
}

TEST(ImageCache, AnImageOverTheWholeBudgetIsNotKeptAndEvictsNothing)
{
    glaze::ImageCache cache;
    cache.insert(QStringLiteral("small"), imageOf(1024));
    cache.insert(QStringLiteral("huge"), imageOf(16 * 1024 * 1024));
    EXPECT_FALSE(cache.contains(QStringLiteral("huge")));
    EXPECT_TRUE(cache.contains(QStringLiteral("small")));
    EXPECT_EQ(cache.bytes(), 1024);
}

TEST(ImageCache, ReplacingAKeyCountsItsBytesOnce)
{
    glaze::ImageCache cache;
    cache.insert(QStringLiteral("a"), imageOf(1024));
    cache.insert(QStringLiteral("a"), imageOf(2048));
    EXPECT_EQ(cache.count(), 1);
    // The old 1024 bytes must be taken off again, or the total would be 3072.
    EXPECT_EQ(cache.bytes(), 2048);
    cache.remove(QStringLiteral("a"));
    EXPECT_EQ(cache.bytes(), 0);
}

}  // namespace
