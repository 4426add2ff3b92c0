#pragma once

#include <QString>

namespace korvid {

// The player opens http, https, rtsp, rtp, udp, rtmp and mms addresses only; anything else (file, smb, v4l2, ...)
// is refused whoever sent it.
[[nodiscard]] bool isPlayableAddress(const QString& address);

}  // namespace korvid
