#pragma once

// What NativeAppCommunication's source files share: its log prefix, the VOD checks of its progress saves and the
// row of its table of host calls.

#include "app/foundation/records/x_stream.h"
#include "app/playback/native_app_communication.h"

#include <QString>

#include <optional>

namespace korvid::playback {

namespace native_app {

inline const QString kTag = QStringLiteral("NativeAppCommunication: ");

inline bool isVodStream(const std::optional<XStream>& stream)
{
    return stream && (stream->streamType == u"movie" || stream->streamType == u"series");
}

inline std::optional<QString> seriesIdOf(const XStream& stream)
{
    return stream.seriesId.isEmpty() ? std::nullopt : std::optional<QString>(stream.seriesId);
}

}  // namespace native_app

struct NativeAppCommunication::Handler {
    const char16_t* name;
    QCoro::Task<glaze::Value> (*run)(NativeAppCommunication& self, glaze::MethodCall call);
};

}  // namespace korvid::playback
