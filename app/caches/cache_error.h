#pragma once

#include "app/foundation/classified_error.h"

#include <QString>

namespace korvid {

// A failure of a cache download, classified once: the caller decides what to show. The message never holds
// credentials in clear (addresses in it are masked).
class CacheError : public ClassifiedError {
public:
    enum class Kind {
        network,     // no connection, time-out, reset: no HTTP status arrived
        httpStatus,  // the server answered with a status the cache does not accept
        format,      // the body is not what the caller asked for (not UTF-8 text)
        storage,     // the cache's own files could not be written or read
        tooLarge,    // the body passed its kind's ceiling (a stream, not a document): no retry brings it whole
    };

    // url: the address the failure concerns, already masked (may be empty).
    CacheError(Kind kind, const QString& message, int status = 0, QString url = {})
        : ClassifiedError(errorKindOf(kind), message, status),
          _kind(kind),
          _status(status),
          _message(message),
          _url(std::move(url))
    {
    }

    Kind kind() const { return _kind; }
    int status() const { return _status; }  // the HTTP status for httpStatus, else 0
    const QString& message() const { return _message; }
    const QString& url() const { return _url; }

private:
    static ErrorKind errorKindOf(Kind kind)
    {
        switch (kind) {
            case Kind::network:
                return ErrorKind::network;
            case Kind::httpStatus:
                return ErrorKind::httpStatus;
            case Kind::format:
                return ErrorKind::badReply;
            case Kind::storage:
            case Kind::tooLarge:
                return ErrorKind::other;
        }
        return ErrorKind::other;
    }

    Kind _kind;
    int _status;
    QString _message;
    QString _url;
};

}  // namespace korvid
