// Painted tiles kept as images: what is painted again, what is copied, and that a copy looks like the painting.
#include "app/widgets/painted_tile_cache.h"
#include "app/widgets/translucent_fill.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <string>
#include <vector>

namespace korvid::widgets {
namespace {

// A canvas the grid's tiles are drawn on, and how often each key was painted.
struct Canvas {
    QImage image{200, 100, QImage::Format_ARGB32_Premultiplied};
    std::vector<std::string> painted;

    Canvas() { image.fill(Qt::white); }

    void draw(PaintedTileCache& cache, const QRect& area, const char* key, QColor colour)
    {
        QPainter painter(&image);
        cache.draw(painter, area, QString::fromLatin1(key), [&](QPainter& inside, const QRect& tile) {
            painted.emplace_back(key);
            inside.fillRect(tile.adjusted(2, 2, -2, -2), colour);
        });
    }
};

TEST(PaintedTileCache, PaintsATileOnceAndCopiesItWhereverItIsDrawn)
{
    PaintedTileCache cache(4);
    Canvas canvas;
    canvas.draw(cache, QRect(0, 0, 40, 40), "a", Qt::red);
    canvas.draw(cache, QRect(100, 50, 40, 40), "a", Qt::blue);  // same key and size: the kept image
    EXPECT_EQ(canvas.painted, (std::vector<std::string>{"a"}));
    EXPECT_EQ(canvas.image.pixelColor(120, 70), QColor(Qt::red));
    // The tile's transparent margin leaves the canvas as it was.
    EXPECT_EQ(canvas.image.pixelColor(101, 51), QColor(Qt::white));
}

TEST(PaintedTileCache, WhatIsPaintedAgain)
{
    struct Case {
        const char* name;
        void (*between)(PaintedTileCache& cache, Canvas& canvas);
        bool paintedAgain;
    };
    const std::vector<Case> cases{
        {"SameKeyAndSize", [](PaintedTileCache&, Canvas&) {}, false},
        {"AfterClear", [](PaintedTileCache& cache, Canvas&) { cache.clear(); }, true},
        {"PushedOutByNewerTiles",
         [](PaintedTileCache& cache, Canvas& canvas) {
             for (const char* key : {"b", "c"})
                 canvas.draw(cache, QRect(0, 0, 40, 40), key, Qt::green);
         },
         true},
        {"KeptWhileUsedMoreRecently",
         [](PaintedTileCache& cache, Canvas& canvas) {
             canvas.draw(cache, QRect(0, 0, 40, 40), "b", Qt::green);
             canvas.draw(cache, QRect(0, 0, 40, 40), "a", Qt::red);
             canvas.draw(cache, QRect(0, 0, 40, 40), "c", Qt::green);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintedTileCache cache(2);
        Canvas canvas;
        canvas.draw(cache, QRect(0, 0, 40, 40), "a", Qt::red);
        c.between(cache, canvas);
        const auto before = std::count(canvas.painted.begin(), canvas.painted.end(), "a");
        canvas.draw(cache, QRect(60, 0, 40, 40), "a", Qt::red);
        EXPECT_EQ(std::count(canvas.painted.begin(), canvas.painted.end(), "a") - before, c.paintedAgain ? 1 : 0);
        EXPECT_EQ(canvas.image.pixelColor(80, 20), QColor(Qt::red));
    }
}

TEST(PaintedTileCache, ATileOfAnotherSizeIsPaintedAnew)
{
    PaintedTileCache cache(4);
    Canvas canvas;
    canvas.draw(cache, QRect(0, 0, 40, 40), "a", Qt::red);
    canvas.draw(cache, QRect(0, 50, 80, 40), "a", Qt::red);
    EXPECT_EQ(canvas.painted.size(), 2u);
    EXPECT_EQ(canvas.image.pixelColor(70, 70), QColor(Qt::red));
}

TEST(TranslucentFill, BlendsLikeAPlainFillAndOnlyInsideTheBox)
{
    QImage expected(300, 200, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    QImage filled = expected;
    const QColor shade(0, 0, 0, 90);
    {
        QPainter painter(&expected);
        painter.fillRect(QRect(10, 20, 150, 160), shade);
    }
    {
        // A larger box of the same colour first: the second box copies part of a larger kept image.
        QImage scratch = expected;
        QPainter first(&scratch);
        fillTranslucent(first, QRect(0, 0, 290, 190), shade);
    }
    {
        QPainter painter(&filled);
        fillTranslucent(painter, QRect(10, 20, 150, 160), shade);
    }
    EXPECT_EQ(filled, expected);
}

}  // namespace
}  // namespace korvid::widgets
