#pragma once

#include "app/caches/download_ceiling.h"
#include "app/foundation/util/scoped_network.h"
#include "glaze/lifetime.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace korvid {

class Logger;

// What one guide fetch gives: the guide's local file, or none; and whether another attempt could end otherwise (not
// after a body past the ceiling, which would only come back as large).
struct GuideFetch {
    std::optional<QString> file;
    bool worthRetrying = true;
};

// Downloads guide files to disk as they arrive, one file per address under <temporary>/CCache/epg_downloads, so
// that memory does not grow with a guide's size. Every download asks the server, conditionally when an earlier copy
// has an entity tag or a modification date; the stored copy serves for a "not modified" answer and when the server
// cannot be reached, never in place of an answer. A guide past the ceiling stops its download and replaces nothing.
// GUI thread (its network manager belongs to it). A download still running when the object goes ends with
// WaitAbandoned.
class GuideDownload {
public:
    static constexpr int kIdleTimeoutMs = 30'000;

    explicit GuideDownload(const Logger& logger, qint64 ceiling = kDownloadCeilings.guide);
    ~GuideDownload();
    GuideDownload(const GuideDownload&) = delete;
    GuideDownload& operator=(const GuideDownload&) = delete;

    // The local file of the guide at address; none when neither a download nor a stored copy gives one. One
    // attempt; the address is never written to the log (it may carry an account's password).
    QCoro::Task<GuideFetch> fetch(QString address);
    // Removes the stored copy of the guide at address and its validators (a part still being written goes with
    // its download). Any thread.
    static void forget(const QString& address);

private:
    const Logger& _logger;
    qint64 _ceiling;
    ScopedNetwork _network;
    glaze::Lifetime _lifetime;
};

}  // namespace korvid
