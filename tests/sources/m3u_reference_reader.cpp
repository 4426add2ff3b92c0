/*
 * Turns playlist text into numbered categories and channels in two separate steps, working on the
 * whole decoded text in memory with no chunks and no state kept between calls. The first step
 * walks the lines, reads each information line into an entry and completes it with the link line
 * that follows, or throws when the header is missing. The second takes those entries, gathers them
 * by group and numbers them. Its input is the first step's output in its original order, because
 * the order of entries decides every number.
 */
#include "tests/sources/m3u_reference_reader.h"

#include <optional>

namespace korvid::test {

namespace {

// Entries without a group are filed under this name, so a group really called "other" merges with
// them, and both appear under the provider's name.
const QString kOtherGroup = QStringLiteral("other");

// A line ends at a line feed or a carriage return.
qsizetype lineEndFrom(QStringView text, qsizetype from)
{
    // "\r\n" counts as two ends with an empty line between them, which does no harm because the
    // caller skips empty lines.
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == u'\n' || text[i] == u'\r')
            return i;
    }
    return -1;
}

// A field without the byte-order marks at its start.
QString field(QStringView text)
{
    // Callers trim spaces first, so a space that follows a mark stays in the field.
    while (text.startsWith(u'\uFEFF'))
        text = text.sliced(1);
    return text.toString();
}

// Skips the tag and the duration, then collects name=value pairs until a comma outside quotes,
// after which the rest is the title. `#EXTINF:-1 x=y, A` gives x as "y" and the title "A".
m3u::PlaylistEntry readInformationLine(QStringView line)
{
    m3u::PlaylistEntry entry;
    qsizetype pos = line.indexOf(u':');
    // A line without a colon has nothing to read, so the position goes to the end and the entry
    // comes back empty.
    pos = pos < 0 ? line.size() : pos + 1;
    const qsizetype n = line.size();
    while (pos < n && line[pos] != u' ' && line[pos] != u',')
        ++pos;
    while (pos < n) {
        const QChar c = line[pos];
        if (c == u',') {
            entry.title = field(line.mid(pos + 1).trimmed());
            break;
        }
        if (c.isSpace()) {
            ++pos;
            continue;
        }
        const qsizetype nameStart = pos;
        while (pos < n && line[pos] != u'=' && line[pos] != u',' && !line[pos].isSpace())
            ++pos;
        // A word without an equals sign is dropped. The position now rests on a space, a comma or
        // the end, so the loop goes on from there and a comma still opens the title.
        if (pos >= n || line[pos] != u'=')
            continue;
        const QStringView name = line.mid(nameStart, pos - nameStart);
        ++pos;
        QStringView value;
        if (pos < n && line[pos] == u'"') {
            const qsizetype close = line.indexOf(u'"', pos + 1);
            // When the closing quote is missing, the value takes the rest of the line and the
            // title stays empty.
            const qsizetype end = close < 0 ? n : close;
            value = line.mid(pos + 1, end - pos - 1);
            pos = close < 0 ? n : close + 1;
        } else {
            const qsizetype valueStart = pos;
            while (pos < n && line[pos] != u',' && !line[pos].isSpace())
                ++pos;
            value = line.mid(valueStart, pos - valueStart);
        }
        entry.attributes.insert(field(name), field(value));
    }
    return entry;
}

}  // namespace

// The header has to be the very first line, untrimmed, so a blank line before it is refused.
std::vector<m3u::PlaylistEntry> referenceReadPlaylist(QStringView text)
{
    qsizetype lineEnd = lineEndFrom(text, 0);
    const QStringView header = text.left(lineEnd < 0 ? text.size() : lineEnd);
    if (!header.startsWith(u"#EXTM3U") && !header.startsWith(u"#M3U")) {
        throw m3u::PlaylistError("Invalid M3U playlist: the first line is not an #EXTM3U header");
    }
    std::vector<m3u::PlaylistEntry> entries;
    std::optional<m3u::PlaylistEntry> pending;
    qsizetype pos = lineEnd < 0 ? text.size() : lineEnd + 1;
    while (pos < text.size()) {
        lineEnd = lineEndFrom(text, pos);
        const qsizetype end = lineEnd < 0 ? text.size() : lineEnd;
        const QStringView line = text.mid(pos, end - pos).trimmed();
        pos = end + 1;
        if (line.startsWith(u"#EXTINF")) {
            // A second information line before any link closes the first entry with an empty link.
            // It is kept so that it still takes up a number later.
            if (pending)
                entries.push_back(std::move(*pending));
            pending = readInformationLine(line);
        } else if (line.isEmpty() || line.startsWith(u'#')) {
            // Blank and directive lines leave `pending` alone, so they may stand between an
            // information line and its link.
            continue;
        } else if (pending) {
            pending->link = field(line);
            entries.push_back(std::move(*pending));
            pending.reset();
        }
    }
    // An information line with no link before the text ends is still pending here and gives no
    // entry.
    return entries;
}

m3u::PlaylistRecords referenceRecords(const std::vector<m3u::PlaylistEntry>& entries, const QString& providerName)
{
    // The vector keeps groups in order of first appearance, which a QHash would not; the hash only
    // finds a group's place in it.
    std::vector<std::pair<QString, std::vector<qsizetype>>> groups;
    QHash<QString, qsizetype> groupIndex;
    for (qsizetype i = 0; i < static_cast<qsizetype>(entries.size()); ++i) {
        QString group = entries[i].attributes.value(QStringLiteral("group-title"));
        if (group.isEmpty())
            group = kOtherGroup;
        auto found = groupIndex.constFind(group);
        if (found == groupIndex.cend()) {
            found = groupIndex.insert(group, static_cast<qsizetype>(groups.size()));
            groups.emplace_back(group, std::vector<qsizetype>{});
        }
        groups[*found].second.push_back(i);
    }
    m3u::PlaylistRecords records;
    records.entries = static_cast<qsizetype>(entries.size());
    qint64 position = 0;
    int categoryNumber = 0;
    for (const auto& [group, members] : groups) {
        const QString id = QString::number(++categoryNumber);
        const QString name = group == kOtherGroup ? providerName : group;
        records.cats.insertOrAssign(id, XCategory{id, name, 0, {}});
        std::vector<XChannel>& list = records.chans[id];
        for (const qsizetype i : members) {
            // Counted before the checks, so skipped entries leave gaps: if the first of two has no
            // link, the second is still 2.
            ++position;
            const m3u::PlaylistEntry& entry = entries[i];
            // The link is checked first, so an entry lacking both link and title counts only as an
            // empty link.
            if (entry.link.isEmpty()) {
                ++records.emptyLinks;
                continue;
            }
            if (entry.title.isEmpty()) {
                ++records.emptyTitles;
                continue;
            }
            list.push_back(XChannel{entry.title, position, entry.attributes.value(QStringLiteral("tvg-logo")),
                                    entry.attributes.value(QStringLiteral("tvg-id")), id, 0, 0, entry.link});
        }
        records.channels += static_cast<qsizetype>(list.size());
    }
    return records;
}

}  // namespace korvid::test
