#pragma once

#include "glaze/lifetime.h"
#include "glaze/value.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace korvid {

class EpgRequestTable;
class EpgUpdateNotifier;
class Globals;
class UnifiedChunkCache;

// The window's end of the EPG worker (`_handleChunkedEpgData`): merges streamed guide channels and programmes into
// the catalogue (Globals::p epgChans / epgProgs), keeping per channel only the programmes of the in-memory window
// (now .. now + epgFutureHours, from now - epgPastHours for channels with catch-up); a request's programmes replace
// those of each channel it delivers and leave other channels' alone; announces the changes, reports
// progress and completes the pending request. For the pieces of text requests it writes the chunks the worker
// sends into the source's processed guide, through a write session per guide that is finished by the source's
// finalisation.
//
// GUI thread only. Replies apply strictly in the order sent. A worker sends far faster than one turn of the event
// loop should take, so merging runs in slices of at most kSliceUs: a reply that arrives while the slice lasts and
// nothing waits ahead of it is applied at once, later ones wait in order for the next turns. Replies that need the
// chunk cache hold back the ones behind them until their file work is done.
class EpgReceiver {
public:
    static constexpr qint64 kSliceUs = 8000;

    // Writes pieces' chunks through a chunk cache of its own.
    EpgReceiver(Globals& globals, EpgUpdateNotifier& notifier, EpgRequestTable& requests);
    EpgReceiver(Globals& globals, EpgUpdateNotifier& notifier, EpgRequestTable& requests, UnifiedChunkCache& chunks);
    ~EpgReceiver();
    EpgReceiver(const EpgReceiver&) = delete;
    EpgReceiver& operator=(const EpgReceiver&) = delete;

    void handleChunkedEpgData(glaze::Value message);
    // True while replies wait to be applied.
    bool busy() const { return _draining || !_inbox.empty(); }

    // True when the source's live channel with this guide channel id has catch-up (tv_archive 1). The index of
    // the source's channels is built on first use and not refreshed until it is dropped.
    bool shouldIncludePastForChannel(const QString& providerName, const QString& channelId);
    void forgetChannelIndex(const QString& providerName) { _channelArchive.remove(providerName); }
    void clearChannelIndex() { _channelArchive.clear(); }

private:
    // One open write session of a processed guide. While the guide has a finished version, the new one is written
    // beside it and replaces it only when finalised, so a failed or abandoned write keeps the previous guide.
    struct CacheSession {
        QString sessionId;
        QString writeKey;
        bool staged = false;
        int chunkIndex = 0;
        qint64 itemsWritten = 0;
    };

    bool sliceLeft();
    QCoro::Task<void> drain();
    // True for replies whose handling waits for the chunk cache.
    bool needsChunkCache(const glaze::Value& message) const;
    void apply(const glaze::Value& message);
    QCoro::Task<void> applyWithChunkCache(glaze::Value message);
    QCoro::Task<void> writeImmediateChunk(glaze::Value message);
    QCoro::Task<void> writeDocument(glaze::Value message);
    QCoro::Task<void> endCachedRequest(glaze::Value message, QString base);

    void handleProgress(const glaze::Value& message);
    void mergeStreamedChannel(const QString& channelId, const glaze::Value& message);
    void mergeStreamedProgrammes(const QString& channelId, const QString& providerName, const glaze::Value& message);
    void mergeInitialData(const glaze::Value& message);
    // The in-memory window (Unix seconds, from / to) of a guide channel now.
    std::pair<qint64, qint64> windowOf(const QString& providerName, const QString& channelId);
    void endRequest(const glaze::Value& message);
    // The processed-guide key a completion or error names, if any.
    static QString baseKeyOf(const glaze::Value& message);

    QCoro::Task<std::optional<CacheSession>> getOrCreateEpgCacheSession(QString base);
    QCoro::Task<bool> finalizeEpgCacheSession(QString base);
    QCoro::Task<void> abortEpgCacheSession(QString base);

    Globals& _globals;
    EpgUpdateNotifier& _notifier;
    EpgRequestTable& _requests;
    std::unique_ptr<UnifiedChunkCache> _ownChunks;
    UnifiedChunkCache& _chunks;
    QHash<QString, QHash<QString, bool>> _channelArchive;  // source -> guide channel id -> has catch-up

    // The guide channels each running request has delivered programmes for: its first one replaces the list.
    QHash<QString, QSet<QString>> _passChannels;
    QHash<QString, CacheSession> _sessions;  // processed-guide key -> its open session
    // Guides whose write failed: the rest of their chunks are skipped and their finish ends with this error.
    QHash<QString, QString> _failedGuides;
    QHash<QString, QString> _failedRequests;  // request id -> why its chunk was not written

    std::deque<glaze::Value> _inbox;
    bool _draining = false;
    qint64 _sliceStartUs = -1;  // when the current turn's merging began; -1 before it
    QObject _turns;             // context of the end-of-turn marks
    glaze::Lifetime _lifetime;
};

// The processed-guide key of a chunk key: everything before a final "_chunk" followed only by digits.
std::optional<QString> extractBaseKeyFromChunk(const QString& chunkKey);

}  // namespace korvid
