#include "app/sources/m3u_playlist_file.h"

#include "app/caches/gzip.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace korvid::m3u {

namespace {

// Length of the UTF-8 sequence that `lead` begins, or 0 when it begins none of two bytes or more.
int sequenceLength(unsigned char lead)
{
    return lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

}  // namespace

// UTF-8 validity over text that comes in pieces: a sequence cut by the end of a piece waits for the next one.
struct PlaylistFile::Utf8Check {
    std::array<char, 4> pending{};
    qsizetype pendingSize = 0;
    qsizetype pendingLength = 0;  // of the whole sequence

    // False once the text cannot be UTF-8, whatever follows.
    bool feed(QByteArrayView bytes)
    {
        if (pendingSize > 0) {
            const qsizetype take = std::min(pendingLength - pendingSize, bytes.size());
            std::memcpy(pending.data() + pendingSize, bytes.data(), static_cast<std::size_t>(take));
            pendingSize += take;
            bytes = bytes.sliced(take);
            if (pendingSize < pendingLength)
                return true;
            pendingSize = 0;
            if (!QByteArrayView(pending.data(), pendingLength).isValidUtf8())
                return false;
        }
        const qsizetype tail = unfinishedTail(bytes);
        if (!bytes.first(bytes.size() - tail).isValidUtf8())
            return false;
        if (tail > 0) {
            std::memcpy(pending.data(), bytes.data() + bytes.size() - tail, static_cast<std::size_t>(tail));
            pendingSize = tail;
            pendingLength = sequenceLength(static_cast<unsigned char>(pending[0]));
        }
        return true;
    }

    // True when no sequence was left unfinished.
    bool finish() const { return pendingSize == 0; }

    // How many bytes at the end begin a sequence that needs more bytes than the text has.
    static qsizetype unfinishedTail(QByteArrayView bytes)
    {
        for (qsizetype back = 1; back <= std::min<qsizetype>(3, bytes.size()); ++back) {
            const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
            if ((byte & 0xC0) != 0x80)
                return sequenceLength(byte) > back ? back : 0;
        }
        return 0;
    }
};

PlaylistFile::PlaylistFile(const QString& path) : _file(kDefaultGzipOutputCap), _check(std::make_unique<Utf8Check>())
{
    if (!_file.open(path))
        throw PlaylistFileError("Cannot open the playlist: " + _file.error().toStdString(), false);
}

PlaylistFile::~PlaylistFile() = default;

qsizetype PlaylistFile::read(char* into, qsizetype size)
{
    const qsizetype got = _file.read(into, size);
    switch (_file.failure()) {
        case TextFileReader::Failure::none:
            break;
        case TextFileReader::Failure::unreadable:
            throw PlaylistFileError("Cannot read the playlist: " + _file.error().toStdString(), false);
        case TextFileReader::Failure::brokenGzip:
        case TextFileReader::Failure::tooLarge:
            throw PlaylistFileError("The playlist's gzip data cannot be read: " + _file.error().toStdString(), true);
    }
    if (got == 0 && !_file.complete())
        throw PlaylistFileError("The playlist's gzip data is cut short", true);
    if (_check) {
        if (!_check->feed(QByteArrayView(into, got)) || (got == 0 && !_check->finish()))
            throw PlaylistFileError("The playlist is not valid UTF-8", true);
        if (got == 0)
            _check.reset();  // a whole pass was UTF-8: the file's bytes are
    }
    return got;
}

void PlaylistFile::rewind()
{
    if (!_file.rewind())
        throw PlaylistFileError("Cannot read the playlist: " + _file.error().toStdString(), false);
    if (_check)
        *_check = {};
}

}  // namespace korvid::m3u
