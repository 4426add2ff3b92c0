#pragma once

#include "glaze/method_channel.h"
#include "glaze/standard_method_codec.h"
#include "host/native_shared/native_channel.h"
#include "tests/support/test_environment.h"

#include <QColor>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <optional>

namespace korvid::test {

// Calls the host as the window's app does, from the app's end of the window's pipe (the app's own handler for the
// host's calls stays in place), and waits for the reply.
inline glaze::MethodReply callHost(glaze::BinaryMessenger& app, const QString& method, glaze::Value arguments = {})
{
    auto reply = std::make_shared<std::optional<glaze::MethodReply>>();
    app.send(host::NativeChannel::method(),
             glaze::StandardMethodCodec::encodeMethodCall({method, std::move(arguments)}),
             [reply](const QByteArray& envelope) { *reply = glaze::StandardMethodCodec::decodeEnvelope(envelope); });
    waitUntil([&] { return reply->has_value(); });
    return reply->value_or(glaze::MethodReply{});
}

// Whether pixel is within 24 of the 0xRRGGBB colour in each channel.
inline bool near(QRgb pixel, unsigned expected)
{
    const auto close = [](int a, int b) {
        return std::abs(a - b) <= 24;
    };
    return close(qRed(pixel), static_cast<int>((expected >> 16) & 0xff)) &&
           close(qGreen(pixel), static_cast<int>((expected >> 8) & 0xff)) &&
           close(qBlue(pixel), static_cast<int>(expected & 0xff));
}

// The window's area as the X server holds it on screen (read from the root window, not rendered by Qt).
inline QImage screenShotOf(QWidget* window)
{
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    return window->screen()
        ->grabWindow(0, origin.x(), origin.y(), window->width(), window->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

}  // namespace korvid::test
