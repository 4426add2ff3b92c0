#pragma once

#include "app/caches/text_file_reader.h"
#include "app/sources/m3u_playlist.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <string>

namespace korvid::m3u {

// A playlist file that cannot be read as text: it cannot be opened or read, or its bytes are not UTF-8. A gzip
// stream that is corrupt, cut short or inflates past the cap counts as not UTF-8: its raw bytes never are.
class PlaylistFileError : public std::runtime_error {
public:
    PlaylistFileError(const std::string& what, bool notUtf8) : std::runtime_error(what), _notUtf8(notUtf8) {}
    bool notUtf8() const { return _notUtf8; }

private:
    bool _notUtf8;
};

// A playlist file as a source for the chunked reader: read in blocks, inflated on the way when its first two bytes
// are the gzip mark (up to the usual cap of cached data), never held whole. Its text is checked to be UTF-8 (a code
// point may straddle two reads) on every pass until one has reached the end; the first bad byte throws
// PlaylistFileError. One thread at a time.
class PlaylistFile : public PlaylistByteSource {
public:
    // Throws PlaylistFileError when the file cannot be opened.
    explicit PlaylistFile(const QString& path);
    ~PlaylistFile() override;
    PlaylistFile(const PlaylistFile&) = delete;
    PlaylistFile& operator=(const PlaylistFile&) = delete;

    qsizetype read(char* into, qsizetype size) override;
    void rewind() override;

    // The file's size on disk (compressed, for gzip).
    qint64 fileSize() const { return _file.fileSize(); }

private:
    struct Utf8Check;

    TextFileReader _file;
    std::unique_ptr<Utf8Check> _check;  // none once a whole pass has been found to be UTF-8
};

}  // namespace korvid::m3u
