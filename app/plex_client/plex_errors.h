#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace korvid::plex {

// A reply outside 200..299. Its text form is what logs and messages show.
class PlexApiException : public std::runtime_error {
public:
    PlexApiException(int statusCode, std::optional<QString> reason, QString body);

    int statusCode;
    std::optional<QString> reason;  // the reply's reason phrase; "null" in the text form when absent
    QString body;
};

// A server with no connection to address a request to.
class PlexMissingConnectionException : public std::runtime_error {
public:
    explicit PlexMissingConnectionException(const QString& message);
    QString message;
};

// An item, or a part of it, that the server did not give.
class PlexMissingItemException : public std::runtime_error {
public:
    explicit PlexMissingItemException(const QString& message);
    QString message;
};

// No complete reply within the request's time limit, or no reply at all (refused, reset, unreachable).
class PlexTransportError : public std::runtime_error {
public:
    enum class Kind { timeout, network };
    PlexTransportError(Kind kind, const QString& text);
    Kind kind;
};

}  // namespace korvid::plex
