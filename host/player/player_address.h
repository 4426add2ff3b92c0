#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace korvid::host {

// The address a player may open: a well-formed absolute URL with a host whose scheme is http, https, rtsp,
// rtp, udp, rtmp or mms (the local proxy is a loopback http address). Local files, devices, screen capture,
// shares and every other scheme are refused whatever sent them. None when refused.
[[nodiscard]] std::optional<QUrl> playableAddress(const QString& text);

}  // namespace korvid::host
