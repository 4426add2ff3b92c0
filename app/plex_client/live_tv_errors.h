#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace korvid::plex {

// What a media server's root says about live TV.
struct LiveTvCapabilities {
    bool allowTuners = false;
    bool hasDirectory = false;

    bool operator==(const LiveTvCapabilities&) const = default;
};

// A live-TV request that failed with an error status; `attempted` holds the addresses tried, in order. Its text
// form: "<message> (status <statusCode>) – attempted <URIs>".
class PlexLiveTvEndpointException : public std::runtime_error {
public:
    PlexLiveTvEndpointException(QStringList attempted, int statusCode, QString message);

    QStringList attempted;
    int statusCode;
    QString message;
};

// A server whose live TV is off. Its text form: "<message> (status <statusCode>) – allowTuners=<flag>
// hasDirectory=<flag>".
class PlexLiveTvDisabledException : public std::runtime_error {
public:
    PlexLiveTvDisabledException(LiveTvCapabilities capabilities, int statusCode, QString message);

    LiveTvCapabilities capabilities;
    int statusCode;
    QString message;
};

// A live-TV action that cannot be done: a DVR without a key, a tune the server refused, no live session.
class PlexLiveTvError : public std::runtime_error {
public:
    explicit PlexLiveTvError(const QString& message);
    QString message;
};

}  // namespace korvid::plex
