#include "app/sources/m3u_playlist.h"

#include "app/foundation/log/logger.h"

#include <glaze/clock.h>

#include <optional>

namespace korvid::m3u {

namespace {

const QString kOtherGroup = QStringLiteral("other");

QStringView chopCarriageReturn(QStringView line) {
  return line.endsWith(u'\r') ? line.chopped(1) : line;
}

// "#EXTINF:<duration> name="value" ...,<title>": the attribute pairs and the title after the comma that ends them.
PlaylistEntry readInformationLine(QStringView line) {
  PlaylistEntry entry;
  qsizetype pos = line.indexOf(u':');
  pos = pos < 0 ? line.size() : pos + 1;
  const qsizetype n = line.size();
  // The duration runs to the first blank or comma.
  while (pos < n && line[pos] != u' ' && line[pos] != u',') {
    ++pos;
  }
  while (pos < n) {
    const QChar c = line[pos];
    if (c == u',') {
      entry.title = line.mid(pos + 1).trimmed().toString();
      break;
    }
    if (c.isSpace()) {
      ++pos;
      continue;
    }
    const qsizetype nameStart = pos;
    while (pos < n && line[pos] != u'=' && line[pos] != u',' && !line[pos].isSpace()) {
      ++pos;
    }
    if (pos >= n || line[pos] != u'=') {
      continue;  // a bare word: not an attribute
    }
    const QStringView name = line.mid(nameStart, pos - nameStart);
    ++pos;
    QStringView value;
    if (pos < n && line[pos] == u'"') {
      const qsizetype close = line.indexOf(u'"', pos + 1);
      const qsizetype end = close < 0 ? n : close;
      value = line.mid(pos + 1, end - pos - 1);
      pos = close < 0 ? n : close + 1;
    } else {
      const qsizetype valueStart = pos;
      while (pos < n && line[pos] != u',' && !line[pos].isSpace()) {
        ++pos;
      }
      value = line.mid(valueStart, pos - valueStart);
    }
    entry.attributes.insert(name.toString(), value.toString());
  }
  return entry;
}

}  // namespace

std::vector<PlaylistEntry> readPlaylist(QStringView text) {
  qsizetype lineEnd = text.indexOf(u'\n');
  const QStringView header = chopCarriageReturn(text.left(lineEnd < 0 ? text.size() : lineEnd));
  if (!header.startsWith(u"#EXTM3U") && !header.startsWith(u"#M3U")) {
    throw PlaylistError("Invalid M3U playlist: the first line is not an #EXTM3U header");
  }
  std::vector<PlaylistEntry> entries;
  std::optional<PlaylistEntry> pending;
  qsizetype pos = lineEnd < 0 ? text.size() : lineEnd + 1;
  while (pos < text.size()) {
    lineEnd = text.indexOf(u'\n', pos);
    const qsizetype end = lineEnd < 0 ? text.size() : lineEnd;
    const QStringView line = chopCarriageReturn(text.mid(pos, end - pos)).trimmed();
    pos = end + 1;
    if (line.startsWith(u"#EXTINF")) {
      if (pending) {
        entries.push_back(std::move(*pending));  // followed by another entry: it has no link
      }
      pending = readInformationLine(line);
    } else if (line.isEmpty() || line.startsWith(u'#')) {
      continue;  // blank lines and other directives (#EXTVLCOPT, #EXTGRP, ...) never take a link's place
    } else if (pending) {
      pending->link = line.toString();
      entries.push_back(std::move(*pending));
      pending.reset();
    }
  }
  return entries;
}

PlaylistRecords playlistToRecords(const std::vector<PlaylistEntry>& entries, const QString& providerName,
                                  const Logger* logger) {
  const std::int64_t startUs = logger ? logger->clock().monotonicUs() : 0;
  // Groups in order of their first entry; each holds its entries' positions in playlist order.
  std::vector<std::pair<QString, std::vector<qsizetype>>> groups;
  QHash<QString, qsizetype> groupIndex;
  for (qsizetype i = 0; i < static_cast<qsizetype>(entries.size()); ++i) {
    QString group = entries[i].attributes.value(QStringLiteral("group-title"));
    if (group.isEmpty()) {
      group = kOtherGroup;
    }
    auto found = groupIndex.constFind(group);
    if (found == groupIndex.cend()) {
      found = groupIndex.insert(group, static_cast<qsizetype>(groups.size()));
      groups.emplace_back(group, std::vector<qsizetype>{});
    }
    groups[*found].second.push_back(i);
  }
  if (logger) {
    logger->logI(QStringLiteral("Categorized tracks in %1ms, found %2 categories")
                     .arg((logger->clock().monotonicUs() - startUs) / 1000)
                     .arg(groups.size()));
  }

  PlaylistRecords records;
  records.entries = static_cast<qsizetype>(entries.size());
  qint64 position = 0;
  int categoryNumber = 0;
  for (const auto& [group, members] : groups) {
    const QString id = QString::number(++categoryNumber);
    const QString name = group == kOtherGroup ? providerName : group;
    records.cats.insertOrAssign(id, XCategory{id, name, 0, {}});
    std::vector<XChannel>& list = records.chans[id];
    for (const qsizetype i : members) {
      ++position;  // every entry takes its position, kept or not
      const PlaylistEntry& entry = entries[i];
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
    if (logger && list.empty()) {
      logger->logI(QStringLiteral("Category '%1' has no valid channels (input had %2 entries)")
                       .arg(name)
                       .arg(members.size()));
    }
  }
  return records;
}

}  // namespace korvid::m3u
