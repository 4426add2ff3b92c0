#include "app/vod_proxy/hls_playlist.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace korvid::vod_proxy {
namespace {

constexpr double kBufferSeconds = 90.0;

// An attribute of a tag line: its name, where its value (with its quotes, if any) lies, and the value without
// quotes.
struct Attribute {
    QString name;
    qsizetype at = -1;
    qsizetype length = 0;
    QString value;
};

// The attribute list after a tag's colon, read as RFC 8216 defines it: NAME=value pairs separated by commas, where a
// quoted value runs to its closing quote and may hold commas and equals signs. A piece without "=" names nothing.
std::vector<Attribute> readAttributes(const QString& line)
{
    std::vector<Attribute> out;
    const qsizetype colon = line.indexOf(u':');
    qsizetype at = colon < 0 ? line.size() : colon + 1;
    while (at < line.size()) {
        const qsizetype equals = line.indexOf(u'=', at);
        const qsizetype comma = line.indexOf(u',', at);
        if (equals < 0)
            break;
        if (comma >= 0 && comma < equals) {
            at = comma + 1;
            continue;
        }
        Attribute attribute{line.mid(at, equals - at), equals + 1, 0, {}};
        qsizetype end = comma < 0 ? line.size() : comma;
        if (attribute.at < line.size() && line[attribute.at] == u'"') {
            const qsizetype close = line.indexOf(u'"', attribute.at + 1);
            end = close < 0 ? line.size() : close + 1;
            attribute.value = line.mid(attribute.at + 1, (close < 0 ? end : close) - attribute.at - 1);
        } else {
            attribute.value = line.mid(attribute.at, end - attribute.at);
        }
        attribute.length = end - attribute.at;
        out.push_back(std::move(attribute));
        const qsizetype next = line.indexOf(u',', end);
        at = next < 0 ? line.size() : next + 1;
    }
    return out;
}

std::optional<Attribute> findAttribute(const QString& line, QLatin1String name)
{
    for (Attribute& attribute : readAttributes(line)) {
        if (attribute.name == name)
            return std::move(attribute);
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

// The address names its resource by localNameFor, never by the origin address itself: a local address keeps one
// short length however long the origin's is, so the proxy's own request-line limit never refuses it.
QString localAddress(HlsResource kind, const QString& localBase, const QString& mediaId, const QString& address)
{
    const QString name = localNameFor(address);
    switch (kind) {
        case HlsResource::segment:
            return localBase + QStringLiteral("/seg/") + mediaId + u'/' + name;
        case HlsResource::playlist:
            return localBase + QStringLiteral("/hls/") + mediaId + QStringLiteral("/variant.m3u8?u=") + name;
        case HlsResource::key:
            return localBase + QStringLiteral("/key/") + mediaId + QStringLiteral("?k=1&u=") + name;
        case HlsResource::subtitle:
            return localBase + QStringLiteral("/sub/") + mediaId + QStringLiteral("?s=1&u=") + name;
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

QStringList trimmedLines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

// A variant of a master: its "#EXT-X-STREAM-INF" line and the address line after it (comments between them
// allowed), as indexes into the playlist's lines. A tag followed by another tag before any address pairs with none.
struct VariantLines {
    qsizetype tagAt;
    qsizetype addressAt;
};

std::vector<VariantLines> variantLines(const QStringList& lines)
{
    std::vector<VariantLines> out;
    qsizetype pendingAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(u"#EXT-X-STREAM-INF:")) {
            pendingAt = i;
        } else if (pendingAt >= 0 && !lines[i].isEmpty() && !lines[i].startsWith(u'#')) {
            out.push_back({pendingAt, i});
            pendingAt = -1;
        }
    }
    return out;
}

QUrl variantAddress(const QString& line, const QUrl& playlistAddress)
{
    const QUrl given(line);
    return given.scheme().isEmpty() ? playlistAddress.resolved(given) : given;
}

}  // namespace

std::vector<HlsVariant> parseMasterVariants(const QString& text, const QUrl& playlistAddress)
{
    const QStringList lines = trimmedLines(text);
    std::vector<HlsVariant> out;
    for (const VariantLines& variant : variantLines(lines)) {
        qint64 bandwidth = 0;
        if (const auto attribute = findAttribute(lines[variant.tagAt], QLatin1String("BANDWIDTH"))) {
            bool ok = false;
            bandwidth = attribute->value.toLongLong(&ok);
            bandwidth = ok ? bandwidth : 0;
        }
        out.push_back({variantAddress(lines[variant.addressAt], playlistAddress), bandwidth});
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
    const QStringList lines = trimmedLines(text);
    const std::vector<VariantLines> variants = variantLines(lines);
    // The last variant at the chosen address stays, as the choice takes the last of equals.
    std::optional<VariantLines> kept;
    for (const VariantLines& variant : variants) {
        if (variantAddress(lines[variant.addressAt], playlistAddress) == chosen)
            kept = variant;
    }
    std::vector<bool> dropped(static_cast<std::size_t>(lines.size()), false);
    for (const VariantLines& variant : variants)
        dropped[static_cast<std::size_t>(variant.addressAt)] = !kept || variant.addressAt != kept->addressAt;
    // A tag without an address line of its own would pair with the next address line the player reads.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(u"#EXT-X-STREAM-INF:"))
            dropped[static_cast<std::size_t>(i)] = !kept || i != kept->tagAt;
    }
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!dropped[static_cast<std::size_t>(i)])
            out << lines[i];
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
            // Every URI attribute of the tag points at the proxy, a repeated one too.
            qsizetype shift = 0;
            for (const Attribute& uri : kind ? readAttributes(line) : std::vector<Attribute>{}) {
                const auto address = uri.name == u"URI" ? absoluteAddress(uri.value, base) : std::nullopt;
                if (!address)
                    continue;
                const QString local = u'"' + serve(*kind, *address) + u'"';
                // An initialisation section has no duration of its own.
                if (*kind == HlsResource::segment)
                    out.segments.back().seconds = 0;
                line.replace(uri.at + shift, uri.length, local);
                shift += local.size() - uri.length;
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

QString localNameFor(const QString& address)
{
    return QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isLocalNameForm(QStringView text)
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
