/*
 * Builds XMLTV text in memory by appending elements to one string, and offers small makers for
 * channel and programme records and for putting bytes on disk. The appending calls return the
 * builder, so they chain, and the order of the calls is the order of the elements in the text. The
 * XML prolog and the tv root are put around the body when the finished text is asked for, so a
 * builder can be read, extended and read again.
 */
#pragma once

#include "app/foundation/records/epg_records.h"
#include "app/foundation/records/x_channel.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <string>

namespace korvid::test {

// Writes XMLTV documents of known content for the worker tests.
struct GuideBuilder {
    std::string body;

    // Prints in UTC to match the fixed +0000, so 1704106800 gives "20240101110000 +0000" whatever
    // the machine's time zone.
    static std::string xmltvTime(qint64 unixSeconds)
    {
        return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC)
                   .toString(QStringLiteral("yyyyMMddHHmmss"))
                   .toStdString() +
               " +0000";
    }

    // Id and name go in unescaped, so a bare & or < in them ends up in the document as it is.
    GuideBuilder& channel(const std::string& id, const std::string& name)
    {
        body += "<channel id=\"" + id + "\"><display-name>" + name + "</display-name><icon src=\"http://img/" + id +
                ".png\"/></channel>\n";
        return *this;
    }

    GuideBuilder& programme(const std::string& channelId, qint64 start, qint64 end, const std::string& title)
    {
        body += "<programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(end) + "\" channel=\"" + channelId +
                "\"><title lang=\"en\">" + title + "</title><desc>About " + title +
                ", a programme described at some length so that guides grow.</desc></programme>\n";
        return *this;
    }

    // count programmes of an hour each per channel, the first starting at firstStart.
    GuideBuilder& schedule(int channels, int count, qint64 firstStart)
    {
        for (int c = 0; c < channels; ++c)
            channel("ch" + std::to_string(c), "Channel " + std::to_string(c));
        // A second loop, so that all channels stand before the first programme. Programme i runs
        // from firstStart + i * 3600 to firstStart + (i + 1) * 3600 and ends where the next one
        // starts.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < count; ++i)
                programme("ch" + std::to_string(c), firstStart + i * 3600, firstStart + (i + 1) * 3600,
                          "Show " + std::to_string(c) + "-" + std::to_string(i));
        return *this;
    }

    std::string document() const
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\n" + body +
               "</tv>\n";
    }
};

// A live channel that shows the given guide channel.
inline XChannel liveChannel(const QString& epgChannelId, qint64 tvArchive, qint64 tvArchiveDuration)
{
    XChannel channel;
    channel.name = epgChannelId;
    channel.epgChannelId = epgChannelId;
    channel.tvArchive = tvArchive;
    channel.tvArchiveDuration = tvArchiveDuration;
    return channel;
}

inline EpgProg programme(qint64 start, qint64 end, const QString& title = QStringLiteral("Show"))
{
    EpgProg p;
    p.title = title;
    p.start = start;
    p.end = end;
    return p;
}

// True when the file opened and took all the bytes. An existing file is emptied first, and the
// QFile closes itself on return.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace korvid::test
