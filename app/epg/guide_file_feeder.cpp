#include "app/epg/guide_file_feeder.h"

#include "app/caches/gzip.h"
#include "app/epg/xmltv_stream_reader.h"

#include <QFile>

#include <limits>
#include <optional>

namespace korvid {

namespace {

constexpr qint64 kPlainBlock = 256 * 1024;
// Small compressed blocks keep one block's inflated text small (and a bomb's first bite bounded).
constexpr qint64 kGzipBlock = 16 * 1024;

}  // namespace

QCoro::Task<GuideFileFeeder::Result> GuideFileFeeder::feed(QString path, XmltvStreamReader& reader,
                                                           SliceCallback onSlice)
{
    Result result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        co_return result;
    }
    result.fileBytes = file.size();

    std::optional<GzipInflater> inflater;
    QByteArray block;
    QByteArray inflated;
    qint64 consumed = 0;    // file bytes read
    qint64 sliceFill = 0;   // guide bytes in the current slice
    bool sliceDue = false;  // a full slice waits for its callback
    bool reading = true;
    bool first = true;
    while (reading) {
        block.resize(inflater || first ? kGzipBlock : kPlainBlock);
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0) {
            result.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            co_return result;
        }
        if (got == 0)
            break;
        block.resize(got);
        consumed += got;
        if (first) {
            first = false;
            if (isGzip(block)) {
                result.gzip = true;
                // The cap is checked here rather than by the inflater, to tell a bomb from a broken stream.
                inflater.emplace(std::numeric_limits<qsizetype>::max());
            }
        }
        QByteArrayView text = block;
        if (inflater) {
            inflated.clear();
            const bool intact = inflater->feed(block, inflated);
            if (inflater->totalOut() > _maxInflatedBytes) {
                result.error =
                    QStringLiteral("the inflated guide passes the size limit of %1 bytes").arg(_maxInflatedBytes);
                co_return result;
            }
            text = inflated;
            reading = intact;
        }
        while (!text.isEmpty()) {
            if (sliceDue) {
                sliceDue = false;
                // Until the end, a gzip file's position runs slightly ahead of the text read: never say "all".
                co_await onSlice(std::min(consumed, result.fileBytes - 1), result.fileBytes);
            }
            const qint64 take = std::min<qint64>(text.size(), kSliceBytes - sliceFill);
            result.guideBytes += take;
            if (!reader.feed(std::string_view(text.data(), static_cast<size_t>(take)))) {
                reader.finish();
                result.ok = true;
                co_return result;
            }
            text = text.sliced(take);
            sliceFill += take;
            if (sliceFill == kSliceBytes) {
                sliceFill = 0;
                sliceDue = true;
            }
        }
    }
    reader.finish();
    if (sliceDue || sliceFill > 0)
        co_await onSlice(result.fileBytes, result.fileBytes);
    result.ok = true;
    co_return result;
}

}  // namespace korvid
