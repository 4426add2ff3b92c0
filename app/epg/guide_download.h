#pragma once

#include <QNetworkAccessManager>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace korvid {

class Logger;

// Downloads guide files to disk as they arrive, one file per address under <temporary>/CCache/epg_downloads, so
// that memory does not grow with a guide's size. Every download asks the server, conditionally when an earlier copy
// has an entity tag or a modification date; the stored copy serves for a "not modified" answer and when the server
// cannot be reached, never in place of an answer. GUI thread (its network manager belongs to it).
class GuideDownload {
public:
    static constexpr int kIdleTimeoutMs = 30'000;
    // The most of a guide the network layer holds for the file at once.
    static constexpr qint64 kReadBufferBytes = qint64{1} << 20;

    explicit GuideDownload(const Logger& logger);

    // The local file of the guide at address; none when neither a download nor a stored copy gives one. One
    // attempt; the address is never written to the log (it may carry an account's password).
    QCoro::Task<std::optional<QString>> fetch(QString address);

private:
    const Logger& _logger;
    QNetworkAccessManager _network;
};

}  // namespace korvid
