#pragma once

#include "app/foundation/log/credential_mask.h"

#include "glaze/worker.h"

#include <QString>

#include <QCoroTask>

#include <deque>
#include <memory>
#include <optional>

namespace glaze {
class Clock;
}

namespace korvid {

class EpgStreamingCache;
class Logger;
class UnifiedChunkCache;

// What a worker's processor is made with.
struct EpgProcessorOptions {
    // The most text a gzip guide may inflate to.
    qint64 maxInflatedBytes = qint64{4} << 30;

    bool operator==(const EpgProcessorOptions&) const = default;
};

// The figures of the last file request (for measurements and logs).
struct EpgRunStats {
    qint64 channels = 0;
    qint64 programmes = 0;  // programmes read, whatever their window
    qint64 shownProgrammes = 0;
    qint64 guideBytes = 0;
    qint64 faultsRecovered = 0;
    qint64 repairs = 0;
    bool truncated = false;

    bool operator==(const EpgRunStats&) const = default;
};

// The body of the worker "epgChunkedProcessing" (ChunkedEpgProcessor): reads a guide file request by request and
// streams back the guide channels, the programmes of the shown window, progress per slice and one completion or
// error; with a source name it also writes the cached window into the chunk cache as the source's processed guide.
//
// Made, used and destroyed on the worker's thread. Requests run one at a time in arrival order: a request that
// arrives while one runs waits for it, so two runs never share the collecting state.
class ChunkedEpgProcessor : public glaze::WorkerBody {
public:
    ChunkedEpgProcessor(const glaze::Clock& clock, EpgProcessorOptions options = {});
    ~ChunkedEpgProcessor() override;

    void onMessage(glaze::Value message, glaze::WorkerPort& port) override;

    // Handles one message to its end, replying through port.
    QCoro::Task<void> handle(glaze::Value message, glaze::WorkerPort& port);

    const EpgRunStats& lastRun() const { return _lastRun; }

private:
    QCoro::Task<void> drain(glaze::WorkerPort& port);
    QCoro::Task<void> handleFileRequest(const glaze::Value& request, glaze::WorkerPort& port);
    // XMLTV text held by the caller: a whole document, or a piece of one whose chunks the window writes.
    void handleTextRequest(const glaze::Value& request, glaze::WorkerPort& port);
    // The end of a source's pieces: their chunk count is reported and starts again from 0.
    void finalizePieces(const glaze::Value& request, glaze::WorkerPort& port);
    // An error reply whose text shows no registered secret.
    [[nodiscard]] glaze::Value errorReply(const std::optional<QString>& requestId, const QString& text) const;

    const glaze::Clock& _clock;
    EpgProcessorOptions _options;
    // The secrets of the latest request, masked in every line and error text of this worker.
    CredentialMask _secrets;
    std::unique_ptr<Logger> _logger;
    std::unique_ptr<UnifiedChunkCache> _chunkCache;
    std::unique_ptr<EpgStreamingCache> _streamingCache;
    std::deque<glaze::Value> _queue;
    bool _draining = false;
    bool _logClockAligned = false;
    int _pieceChunkCounter = 0;  // chunks queued for the window by the current source's pieces
    EpgRunStats _lastRun;
};

}  // namespace korvid
