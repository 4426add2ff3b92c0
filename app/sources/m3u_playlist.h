#pragma once

#include "app/foundation/ordered_map.h"
#include "app/foundation/records/x_category.h"
#include "app/foundation/records/x_channel.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>
#include <stdexcept>
#include <vector>

namespace korvid {
class Logger;
}

namespace korvid::m3u {

// One playlist entry as the reader yields it.
struct PlaylistEntry {
    QString title;
    QHash<QString, QString> attributes;  // attribute name -> value, from the information line
    QString link;

    bool operator==(const PlaylistEntry&) const = default;
};

// A text the reader refuses (no "#EXTM3U"/"#M3U" header line).
class PlaylistError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a whole playlist into entries in file order. The first line must begin "#EXTM3U" or "#M3U" (else
// PlaylistError). A line ends at a line feed or at a carriage return (CR LF, LF and CR alike). Each "#EXTINF" line is
// paired with the next non-blank line that does not begin with "#"; when another "#EXTINF" comes first, the earlier
// entry has no link. An "#EXTINF" with no line after it gives no entry. Attributes are ` name="value"` pairs; the title
// is the text after the comma that ends them, trimmed. Byte-order marks at the start of a title, link, attribute name
// or value are dropped (decoding would drop one there), so a field of nothing else is empty. From the body's UTF-8
// bytes (a leading byte-order mark is dropped, as the body's decoding does) or from text; both give the same entries.
// Pure; any thread.
std::vector<PlaylistEntry> readPlaylist(QByteArrayView utf8);
std::vector<PlaylistEntry> readPlaylist(QStringView text);

// What the playlist of one source becomes (the one numbering every loading path shares, so stored favourites
// and histories keep pointing at the same channels whichever path loaded the source):
// - one category per group ("group-title"; entries without one, or with "other", form the group named after the
//   source), ids "1", "2", ... in order of first appearance; a category stays even when none of its entries is kept;
// - channels in group order, then playlist order; stream ids count every entry in that order from 1, also the
//   entries skipped for an empty link or an empty title.
struct PlaylistRecords {
    OrderedMap<QString, XCategory> cats;               // category id -> category
    OrderedMap<QString, std::vector<XChannel>> chans;  // category id -> channels
    qsizetype entries = 0;                             // entries read
    qsizetype channels = 0;                            // channels kept
    qsizetype emptyLinks = 0;                          // skipped: no address
    qsizetype emptyTitles = 0;                         // skipped: no title
};

// Reads the playlist as readPlaylist does, straight from the bytes into the records (two passes: the entries are
// grouped, then each channel is made once in its place); only the fields a channel keeps become strings, and a
// channel's texts share blocks with its neighbours'. Throws PlaylistError as readPlaylist does. With a logger, the
// entries read, the time taken and every category left without channels are logged. Pure; any thread.
PlaylistRecords readPlaylistRecords(QByteArrayView utf8, const QString& providerName, const Logger* logger = nullptr);
PlaylistRecords readPlaylistRecords(QStringView text, const QString& providerName, const Logger* logger = nullptr);

inline constexpr qsizetype kPlaylistChunkBytes = qsizetype{1} << 20;

// Where the chunked reader gets a playlist's bytes, read from the start again after rewind().
class PlaylistByteSource {
public:
    virtual ~PlaylistByteSource() = default;
    // Up to `size` of the next bytes into `into`; 0 only at the end. Throws to stop the read.
    virtual qsizetype read(char* into, qsizetype size) = 0;
    // The next read starts again at the first byte, and the same bytes follow.
    virtual void rewind() = 0;
};

// A playlist already in memory as a source (the bytes must outlive it); each read hands out at most `pieceBytes`.
class PlaylistBytes : public PlaylistByteSource {
public:
    explicit PlaylistBytes(QByteArrayView bytes, qsizetype pieceBytes = kPlaylistChunkBytes)
        : _bytes(bytes), _pieceBytes(pieceBytes)
    {
    }
    qsizetype read(char* into, qsizetype size) override;
    void rewind() override { _at = 0; }

private:
    QByteArrayView _bytes;
    qsizetype _pieceBytes;
    qsizetype _at = 0;
};

// Hands the source's bytes (from where it stands) to `consume(bytes, atEnd)` in chunks the size of `buffer`;
// `consume` answers how many of them it is done with, and the rest comes again at the front of the next chunk
// (the buffer grows while that rest fills more than half of it). `atEnd`: nothing follows these bytes; `consume`
// must then take all. The buffer may serve several reads: freeing and taking a large block between the passes of
// one read lets the allocator hand memory back to the system that the records are about to fill again.
void readInChunks(PlaylistByteSource& source, std::vector<char>& buffer,
                  const std::function<qsizetype(QByteArrayView bytes, bool atEnd)>& consume);

// Reads the playlist as the bytes reader does (a leading byte-order mark dropped), with both passes reading the
// source in chunks of `chunkBytes`: each chunk is cut before the entry still waiting for its link, so no more of
// the playlist is held than one chunk and that entry. Throws PlaylistError, or what the source throws.
PlaylistRecords readPlaylistRecords(PlaylistByteSource& source, const QString& providerName,
                                    const Logger* logger = nullptr, qsizetype chunkBytes = kPlaylistChunkBytes);

// How many entries readPlaylist would yield from the source's bytes (a leading byte-order mark dropped), read from
// the start in chunks of `chunkBytes` as above, keeping none of them. Throws PlaylistError, or what the source throws.
qsizetype countPlaylistEntries(PlaylistByteSource& source, qsizetype chunkBytes = kPlaylistChunkBytes);

}  // namespace korvid::m3u
