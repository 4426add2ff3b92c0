#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>

namespace korvid {

class XmltvStreamReader;

// Streams a guide file into a reader: read in blocks, inflated on the way when its first two bytes are the gzip
// mark (whatever its name), never held whole. Every kSliceBytes of guide text handed to the reader (and once at
// the end for the rest) it awaits onSlice with the file bytes consumed so far and the file's size, so the caller
// can report progress and write a chunk between slices. Runs on the calling thread (a worker's).
class GuideFileFeeder {
public:
    static constexpr qint64 kSliceBytes = 524288;

    struct Result {
        bool ok = false;
        QString error;          // why the file could not be read whole or at all; empty when ok
        qint64 fileBytes = 0;   // the file's size
        qint64 guideBytes = 0;  // guide text handed to the reader (inflated size for gzip)
        bool gzip = false;
    };

    using SliceCallback = std::function<QCoro::Task<void>(qint64 processedFileBytes, qint64 totalFileBytes)>;

    // maxInflatedBytes bounds the text a gzip file may inflate to ("gzip bombs"); a corrupt or cut gzip stream
    // ends the text where it breaks, like a truncated plain file.
    explicit GuideFileFeeder(qint64 maxInflatedBytes) : _maxInflatedBytes(maxInflatedBytes) {}

    // Feeds the file to reader and then finishes it. Stops early when the reader has seen it is not a guide.
    QCoro::Task<Result> feed(QString path, XmltvStreamReader& reader, SliceCallback onSlice);

private:
    qint64 _maxInflatedBytes;
};

}  // namespace korvid
