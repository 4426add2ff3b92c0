#pragma once

#include "app/caches/unified_chunk_cache.h"
#include "app/epg/chunked_epg_processor.h"
#include "app/epg/epg_receiver.h"
#include "app/epg/epg_request_table.h"

#include "glaze/lifetime.h"
#include "glaze/value.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace glaze {
class Worker;
}

namespace korvid {

class EpgUpdateNotifier;
class Globals;

// The worker's error reply for a request ("Failed during file streaming parse: ...").
class EpgProcessingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The window's client of its EPG worker: starts "epgChunkedProcessing" on the first request and keeps it for the
// window's life, sends file requests and routes every reply to the window's EpgReceiver. GUI thread only.
class EpgWorkerClient {
public:
    EpgWorkerClient(Globals& globals, EpgUpdateNotifier& notifier, EpgProcessorOptions options = {});
    ~EpgWorkerClient();
    EpgWorkerClient(const EpgWorkerClient&) = delete;
    EpgWorkerClient& operator=(const EpgWorkerClient&) = delete;

    // Parses the guide file in the worker; the window's catalogue is filled as the reply stream arrives. With a
    // source name its processed guide is rewritten too (unless shouldCache is false). Completes with
    // {"status": "complete"} or throws EpgProcessingError with the worker's error text. The worker runs requests
    // one at a time in the order sent, so a second request waits for the first. guideAddress, where the file came
    // from, is recorded (as its tag) with the processed guide, whose freshness holds for that address only.
    QCoro::Task<glaze::Value> processEpgFromFilePath(QString path, std::optional<QString> providerName = {},
                                                     bool shouldCache = true, QString guideAddress = {});

    // Parses XMLTV text held in memory: a whole document, or (isChunk) a piece of one, whose channels and
    // programmes the window writes as the next chunk of the source's processed guide. Send a source's pieces one
    // after another, then an empty text with the source's name to finish its processed guide. Completes with
    // {"status": "complete"} for a document or a finish, {"status": "chunk_processed", "providerName": ...} for a
    // piece, or throws EpgProcessingError.
    QCoro::Task<glaze::Value> processEpgInChunks(QString xml, bool isChunk = false,
                                                 std::optional<QString> providerName = {}, bool shouldCache = true);

    // The largest catch-up depth (days) among the source's live channels with tv_archive 1; 0 when none.
    int maxArchiveDaysForProvider(const QString& providerName) const;

    EpgReceiver& receiver() { return _receiver; }

private:
    glaze::Worker& worker();
    // Sends a request with input under inputKey (the source's keys added when named) and waits for the receiver
    // to end it; operation names the request in the log.
    QCoro::Task<glaze::Value> run(QString inputKey, QString input, bool isChunk, std::optional<QString> providerName,
                                  bool shouldCache, QString operation, QString guideAddress = {});

    Globals& _globals;
    EpgProcessorOptions _options;
    EpgRequestTable _requests;
    UnifiedChunkCache _chunks;
    EpgReceiver _receiver;
    std::unique_ptr<glaze::Worker> _worker;
    glaze::Lifetime _lifetime;
};

}  // namespace korvid
