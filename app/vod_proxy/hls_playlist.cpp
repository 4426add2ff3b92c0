#include "app/vod_proxy/hls_playlist.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace korvid::vod_proxy {
namespace {

constexpr double kBufferSeconds = 90.0;

// An attribute of a tag line: where its value (with its quotes, if any) lies, and the value without quotes.
struct Attribute {
    qsizetype at = -1;
    qsizetype length = 0;
    QString value;
};

// NAME=value at an attribute boundary (after the tag's colon or a comma), so BANDWIDTH never matches inside
// AVERAGE-BANDWIDTH. A quoted value runs to its closing quote and may hold commas.
std::optional<Attribute> findAttribute(const QString& line, QLatin1String name)
{
    const QString key = QString(name) + u'=';
    for (qsizetype at = line.indexOf(key); at >= 0; at = line.indexOf(key, at + 1)) {
        if (at == 0 || (line[at - 1] != u':' && line[at - 1] != u','))
            continue;
        const qsizetype valueAt = at + key.size();
        if (valueAt < line.size() && line[valueAt] == u'"') {
            const qsizetype close = line.indexOf(u'"', valueAt + 1);
            const qsizetype end = close < 0 ? line.size() : close + 1;
            return Attribute{valueAt, end - valueAt, line.mid(valueAt + 1, (close < 0 ? end : close) - valueAt - 1)};
        }
        qsizetype end = line.indexOf(u',', valueAt);
        if (end < 0)
            end = line.size();
        return Attribute{valueAt, end - valueAt, line.mid(valueAt, end - valueAt)};
    }
    return std::nullopt;
}

// The absolute address a playlist line or attribute names; none for what the proxy cannot fetch (other schemes,
// text that does not parse).
std::optional<QUrl> absoluteAddress(const QString& text, const QUrl& base)
{
    const QUrl given(text);
    if (!given.isValid())
        return std::nullopt;
    const QUrl absolute = given.scheme().isEmpty() ? base.resolved(given) : given;
    const QString scheme = absolute.scheme().toLower();
    if (!absolute.isValid() || (scheme != u"http" && scheme != u"https") || absolute.host().isEmpty())
        return std::nullopt;
    return absolute;
}

QString localAddress(HlsResource kind, const QString& localBase, const QString& mediaId, const QString& address)
{
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(address));
    switch (kind) {
        case HlsResource::segment:
            return localBase + QStringLiteral("/seg/") + mediaId + u'/' + segmentNameFor(address);
        case HlsResource::playlist:
            return localBase + QStringLiteral("/hls/") + mediaId + QStringLiteral("/variant.m3u8?u=") + encoded;
        case HlsResource::key:
            return localBase + QStringLiteral("/key/") + mediaId + QStringLiteral("?k=1&u=") + encoded;
        case HlsResource::subtitle:
            return localBase + QStringLiteral("/sub/") + mediaId + QStringLiteral("?s=1&u=") + encoded;
    }
    return {};
}

// What an address line names, by its text.
std::optional<HlsResource> addressLineKind(const QString& line)
{
    const QString lower = line.toLower();
    if (lower.contains(u".m3u8"))
        return HlsResource::playlist;
    for (const char* extension : {".ts", ".m4s", ".mp4", ".aac"}) {
        if (lower.contains(QLatin1String(extension)))
            return HlsResource::segment;
    }
    if (lower.contains(u".vtt"))
        return HlsResource::subtitle;
    return std::nullopt;
}

// What the URI attribute of a tag names; none for tags whose URI is left alone (or that have none).
std::optional<HlsResource> tagUriKind(const QString& line)
{
    if (line.startsWith(u"#EXT-X-KEY:") || line.startsWith(u"#EXT-X-SESSION-KEY:"))
        return HlsResource::key;
    if (line.startsWith(u"#EXT-X-MAP:"))
        return HlsResource::segment;
    if (line.startsWith(u"#EXT-X-MEDIA:")) {
        const auto type = findAttribute(line, QLatin1String("TYPE"));
        return type && type->value == u"SUBTITLES" ? HlsResource::subtitle : HlsResource::playlist;
    }
    if (line.startsWith(u"#EXT-X-I-FRAME-STREAM-INF:"))
        return HlsResource::playlist;
    return std::nullopt;
}

}  // namespace

