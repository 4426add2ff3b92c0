#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <QCoroTask>

class QNetworkAccessManager;

namespace glaze {
class Clock;
}

namespace korvid::plex {

struct TimedReply {
    int status = 0;
    QString reason;
    QByteArray body;
};

// Sends one request through the caches' fetch and waits for its complete reply at most timeoutMs on the window's
// clock, holding at most maxBodyBytes of the body. Any HTTP status is returned; no reply in time, a body past the
// bound, a body cut short of its announced length, or no reply at all throws PlexTransportError. Redirects are not
// followed. GUI thread.
QCoro::Task<TimedReply> sendTimed(QNetworkAccessManager& network, const glaze::Clock& clock, QByteArray verb,
                                  QNetworkRequest request, QByteArray body, int timeoutMs, qint64 maxBodyBytes);

}  // namespace korvid::plex
