// libFuzzer target over what the proxy reads from outside: the first byte picks the input's kind, the rest is
// the input. A crash, a hang or a broken promise below ends the run with an error.
//   0: a Range header: a range, when one is read, starts at 0 or later, and the promised end lies at its start
//      or later and within the file;
//   1: a request's method, Host and path (one a line): only GET or HEAD for the proxy's own Host pass; a path
//      read as one of the MP4 view's never names a negative segment;
//   2: a playlist: parsed as a master, down to its chosen variant (exactly one is left), and rewritten; every
//      proxy address the rewrite writes is short and names an address the rewrite lists as served, under the
//      route of its kind.
#include "app/vod_proxy/hls_playlist.h"
#include "app/vod_proxy/mp4_hls_view.h"
#include "app/vod_proxy/proxy_routes.h"
#include "app/vod_proxy/range_request.h"

#include <QByteArray>
#include <QSet>
#include <QUrlQuery>

#include <cstddef>
#include <cstdint>

namespace {

using namespace korvid::vod_proxy;

const QString kLocalBase = QStringLiteral("http://127.0.0.1:9");
const QString kMediaId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QUrl kPlaylist(QStringLiteral("http://origin.example/a/b/index.m3u8?token=t"));

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

void rangeHeader(const QByteArray& header)
{
    const std::optional<RangeBounds> range = parseRangeHeader(header);
    if (!range)
        return;
    require(range->start >= 0);
    const qint64 total = 100 * 1024 * 1024;
    if (range->start < total) {
        const qint64 end = planResponseEnd(range->end, range->start, total);
        require(end >= range->start && end < total);
    }
}

void requestLine(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split('\n');
    const QString method = QString::fromUtf8(parts.value(0));
    const QString host = QString::fromUtf8(parts.value(1));
    const int status = refusalStatusFor(method, host, 9);
    require(status == 0 || status == 403 || status == 405);
    require((status == 0) == ((method == u"GET" || method == u"HEAD") && host == u"127.0.0.1:9"));
    require(!notFoundTextFor(QString::fromUtf8(parts.value(2))).isEmpty());
    const Mp4HlsRequest view = parseMp4HlsPath(QString::fromUtf8(parts.value(2)));
    require(view.kind != Mp4HlsRequest::Kind::segment || view.index >= 0);
}

// The local name in a local address's u parameter.
QString servedNameOf(const QString& local)
{
    return QUrlQuery(QUrl(local)).queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded);
}

void playlist(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    const std::vector<HlsVariant> variants = parseMasterVariants(text, kPlaylist);
    if (const std::optional<QUrl> chosen = highestBandwidthVariant(variants))
        require(parseMasterVariants(keepOnlyVariant(text, kPlaylist, *chosen), kPlaylist).size() == 1);
    const RewrittenPlaylist out = rewritePlaylist(text, kPlaylist, kLocalBase, kMediaId);
    if (text.contains(kLocalBase))
        return;  // the input wrote proxy addresses of its own: a kept comment may hold one
    QSet<QString> served[4];
    for (const HlsServedAddress& entry : out.served)
        served[static_cast<int>(entry.kind)].insert(localNameFor(entry.address));
    const QString segments = kLocalBase + QStringLiteral("/seg/") + kMediaId + u'/';
    for (qsizetype at = out.text.indexOf(kLocalBase); at >= 0; at = out.text.indexOf(kLocalBase, at + 1)) {
        qsizetype end = at;
        while (end < out.text.size() && out.text[end] != u'"' && out.text[end] != u'\n')
            ++end;
        const QString local = out.text.mid(at, end - at);
        require(local.size() < 200);
        if (local.startsWith(segments)) {
            require(served[static_cast<int>(HlsResource::segment)].contains(local.mid(segments.size())));
            continue;
        }
        const QString name = servedNameOf(local);
        if (local.startsWith(kLocalBase + QStringLiteral("/hls/") + kMediaId + QStringLiteral("/variant.m3u8?u=")))
            require(served[static_cast<int>(HlsResource::playlist)].contains(name));
        else if (local.startsWith(kLocalBase + QStringLiteral("/key/") + kMediaId + QStringLiteral("?k=1&u=")))
            require(served[static_cast<int>(HlsResource::key)].contains(name));
        else if (local.startsWith(kLocalBase + QStringLiteral("/sub/") + kMediaId + QStringLiteral("?s=1&u=")))
            require(served[static_cast<int>(HlsResource::subtitle)].contains(name));
        else
            require(false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 1 << 20)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    switch (data[0] % 3) {
        case 0:
            rangeHeader(input);
            break;
        case 1:
            requestLine(input);
            break;
        default:
            playlist(input);
            break;
    }
    return 0;
}
