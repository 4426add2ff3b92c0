#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

// gzip framing over zlib. Every cached body, chunk and document is read as gzip when its first two bytes are
// 1F 8B, whatever its file name; writers compress at level 6. Plain functions, safe on any thread.
namespace korvid {

// The largest inflated size the one-shot helpers accept by default: a bound on "zip bombs" in cached data.
inline constexpr qsizetype kDefaultGzipOutputCap = qsizetype{1} << 30;  // 1 GiB

// True when the bytes carry the gzip mark (at least two bytes, 0x1F 0x8B).
bool isGzip(QByteArrayView bytes);

// gzip of the bytes (deflate, window 15 bits, memory level 8, default strategy); none only when zlib fails.
std::optional<QByteArray> gzipCompress(QByteArrayView bytes, int level = 6);

// A gzip member made from bytes fed a block at a time, so that a large text need never be held whole: each block
// is compressed while it is still in the processor's cache. One thread at a time.
class GzipDeflater {
public:
    explicit GzipDeflater(int level = 6);
    ~GzipDeflater();
    GzipDeflater(const GzipDeflater&) = delete;
    GzipDeflater& operator=(const GzipDeflater&) = delete;

    // False when zlib failed; the member is then lost and finish() gives none.
    bool feed(QByteArrayView bytes);
    // Ends the member: its whole gzip, or none when zlib failed.
    std::optional<QByteArray> finish();

private:
    struct State;
    std::unique_ptr<State> _state;
};

class PartFile;

// Writes the gzip of the file at `path` into `out`, reading the file a block at a time. None on success, else why
// not.
std::optional<QString> gzipFileInto(const QString& path, PartFile& out, int level = 6);

// Inflates a whole gzip text (concatenated members included). None when the data is not gzip, is corrupt or
// truncated, or would inflate to more than maxOutput bytes; *error (when given) then says why.
std::optional<QByteArray> gzipDecompress(QByteArrayView bytes, qsizetype maxOutput = kDefaultGzipOutputCap,
                                         QString* error = nullptr);

// Reads bytes as gzip when they carry the mark, answering the raw bytes when they don't or when inflating fails.
QByteArray gunzipOrRaw(QByteArray bytes, qsizetype maxOutput = kDefaultGzipOutputCap);

// Incremental inflation of a gzip stream that arrives in pieces (a download, a file read in blocks). Feed each
// piece as it comes; the inflated bytes are appended to `out`. Concatenated gzip members are read one after
// another. One object per stream; not thread-safe (use it from one thread at a time).
class GzipInflater {
public:
    explicit GzipInflater(qsizetype maxOutput = kDefaultGzipOutputCap);
    ~GzipInflater();
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;

    // Inflates `chunk` and appends the output to `out`. False on corrupt data or when the total output would pass
    // the cap; the inflater then stays failed and error() says why.
    bool feed(QByteArrayView chunk, QByteArray& out);

    // Call at the end of the input: true when at least one member was complete and nothing partial trails it.
    bool finish();

    bool failed() const;
    QString error() const;
    qint64 totalIn() const;
    qint64 totalOut() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace korvid
