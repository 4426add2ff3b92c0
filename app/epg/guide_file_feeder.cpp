#include "app/epg/guide_file_feeder.h"

#include "app/caches/text_file_reader.h"
#include "app/epg/xmltv_stream_reader.h"

#include <algorithm>

namespace korvid {

QCoro::Task<GuideFileFeeder::Result> GuideFileFeeder::feed(QString path, XmltvStreamReader& reader,
                                                           SliceCallback onSlice)
{
    Result result;
    TextFileReader file(_maxInflatedBytes);
    if (!file.open(path)) {
        result.error = QStringLiteral("cannot open %1: %2").arg(path, file.error());
        co_return result;
    }
    result.fileBytes = file.fileSize();
    result.gzip = file.gzip();

    qint64 sliceFill = 0;   // guide bytes in the current slice
    bool sliceDue = false;  // a full slice waits for its callback
    // A corrupt or cut gzip stream ends the text where it breaks, like a truncated plain file.
    for (QByteArrayView text = file.next(); !text.isEmpty(); text = file.next()) {
        const qint64 consumed = file.fileBytesRead();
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
    if (file.failure() == TextFileReader::Failure::unreadable) {
        result.error = QStringLiteral("cannot read %1: %2").arg(path, file.error());
        co_return result;
    }
    if (file.failure() == TextFileReader::Failure::tooLarge) {
        result.error = QStringLiteral("the inflated guide passes the size limit of %1 bytes").arg(_maxInflatedBytes);
        co_return result;
    }
    reader.finish();
    if (sliceDue || sliceFill > 0)
        co_await onSlice(result.fileBytes, result.fileBytes);
    result.ok = true;
    co_return result;
}

}  // namespace korvid
