#include "app/caches/download_ceiling.h"

#include <array>
#include <utility>

namespace korvid {

namespace {

// A size as the user reads it: in the largest unit that holds it whole.
QString readableSize(qint64 bytes)
{
    constexpr std::array<std::pair<qint64, const char*>, 3> kUnits = {{
        {qint64{1} << 30, "GiB"},
        {qint64{1} << 20, "MiB"},
        {qint64{1} << 10, "KiB"},
    }};
    for (const auto& [size, name] : kUnits) {
        if (bytes >= size && bytes % size == 0)
            return QStringLiteral("%1 %2").arg(bytes / size).arg(QString::fromLatin1(name));
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

}  // namespace

qint64 DownloadCeilings::of(DownloadKind kind) const
{
    switch (kind) {
        case DownloadKind::list:
            return list;
        case DownloadKind::guide:
            return guide;
        case DownloadKind::image:
            return image;
        case DownloadKind::smallReply:
            return smallReply;
    }
    return smallReply;
}

QString ceilingPassedMessage(qint64 ceiling)
{
    return QStringLiteral("The address sent more than %1: is it a stream rather than a playlist?")
        .arg(readableSize(ceiling));
}

}  // namespace korvid
