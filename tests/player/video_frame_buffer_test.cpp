// The decoder's and the painter's shared pictures: sizes refused from the format callback, frames handed over
// whole, and painting that never holds the decoder up.
#include "host/player/video_frame_buffer.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <ostream>

namespace korvid::host {
namespace {

struct SizeCase {
    const char* name;
    unsigned width;
    unsigned height;
    unsigned pitch;  // 0: refused
};

void PrintTo(const SizeCase& row, std::ostream* out)
{
    *out << row.name;
}

class FrameBufferSize : public testing::TestWithParam<SizeCase> {};

TEST_P(FrameBufferSize, AcceptsPicturesUpTo8KAndRefusesTheRest)
{
    VideoFrameBuffer buffer;
    const SizeCase& row = GetParam();
    EXPECT_EQ(buffer.configure(row.width, row.height), row.pitch);
    if (row.pitch == 0) {
        EXPECT_EQ(buffer.lockPicture(), nullptr);
        buffer.unlockPicture();
        QImage target(8, 8, QImage::Format_RGB32);
        QPainter painter(&target);
        EXPECT_FALSE(buffer.paint(painter, target.rect()));
    } else {
        EXPECT_NE(buffer.lockPicture(), nullptr);
        buffer.unlockPicture();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameBufferSize,
                         testing::Values(SizeCase{"TestPattern", 320, 240, 1280}, SizeCase{"OnePixel", 1, 1, 4},
                                         SizeCase{"WidestSide", 8192, 2, 32768}, SizeCase{"ZeroWidth", 0, 240, 0},
                                         SizeCase{"ZeroHeight", 320, 0, 0}, SizeCase{"WiderThanAnySide", 8193, 16, 0},
                                         SizeCase{"TallerThanAnySide", 16, 8193, 0},
                                         SizeCase{"MorePixelsThan8K", 8192, 8192, 0},
                                         SizeCase{"LargestUnsigned", 4294967295U, 4294967295U, 0}),
                         korvid::test::CaseName());

// What the decoder does for one frame: takes the buffer, fills it with colour, hands it over.
void decodeFrame(VideoFrameBuffer& buffer, QRgb colour, int width, int height, bool handOver = true)
{
    auto* pixels = static_cast<QRgb*>(buffer.lockPicture());
    ASSERT_NE(pixels, nullptr);
    std::fill(pixels, pixels + static_cast<std::ptrdiff_t>(width) * height, colour);
    if (handOver)
        buffer.unlockPicture();
}

QRgb paintedCentre(VideoFrameBuffer& buffer)
{
    QImage target(64, 48, QImage::Format_RGB32);
    target.fill(Qt::black);
    QPainter painter(&target);
    EXPECT_TRUE(buffer.paint(painter, target.rect()));
    painter.end();
    return target.pixel(32, 24);
}

TEST(FrameBuffer, PaintsTheLatestCompleteFrameNeverOneBeingWritten)
{
    VideoFrameBuffer buffer;
    ASSERT_GT(buffer.configure(16, 12), 0U);
    decodeFrame(buffer, qRgb(255, 0, 0), 16, 12);
    EXPECT_EQ(paintedCentre(buffer), qRgb(255, 0, 0));
    decodeFrame(buffer, qRgb(0, 0, 255), 16, 12);
    decodeFrame(buffer, qRgb(0, 255, 0), 16, 12);
    EXPECT_EQ(paintedCentre(buffer), qRgb(0, 255, 0));
    // Taken by the decoder, not handed over: the painter keeps the last whole frame.
    decodeFrame(buffer, qRgb(255, 255, 0), 16, 12, false);
    EXPECT_EQ(paintedCentre(buffer), qRgb(0, 255, 0));
    buffer.unlockPicture();
    EXPECT_EQ(paintedCentre(buffer), qRgb(255, 255, 0));
    // The format callback starts over: nothing to paint until a frame of the new size arrives.
    ASSERT_GT(buffer.configure(8, 8), 0U);
    QImage target(8, 8, QImage::Format_RGB32);
    QPainter painter(&target);
    EXPECT_FALSE(buffer.paint(painter, target.rect()));
}

// A paint device whose engine runs a callback where the image is drawn.
class DrawHook final : public QPaintEngine {
public:
    DrawHook() : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::function<void()> onDrawImage;
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        if (onDrawImage)
            onDrawImage();
    }
    [[nodiscard]] Type type() const override { return QPaintEngine::User; }
};

class HookedDevice final : public QPaintDevice {
public:
    [[nodiscard]] QPaintEngine* paintEngine() const override { return &hook; }
    mutable DrawHook hook;

protected:
    [[nodiscard]] int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
            case PdmWidth:
            case PdmHeight:
                return 64;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmWidthMM:
            case PdmHeightMM:
                return 17;
            default:
                return QPaintDevice::metric(metric);
        }
    }
};

TEST(FrameBuffer, TheDecoderHandsOverFramesWhileAFrameIsBeingDrawn)
{
    VideoFrameBuffer buffer;
    ASSERT_GT(buffer.configure(16, 12), 0U);
    decodeFrame(buffer, qRgb(255, 0, 0), 16, 12);
    HookedDevice device;
    bool decoderWentOn = false;
    device.hook.onDrawImage = [&] {
        // The decoder's thread, while the painter is inside its draw: it must not wait for the painter.
        auto decoder = std::async(std::launch::async, [&] { decodeFrame(buffer, qRgb(0, 0, 255), 16, 12); });
        decoderWentOn = decoder.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    };
    QPainter painter(&device);
    EXPECT_TRUE(buffer.paint(painter, QRect(0, 0, 64, 64)));
    painter.end();
    EXPECT_TRUE(decoderWentOn);
    EXPECT_EQ(paintedCentre(buffer), qRgb(0, 0, 255));
}

}  // namespace
}  // namespace korvid::host
