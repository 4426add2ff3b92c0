#include "app/sources/m3u_playlist.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/records/text_blocks.h"
#include "app/foundation/records/utf8_text.h"
#include "app/sources/large_pages.h"

#include <glaze/clock.h>

#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace korvid::m3u {

namespace {

// The reader works on the UTF-8 bytes and gives the same results as reading the decoded text: blanks are what
// QChar::isSpace calls blanks, so a line or title is trimmed of the same characters either way.

constexpr bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Length in bytes of the non-ASCII UTF-8 sequence starting at `p` (before `end`) when it is a blank, else 0.
qsizetype wideSpaceAt(const char* p, const char* end)
{
    const auto lead = static_cast<unsigned char>(*p);
    // Every non-ASCII blank lies in the two- and three-byte ranges.
    const qsizetype length = lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC0 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || end - p < length)
        return 0;
    char32_t code = length == 2 ? lead & 0x1Fu : lead & 0x0Fu;
    for (qsizetype i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(p[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    return QChar::isSpace(code) ? length : 0;
}

// Length in bytes of the UTF-8 sequence starting at `p` (before `end`) when it is a blank, else 0.
inline qsizetype spaceAt(const char* p, const char* end)
{
    if (static_cast<unsigned char>(*p) < 0x80)
        return isAsciiSpace(*p) ? 1 : 0;
    return wideSpaceAt(p, end);
}

// Byte classes for the runs of names and bare values: which bytes may end a run.
enum ByteClass : unsigned char { Plain, Blank, Equals, Comma, Wide };
constexpr std::array<ByteClass, 256> kByteClasses = [] {
    std::array<ByteClass, 256> classes{};
    for (int c = 0x80; c < 0x100; ++c)
        classes[static_cast<std::size_t>(c)] = Wide;
    for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        classes[static_cast<unsigned char>(c)] = Blank;
    classes['='] = Equals;
    classes[','] = Comma;
    return classes;
}();

// Where, in the eight bytes from `p`, the first byte lies that may end a run (a control character or space, a
// comma, an equals sign, a non-ASCII byte), or 8 when none does.
int firstStopIn(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    word = qFromLittleEndian(word);
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const auto zeroAt = [](std::uint64_t x) {
        return (x - ones) & ~x & highs;
    };
    const std::uint64_t stops = zeroAt(word ^ (ones * ',')) | zeroAt(word ^ (ones * '=')) |
                                ((word - ones * 0x21) & ~word & highs) | (word & highs);
    return stops == 0 ? 8 : std::countr_zero(stops) / 8;
}

// The end of the run from `p` that stops at a blank, a comma, or (with `stopAtEquals`) an equals sign.
const char* runEnd(const char* p, const char* end, bool stopAtEquals)
{
    // Most runs are short plain names and values: skipped a word at a time up to the first byte that may stop them.
    while (end - p >= 8) {
        const int plain = firstStopIn(p);
        p += plain;
        if (plain < 8)
            break;
    }
    for (; p < end; ++p) {
        const ByteClass c = kByteClasses[static_cast<unsigned char>(*p)];
        if (c == Plain || (c == Equals && !stopAtEquals))
            continue;
        if (c != Wide || wideSpaceAt(p, end) != 0)
            break;
    }
    return p;
}

// Length in bytes of the blank that ends just before `end` (after `begin`), else 0.
qsizetype spaceBefore(const char* begin, const char* end)
{
    const char* p = end - 1;
    if (static_cast<unsigned char>(*p) < 0x80)
        return isAsciiSpace(*p) ? 1 : 0;
    for (int back = 0; back < 3 && p > begin && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++back)
        --p;
    const qsizetype length = spaceAt(p, end);
    return length == end - p ? length : 0;
}

QByteArrayView trimmed(const char* begin, const char* end)
{
    while (begin < end) {
        const qsizetype n = spaceAt(begin, end);
        if (n == 0)
            break;
        begin += n;
    }
    while (end > begin) {
        const qsizetype n = spaceBefore(begin, end);
        if (n == 0)
            break;
        end -= n;
    }
    return {begin, end - begin};
}

// Against literals, whose length the compiler knows: it then compares in place of a library call, which for the
// few bytes of an attribute name or a line's mark cost more than the comparison.
template <std::size_t N>
bool startsWith(QByteArrayView text, const char (&prefix)[N])
{
    return text.size() >= static_cast<qsizetype>(N - 1) && std::memcmp(text.data(), prefix, N - 1) == 0;
}

template <std::size_t N>
bool equals(QByteArrayView text, const char (&other)[N])
{
    return text.size() == static_cast<qsizetype>(N - 1) && std::memcmp(text.data(), other, N - 1) == 0;
}

QString text(QByteArrayView bytes)
{
    return textFromUtf8(bytes);
}

// A field as the sinks get it: without the byte-order marks at its start. Decoding drops one there, so a field of
// only a mark would otherwise be counted as a title or link and then made an empty text, and a group named with
// one would be a second group of the same name. With all of them gone, a field is empty exactly when its text is.
QByteArrayView field(QByteArrayView bytes)
{
    while (startsWith(bytes, "\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return bytes;
}

// "#EXTINF:<duration> name="value" ...,<title>": hands each attribute pair and then the title (the text after the
// comma that ends the pairs, trimmed) to `sink`. `line` is trimmed.
template <typename Sink>
void readInformationLine(QByteArrayView line, Sink& sink)
{
    const char* const end = line.data() + line.size();
    const char* p = static_cast<const char*>(std::memchr(line.data(), ':', static_cast<std::size_t>(line.size())));
    p = p ? p + 1 : end;
    // The duration runs to the first space or comma.
    while (p < end && *p != ' ' && *p != ',')
        ++p;
    while (p < end) {
        if (*p == ',') {
            sink.title(field(trimmed(p + 1, end)));
            return;
        }
        if (const qsizetype blank = spaceAt(p, end)) {
            p += blank;
            continue;
        }
        const char* const nameStart = p;
        p = runEnd(p, end, true);
        if (p >= end || *p != '=')
            continue;  // a bare word: not an attribute
        const QByteArrayView name(nameStart, p - nameStart);
        ++p;
        QByteArrayView value;
        if (p < end && *p == '"') {
            const auto* close =
                static_cast<const char*>(std::memchr(p + 1, '"', static_cast<std::size_t>(end - p - 1)));
            const char* const valueEnd = close ? close : end;
            value = QByteArrayView(p + 1, valueEnd - p - 1);
            p = close ? close + 1 : end;
        } else {
            const char* const valueStart = p;
            p = runEnd(p, end, false);
            value = QByteArrayView(valueStart, p - valueStart);
        }
        sink.attribute(field(name), field(value));
    }
}

// Where a scan of the playlist stands between chunks.
struct ScanState {
    bool dropByteOrderMark = false;  // the bytes' decoding drops one; a text's own is kept
    bool headerRead = false;
};

// A pass over the whole lines of `bytes`. For each "#EXTINF" line the sink gets beginEntry(), its attributes and
// title; then endEntry(link) once its link comes, or endEntry({}) when another "#EXTINF" comes first. An entry
// still open at the end gets no endEntry. A line ends at a line feed or a carriage return (a CR LF pair leaves a
// blank line between, which changes nothing). Unless `atEnd`, the last line is read only once its end has come,
// and the entry still waiting for its link not at all (the sink holds views into its lines): the answer is how
// many bytes were read, and the rest is to be scanned again with what follows.
template <typename Sink>
qsizetype scanPlaylist(QByteArrayView bytes, bool atEnd, ScanState& state, Sink& sink)
{
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    // Searched once for each carriage return, not once per line: most playlists have none.
    const char* nextCr = nullptr;
    auto lineEnd = [end, &nextCr](const char* from) {
        if (!nextCr || nextCr < from) {
            const void* cr = std::memchr(from, '\r', static_cast<std::size_t>(end - from));
            nextCr = cr ? static_cast<const char*>(cr) : end;
        }
        const void* lf = std::memchr(from, '\n', static_cast<std::size_t>(nextCr - from));
        return lf ? static_cast<const char*>(lf) : nextCr;
    };
    const char* p = begin;
    if (!state.headerRead) {
        const char* const eol = lineEnd(p);
        if (eol == end && !atEnd)
            return 0;
        if (state.dropByteOrderMark && startsWith(bytes, "\xEF\xBB\xBF"))
            p += 3;
        const QByteArrayView header(p, eol - p);
        if (!startsWith(header, "#EXTM3U") && !startsWith(header, "#M3U")) {
            throw PlaylistError("Invalid M3U playlist: the first line is not an #EXTM3U header");
        }
        state.headerRead = true;
        p = eol < end ? eol + 1 : end;
    }
    bool pending = false;
    const char* entryStart = p;  // the information line of the pending entry
    while (p < end) {
        const char* const eol = lineEnd(p);
        if (eol == end && !atEnd)
            break;
        const QByteArrayView line = trimmed(p, eol);
        if (startsWith(line, "#EXTINF")) {
            if (pending)
                sink.endEntry({});  // followed by another entry: it has no link
            pending = true;
            entryStart = p;
            sink.beginEntry();
            readInformationLine(line, sink);
        } else if (line.isEmpty() || line.front() == '#') {
            // blank lines and other directives (#EXTVLCOPT, #EXTGRP, ...) never take a link's place
        } else if (pending) {
            sink.endEntry(field(line));
            pending = false;
        }
        p = eol < end ? eol + 1 : end;
    }
    return (pending && !atEnd ? entryStart : p) - begin;
}

// Collects whole entries for readPlaylist.
class EntrySink {
public:
    void beginEntry() { _pending = PlaylistEntry{}; }
    void attribute(QByteArrayView name, QByteArrayView value) { _pending.attributes.insert(text(name), text(value)); }
    void title(QByteArrayView title) { _pending.title = text(title); }
    void endEntry(QByteArrayView link)
    {
        _pending.link = text(link);
        entries.push_back(std::move(_pending));
    }

    std::vector<PlaylistEntry> entries;

private:
    PlaylistEntry _pending;
};

// Counts the entries of a pass, keeping nothing of them.
struct CountingSink {
    void beginEntry() {}
    void attribute(QByteArrayView, QByteArrayView) {}
    void title(QByteArrayView) {}
    void endEntry(QByteArrayView) { ++entries; }

    qsizetype entries = 0;
};

constexpr char kOtherGroup[] = "other";

// The fields of one entry that its channel keeps, as views into the playlist.
struct EntryFields {
    QByteArrayView title;
    QByteArrayView group;
    QByteArrayView logo;
    QByteArrayView id;

    void attribute(QByteArrayView name, QByteArrayView value)
    {
        // Later pairs of the same name win, as in the entries' attribute map.
        if (equals(name, "group-title")) {
            group = value;
        } else if (equals(name, "tvg-logo")) {
            logo = value;
        } else if (equals(name, "tvg-id")) {
            id = value;
        }
    }
    // "group-title", or "other" for the source's own group.
    QByteArrayView groupKey() const
    {
        return group.isEmpty() || equals(group, kOtherGroup) ? QByteArrayView(kOtherGroup) : group;
    }
};

// A group's place in the list of groups, as the first pass notes it for each entry: four bytes rather than eight,
// as the notes are fresh memory in proportion to the entries.
using GroupIndex = std::uint32_t;

struct Group {
    QByteArray key;  // as groupKey() gives it; its own bytes, as the playlist's are read a chunk at a time
    QString id;
    qint64 entries = 0;
    qint64 firstStreamId = 0;  // of the group's first entry; set once every group is known
    std::size_t kept = 0;
};

// The records are made in two passes over the playlist. The first only groups the entries: which group each entry
// joins, and how many entries and channels each group gets. The second makes each channel once, in its final place
// in a list of exactly its size, with its stream id (its place among all entries in group order). Fresh memory is
// the largest cost of a large playlist: notes kept between the passes, or lists grown as they fill, cost more than
// reading the bytes twice.
class GroupingSink {
public:
    void beginEntry() { _entry = {}; }
    void attribute(QByteArrayView name, QByteArrayView value) { _entry.attribute(name, value); }
    void title(QByteArrayView title) { _entry.title = title; }
    void endEntry(QByteArrayView link)
    {
        const GroupIndex groupIndex = groupOf(_entry.groupKey());
        entryGroups.push_back(groupIndex);
        Group& group = groups[groupIndex];
        ++group.entries;
        if (link.isEmpty()) {
            ++emptyLinks;
        } else if (_entry.title.isEmpty()) {
            ++emptyTitles;
        } else {
            ++group.kept;
        }
    }

    std::vector<Group> groups;            // in order of their first entry
    std::vector<GroupIndex> entryGroups;  // each entry's group, in playlist order
    qsizetype emptyLinks = 0;             // skipped: no address
    qsizetype emptyTitles = 0;            // skipped: no title

private:
    GroupIndex groupOf(QByteArrayView key)
    {
        const std::string_view k(key.data(), static_cast<std::size_t>(key.size()));
        if (const auto found = _groupIndex.find(k); found != _groupIndex.end())
            return found->second;
        if (groups.size() == std::numeric_limits<GroupIndex>::max())
            throw PlaylistError("Invalid M3U playlist: too many groups");
        const auto index = static_cast<GroupIndex>(groups.size());
        // The view keys the group's own bytes, which stay where they are when the list of groups grows.
        groups.push_back(Group{key.toByteArray(), QString::number(index + 1), 0, 0, 0});
        const QByteArray& own = groups.back().key;
        _groupIndex.emplace(std::string_view(own.data(), static_cast<std::size_t>(own.size())), index);
        return index;
    }

    EntryFields _entry;
    std::unordered_map<std::string_view, GroupIndex> _groupIndex;  // views into the groups' keys
};

// The second pass: the channels, each made once in its list (reserved to the group's size by the first pass).
class ChannelSink {
public:
    ChannelSink(std::vector<Group>& groups, const std::vector<GroupIndex>& entryGroups,
                std::vector<std::vector<XChannel>>& lists)
        : _groups(groups), _entryGroups(entryGroups), _lists(lists), _placed(groups.size())
    {
    }

    void beginEntry() { _entry = {}; }
    void attribute(QByteArrayView name, QByteArrayView value) { _entry.attribute(name, value); }
    void title(QByteArrayView title) { _entry.title = title; }
    void endEntry(QByteArrayView link)
    {
        if (_next == _entryGroups.size())
            throw PlaylistError("The playlist changed while it was read");
        const GroupIndex groupIndex = _entryGroups[_next++];
        const qint64 place = _placed[groupIndex]++;
        if (link.isEmpty() || _entry.title.isEmpty())
            return;
        const Group& group = _groups[groupIndex];
        // Each field written once into the list's fresh memory.
        _lists[groupIndex].push_back(XChannel{_texts.make(_entry.title), group.firstStreamId + place,
                                              _texts.make(_entry.logo), _texts.make(_entry.id), group.id, 0, 0,
                                              _texts.make(link)});
    }

private:
    const std::vector<Group>& _groups;
    const std::vector<GroupIndex>& _entryGroups;
    std::vector<std::vector<XChannel>>& _lists;
    std::vector<qint64> _placed;  // entries of each group met so far
    std::size_t _next = 0;        // the entry being read
    EntryFields _entry;
    TextBlocks _texts;
};

std::vector<PlaylistEntry> readEntries(QByteArrayView utf8, bool dropByteOrderMark)
{
    EntrySink sink;
    ScanState state{dropByteOrderMark};
    scanPlaylist(utf8, true, state, sink);
    return std::move(sink.entries);
}

// `scan(sink)`: one pass over the whole playlist.
template <typename Scan>
PlaylistRecords readRecords(const Scan& scan, const QString& providerName, const Logger* logger)
{
    const std::int64_t startUs = logger ? logger->clock().monotonicUs() : 0;
    GroupingSink grouping;
    scan(grouping);
    std::vector<Group>& groups = grouping.groups;
    PlaylistRecords records;
    records.entries = static_cast<qsizetype>(grouping.entryGroups.size());
    records.emptyLinks = grouping.emptyLinks;
    records.emptyTitles = grouping.emptyTitles;
    records.channels = records.entries - records.emptyLinks - records.emptyTitles;
    if (logger) {
        logger->logI(
            QStringLiteral("Parsed %1 tracks from M3U for provider: %2").arg(records.entries).arg(providerName));
        logger->logI(QStringLiteral("Categorized tracks in %1ms, found %2 categories")
                         .arg((logger->clock().monotonicUs() - startUs) / 1000)
                         .arg(groups.size()));
    }
    std::vector<std::vector<XChannel>> lists(groups.size());
    qint64 streamId = 1;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        lists[i].reserve(groups[i].kept);
        groups[i].firstStreamId = streamId;
        streamId += groups[i].entries;
    }
    std::vector<MemoryRange> listMemory;
    for (const std::vector<XChannel>& list : lists)
        listMemory.emplace_back(list.data(), list.capacity() * sizeof(XChannel));
    preferLargePages(std::move(listMemory));
    ChannelSink channels(groups, grouping.entryGroups, lists);
    scan(channels);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const Group& group = groups[i];
        const QString name = equals(group.key, kOtherGroup) ? providerName : text(group.key);
        if (logger && lists[i].empty()) {
            logger->logI(QStringLiteral("Category '%1' has no valid channels (input had %2 entries)")
                             .arg(name)
                             .arg(group.entries));
        }
        records.cats.insertOrAssign(group.id, XCategory{group.id, name, 0, {}});
        records.chans.insertOrAssign(group.id, std::move(lists[i]));
    }
    return records;
}

PlaylistRecords readRecords(QByteArrayView utf8, bool dropByteOrderMark, const QString& providerName,
                            const Logger* logger)
{
    const auto scan = [utf8, dropByteOrderMark](auto& sink) {
        ScanState state{dropByteOrderMark};
        scanPlaylist(utf8, true, state, sink);
    };
    return readRecords(scan, providerName, logger);
}

}  // namespace

std::vector<PlaylistEntry> readPlaylist(QByteArrayView utf8)
{
    return readEntries(utf8, true);
}

std::vector<PlaylistEntry> readPlaylist(QStringView text)
{
    return readEntries(text.toUtf8(), false);
}

PlaylistRecords readPlaylistRecords(QByteArrayView utf8, const QString& providerName, const Logger* logger)
{
    return readRecords(utf8, true, providerName, logger);
}

PlaylistRecords readPlaylistRecords(QStringView text, const QString& providerName, const Logger* logger)
{
    return readRecords(text.toUtf8(), false, providerName, logger);
}

qsizetype PlaylistBytes::read(char* into, qsizetype size)
{
    const qsizetype n = std::min({size, _pieceBytes, _bytes.size() - _at});
    if (n == 0)
        return 0;  // the bytes of an empty text may be a null view, which memcpy must not see even for no bytes
    std::memcpy(into, _bytes.data() + _at, static_cast<std::size_t>(n));
    _at += n;
    return n;
}

void readInChunks(PlaylistByteSource& source, std::vector<char>& buffer,
                  const std::function<qsizetype(QByteArrayView bytes, bool atEnd)>& consume)
{
    if (buffer.empty())
        buffer.resize(1);
    qsizetype filled = 0;  // bytes in the buffer, the rest of the last chunk first
    for (bool atEnd = false; !atEnd;) {
        // A rest of more than half the chunk (one long entry) grows it, so each chunk brings at least as many new
        // bytes as it carries over.
        if (filled > static_cast<qsizetype>(buffer.size()) / 2)
            buffer.resize(buffer.size() * 2);
        while (filled < static_cast<qsizetype>(buffer.size())) {
            const qsizetype got = source.read(buffer.data() + filled, static_cast<qsizetype>(buffer.size()) - filled);
            if (got == 0) {
                atEnd = true;
                break;
            }
            filled += got;
        }
        const qsizetype used = consume(QByteArrayView(buffer.data(), filled), atEnd);
        std::memmove(buffer.data(), buffer.data() + used, static_cast<std::size_t>(filled - used));
        filled -= used;
    }
}

PlaylistRecords readPlaylistRecords(PlaylistByteSource& source, const QString& providerName, const Logger* logger,
                                    qsizetype chunkBytes)
{
    // One buffer for both passes.
    std::vector<char> buffer(static_cast<std::size_t>(std::max<qsizetype>(chunkBytes, 1)));
    const auto scan = [&source, &buffer](auto& sink) {
        source.rewind();
        ScanState state{true};
        readInChunks(source, buffer, [&state, &sink](QByteArrayView bytes, bool atEnd) {
            return scanPlaylist(bytes, atEnd, state, sink);
        });
    };
    return readRecords(scan, providerName, logger);
}

qsizetype countPlaylistEntries(PlaylistByteSource& source, qsizetype chunkBytes)
{
    std::vector<char> buffer(static_cast<std::size_t>(std::max<qsizetype>(chunkBytes, 1)));
    CountingSink sink;
    ScanState state{true};
    source.rewind();
    readInChunks(source, buffer,
                 [&state, &sink](QByteArrayView bytes, bool atEnd) { return scanPlaylist(bytes, atEnd, state, sink); });
    return sink.entries;
}

}  // namespace korvid::m3u
