#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace korvid::vod_proxy {

// The end of an MP4 file kept apart in "tail.bin" (its first offset as 8 bytes big-endian, then the bytes), so
// that a player's probe of the file's last bytes is answered without waiting for a chunk. Synchronous file work;
// used on the proxy's thread only.
class Mp4Tail {
public:
    using Log = std::function<void(const QString&)>;

    Mp4Tail(QString path, qint64 budgetBytes, Log log);

    // Takes what an earlier run stored when it can be the end of a file of `total` bytes: it must start at
    // max(total - budget, 0) and reach the last byte. While the total is unknown a tail starting below 1 MiB is
    // distrusted. A stored tail that does not fit is removed.
    void load(std::optional<qint64> total);
    // Replaces the tail with the bytes of a downloaded file that hold the file's offsets start.. (up to its end).
    bool store(qint64 start, const QString& downloadPath);

    [[nodiscard]] bool present() const { return _length > 0; }
    [[nodiscard]] bool covers(qint64 offset) const { return present() && offset >= _start && offset < end(); }
    [[nodiscard]] qint64 start() const { return _start; }
    [[nodiscard]] qint64 length() const { return _length; }
    [[nodiscard]] qint64 end() const { return _start + _length; }  // one past the last byte: the file's length
    [[nodiscard]] const QString& path() const { return _path; }
    // The file offset of the tail file's first byte: the tail's bytes lie at their own offsets minus this.
    [[nodiscard]] qint64 fileOrigin() const { return _start - kHeaderBytes; }

    // Where the tail of a file of `total` bytes starts.
    [[nodiscard]] qint64 startFor(qint64 total) const { return std::max<qint64>(total - _budget, 0); }

    static constexpr qint64 kHeaderBytes = 8;
    static constexpr qint64 kLowestUntrustedStart = 1024 * 1024;

private:
    void drop(const QString& why);

    QString _path;
    qint64 _budget;
    Log _log;
    qint64 _start = 0;
    qint64 _length = 0;
};

}  // namespace korvid::vod_proxy