std::vector<HlsVariant> parseMasterVariants(const QString& text, const QUrl& playlistAddress)
{
    std::vector<HlsVariant> out;
    std::optional<QString> pending;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u"#EXT-X-STREAM-INF:")) {
            pending = line;
        } else if (pending && !line.isEmpty() && !line.startsWith(u'#')) {
            const QUrl given(line);
            const QUrl address = given.scheme().isEmpty() ? playlistAddress.resolved(given) : given;
            qint64 bandwidth = 0;
            if (const auto attribute = findAttribute(*pending, QLatin1String("BANDWIDTH"))) {
                bool ok = false;
                bandwidth = attribute->value.toLongLong(&ok);
                bandwidth = ok ? bandwidth : 0;
            }
            out.push_back({address, bandwidth});
            pending.reset();
        }
    }
    return out;
}

std::optional<QUrl> highestBandwidthVariant(const std::vector<HlsVariant>& variants)
{
    const HlsVariant* best = nullptr;
    for (const HlsVariant& variant : variants) {
        if (!best || variant.bandwidth >= best->bandwidth)
            best = &variant;
    }
    return best ? std::optional<QUrl>(best->address) : std::nullopt;
}

bool namesRenditions(const QString& text)
{
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u"#EXT-X-MEDIA:") && findAttribute(line, QLatin1String("URI")))
            return true;
    }
    return false;
}

QString keepOnlyVariant(const QString& text, const QUrl& playlistAddress, const QUrl& chosen)
{
    QStringList out;
    qsizetype pendingAt = -1;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u"#EXT-X-STREAM-INF:")) {
            pendingAt = out.size();
        } else if (pendingAt >= 0 && !line.isEmpty() && !line.startsWith(u'#')) {
            const QUrl given(line);
            const QUrl address = given.scheme().isEmpty() ? playlistAddress.resolved(given) : given;
            if (address != chosen) {
                out.removeAt(pendingAt);
                pendingAt = -1;
                continue;
            }
            pendingAt = -1;
        }
        out << line;
    }
    return out.join(u'\n');
}

RewrittenPlaylist rewritePlaylist(const QString& text, const QUrl& playlistAddress, const QString& localBase,
                                  const QString& mediaId)
{
    RewrittenPlaylist out;
    QUrl base = playlistAddress;
    base.setFragment(QString());
    QStringList lines;
    auto serve = [&](HlsResource kind, const QUrl& address) {
        const QString absolute = address.toString(QUrl::FullyEncoded);
        out.served.push_back({kind, absolute});
        if (kind == HlsResource::segment)
            out.segments.push_back({absolute, out.lastSegmentSeconds});
        return localAddress(kind, localBase, mediaId, absolute);
    };
    for (const QString& raw : text.split(u'\n')) {
        QString line = raw.trimmed();
        if (line.startsWith(u"#EXTINF:")) {
            bool ok = false;
            const double seconds = line.mid(8).section(u',', 0, 0).trimmed().toDouble(&ok);
            if (ok)
                out.lastSegmentSeconds = seconds;
        } else if (line.startsWith(u'#')) {
            const auto kind = tagUriKind(line);
            const auto uri = kind ? findAttribute(line, QLatin1String("URI")) : std::nullopt;
            const auto address = uri ? absoluteAddress(uri->value, base) : std::nullopt;
            if (address) {
                const QString local = serve(*kind, *address);
                // An initialisation section has no duration of its own.
                if (*kind == HlsResource::segment)
                    out.segments.back().seconds = 0;
                line.replace(uri->at, uri->length, u'"' + local + u'"');
            }
        } else if (!line.isEmpty()) {
            const auto kind = addressLineKind(line);
            const auto address = kind ? absoluteAddress(line, base) : std::nullopt;
            if (address)
                line = serve(*kind, *address);
        }
        lines << line;
    }
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();  // the served text ends without a newline
    out.text = lines.join(u'\n');
    return out;
}

QString segmentNameFor(const QString& address)
{
    return QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isSegmentNameForm(QStringView text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

int initialPrefetchCount(double lastSegmentSeconds)
{
    const double seconds = lastSegmentSeconds > 0 ? lastSegmentSeconds : kDefaultSegmentSeconds;
    return static_cast<int>(std::round(std::clamp(kBufferSeconds / seconds, 4.0, 30.0)));
}

int readAheadCount(double segmentSeconds)
{
    const double seconds = segmentSeconds > 0 ? segmentSeconds : kDefaultSegmentSeconds;
    return static_cast<int>(std::clamp(std::ceil(kBufferSeconds / seconds), 1.0, 120.0));
}

std::size_t segmentIndexAt(const std::vector<HlsSegment>& segments, qint64 positionMs)
{
    double startsAt = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        startsAt += segments[i].seconds;
        if (startsAt * 1000.0 > static_cast<double>(positionMs))
            return i;
    }
    return segments.empty() ? 0 : segments.size() - 1;
}

}  // namespace korvid::vod_proxy
