/*
 * Applies the guide worker's replies to the in-memory catalogue, the processed-guide store and the
 * table of pending requests. A reply enters through handleChunkedEpgData and goes straight to
 * apply or into _inbox, which a single drain coroutine empties from the front. Replies that touch
 * the store pass through applyWithChunkCache: writes open a session in _sessions, and the guide's
 * end finalises or aborts it. A failed write is remembered in _failedGuides and _failedRequests
 * until the guide's end or the chunk's acknowledgement reports it. The coroutines watch _lifetime,
 * because the receiver can be destroyed while they wait.
 */
#include "app/epg/epg_receiver.h"

#include "app/caches/unified_chunk_cache.h"
#include "app/epg/epg_cache_key.h"
#include "app/epg/epg_messages.h"
#include "app/epg/epg_request_table.h"
#include "app/epg/epg_streaming_cache.h"
#include "app/epg/epg_update_notifier.h"
#include "app/epg/programme_merge.h"
#include "app/foundation/globals.h"

#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/value_json.h"
#include "glaze/wait_abandoned.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace korvid {

namespace msg = epg_messages;

namespace {

QString typeName(const glaze::Value& value)
{
    // Indexed by the numeric value of type(), so the names must keep the order of that enumeration
    // and cover each of its values.
    static constexpr const char16_t* kNames[] = {u"Null",   u"bool",      u"int",  u"double",
                                                 u"String", u"Uint8List", u"List", u"Map"};
    return QString::fromUtf16(kNames[static_cast<int>(value.type())]);
}

// An integer sent as a number or as its text; 0 when neither.
qint64 integerOf(const glaze::Value& value)
{
    if (value.isNumber())
        return value.toInt();
    bool ok = false;
    // Text such as " 42 " gives 42; "4x", an empty text or a number beyond 64 bits fails to parse
    // and gives 0.
    const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

}  // namespace

// _ownChunks is declared before _chunks, so the cache exists when the reference is bound to it;
// the two declarations must keep that order.
EpgReceiver::EpgReceiver(Globals& globals, EpgUpdateNotifier& notifier, EpgRequestTable& requests)
    : _globals(globals),
      _notifier(notifier),
      _requests(requests),
      _ownChunks(std::make_unique<UnifiedChunkCache>(globals.logger(), globals.clock())),
      _chunks(*_ownChunks)
{
}

EpgReceiver::EpgReceiver(Globals& globals, EpgUpdateNotifier& notifier, EpgRequestTable& requests,
                         UnifiedChunkCache& chunks)
    : _globals(globals), _notifier(notifier), _requests(requests), _chunks(chunks)
{
}

EpgReceiver::~EpgReceiver()
{
    // Lets a coroutine that resumes after this point learn from its Watch that the members are
    // gone.
    _lifetime.end();
}

void EpgReceiver::handleChunkedEpgData(glaze::Value message)
{
    // The shortcut is open only when nothing is queued or draining, otherwise this reply would
    // overtake earlier ones. busy() is tested first because a waiting reply may still change the
    // sessions and failures needsChunkCache looks at; sliceLeft comes last because calling it
    // starts the slice.
    if (!busy() && !needsChunkCache(message) && sliceLeft()) {
        apply(message);
        return;
    }
    _inbox.push_back(std::move(message));
    if (!_draining)
        glaze::startGuarded(drain(), {});
}

// Tells whether this turn may merge more, and starts the slice on a turn's first call. That call
// compares now with itself and gets true, so at least one reply is let through however long it
// takes.
bool EpgReceiver::sliceLeft()
{
    const glaze::Clock& clock = _globals.clock();
    const qint64 now = clock.monotonicUs();
    if (_sliceStartUs < 0) {
        _sliceStartUs = now;
        clock.singleShot(0, &_turns, [this] { _sliceStartUs = -1; });
    }
    // With a slice begun at 1000000 µs, a call at 1007999 gets true and one at 1008000 gets false.
    // The check falls between replies, so one large reply can run past the limit.
    return now - _sliceStartUs < kSliceUs;
}

QCoro::Task<void> EpgReceiver::drain()
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    _draining = true;
    try {
        while (!_inbox.empty()) {
            if (!sliceLeft()) {
                co_await _globals.clock().sleep(0);
                if (lifetime.ended())
                    co_return;
                _sliceStartUs = -1;  // a new turn of the event loop
                continue;
            }
            // Taken out of the queue before it is handled, since new replies can be appended to
            // _inbox while the handler waits.
            glaze::Value message = std::move(_inbox.front());
            _inbox.pop_front();
            // Decided when the reply reaches the front, not when it arrived: a chunk ahead of it
            // may have opened the session or recorded the failure that makes its completion need
            // the cache.
            if (needsChunkCache(message)) {
                co_await applyWithChunkCache(std::move(message));
                if (lifetime.ended())
                    co_return;
            } else {
                apply(message);
            }
        }
    } catch (const glaze::WaitAbandoned&) {
        co_return;  // the window is closing; what waits goes with it
    }
    _draining = false;
}

bool EpgReceiver::needsChunkCache(const glaze::Value& message) const
{
    if (!message.isMap())
        return false;
    if (message[msg::kImmediateChunkWrite].toBool() || message[msg::kCacheRequest].toBool())
        return true;
    if (!message[msg::kIsComplete].toBool() && !message.map().contains(msg::kError))
        return false;
    // A completion or error needs the cache only if its guide has a session to close or a failure
    // to report; otherwise it is applied directly.
    const QString base = baseKeyOf(message);
    return !base.isEmpty() && (_sessions.contains(base) || _failedGuides.contains(base));
}

// Routes one reply by its flags, and the first match decides: progress, then streamed items, then
// the rest. Streamed items return without ending a request, while a partial reply falls through to
// endRequest, so it can carry data and the completion together.
void EpgReceiver::apply(const glaze::Value& message)
{
    const Logger& logger = _globals.logger();
    if (!message.isMap()) {
        logger.logW(QStringLiteral("Invalid EPG message format: ") + typeName(message));
        return;
    }
    if (message[msg::kEpgProgress].toBool()) {
        handleProgress(message);
        return;
    }
    const bool streamedChannel = message[msg::kStreamedChannel].toBool();
    if (streamedChannel || message[msg::kStreamedProgram].toBool()) {
        const QString channelId = message[msg::kChannelId].toString();
        if (channelId.isEmpty()) {
            logger.logW(QStringLiteral("_handleChunkedEpgData: Streamed message missing channelId"));
            return;
        }
        try {
            if (streamedChannel)
                mergeStreamedChannel(channelId, message);
            else
                mergeStreamedProgrammes(channelId, message[msg::kReplyProviderName].toString(), message);
        } catch (const std::exception& e) {
            logger.logW(QStringLiteral("_handleChunkedEpgData: Error processing streamed item for channel %1: %2")
                            .arg(channelId, QString::fromUtf8(e.what())));
        }
        return;
    }
    if (message[msg::kIsPartial].toBool())
        mergeInitialData(message);
    endRequest(message);
}

// Settles the pending request a reply belongs to, testing for an error, then completion, then a
// chunk acknowledgement. A reply with none of these leaves the request pending.
void EpgReceiver::endRequest(const glaze::Value& message)
{
    const QString requestId = message[msg::kRequestId].toString();
    if (message.map().contains(msg::kError) || message[msg::kIsComplete].toBool())
        _passChannels.remove(requestId);
    // A reply with an error is a failure even when it also marks the end (a failed finalisation).
    if (message.map().contains(msg::kError)) {
        const QString error = message[msg::kError].toString();
        _globals.logger().logW(QStringLiteral("EPG Processing error: ") + error);
        _requests.fail(requestId, error);
        return;
    }
    if (message[msg::kIsComplete].toBool()) {
        // Counts the programmes of the whole catalogue, not those of this request, so "all" is
        // announced whenever any guide is in memory.
        qint64 programmes = 0;
        for (const auto& [id, list] : _globals.p.epgProgs)
            programmes += static_cast<qint64>(list.size());
        if (programmes > 0)
            _notifier.notifyEpgUpdate(QStringLiteral("all"));
        _requests.complete(requestId, glaze::ValueMap{{QStringLiteral("status"), QStringLiteral("complete")}});
        return;
    }
    if (message[msg::kChunkProcessedAck].toBool()) {
        // A write failure that writeImmediateChunk recorded for this request turns the
        // acknowledgement into an error. The entry is removed as it is used.
        if (const auto failed = _failedRequests.find(requestId); failed != _failedRequests.end()) {
            const QString error = failed.value();
            _failedRequests.erase(failed);
            _requests.fail(requestId, error);
            return;
        }
        _requests.complete(requestId,
                           glaze::ValueMap{{QStringLiteral("status"), QStringLiteral("chunk_processed")},
                                           {QStringLiteral("providerName"), message[msg::kChunkProviderName]}});
    }
}

QString EpgReceiver::baseKeyOf(const glaze::Value& message)
{
    const QString base = message[msg::kBaseCacheKey].toString();
    if (!base.isEmpty())
        return base;
    const QString source = message[msg::kChunkProviderName].toString();
    return source.isEmpty() ? QString() : getEpgCacheKey(source);
}

// Replaces each channel's list as a whole, so two partial replies for one channel do not add up as
// streamed ones can. A list that fails to convert is logged and the channel keeps its old
// programmes; a channel entry that fails ends the merge, and what was stored before it stays.
void EpgReceiver::mergeInitialData(const glaze::Value& message)
{
    const Logger& logger = _globals.logger();
    const QString source = message[msg::kReplyProviderName].toString();
    std::vector<QString> changed;
    try {
        if (const glaze::Value& channels = message[msg::kEpgChans]; channels.isMap())
            for (const auto& [id, channel] : channels.map())
                if (channel.isMap())
                    _globals.p.epgChans.insertOrAssign(id, EpgChan::fromJson(glaze::valueToJson(channel)));
        if (const glaze::Value& programmes = message[msg::kEpgProgs]; programmes.isMap())
            for (const auto& [id, list] : programmes.map()) {
                if (!list.isList()) {
                    logger.logW(QStringLiteral("_handleChunkedEpgData: Expected List for programsJsonList under "
                                               "channelId '%1', but got %2")
                                    .arg(id, typeName(list)));
                    continue;
                }
                try {
                    std::vector<EpgProg> converted;
                    for (const glaze::Value& item : list.list())
                        converted.push_back(EpgProg::fromJson(glaze::valueToJson(item)));
                    // Like every writer of the in-memory guide, this one keeps only its window.
                    const std::pair<qint64, qint64> window = windowOf(source, id);
                    const qint64 from = window.first;
                    const qint64 to = window.second;
                    // Both edges are inclusive: with a window of 1000 to 2000, a programme ending
                    // at 1000 or starting at 2000 stays, while one ending at 999 or starting at
                    // 2001 goes.
                    std::erase_if(converted, [from, to](const EpgProg& p) { return p.end < from || p.start > to; });
                    if (converted.empty())
                        _globals.p.epgProgs.remove(id);
                    else
                        _globals.p.epgProgs.insertOrAssign(id, std::move(converted));
                    changed.push_back(id);
                } catch (const std::exception& e) {
                    logger.logW(QStringLiteral("_handleChunkedEpgData: Error deserializing programs for channel %1: %2")
                                    .arg(id, QString::fromUtf8(e.what())));
                }
            }
    } catch (const std::exception& e) {
        logger.logW(QStringLiteral("_handleChunkedEpgData: Error processing initial EPG data: ") +
                    QString::fromUtf8(e.what()));
    }
    for (const QString& id : changed)
        _notifier.notifyEpgUpdate(id);
}

QCoro::Task<void> EpgReceiver::applyWithChunkCache(glaze::Value message)
{
    if (message[msg::kImmediateChunkWrite].toBool()) {
        co_await writeImmediateChunk(std::move(message));
    } else if (message[msg::kCacheRequest].toBool()) {
        co_await writeDocument(std::move(message));
    } else {
        // Taken before the call because the order in which arguments are evaluated is not fixed:
        // computed inside it, the key could be read from a message already moved away.
        const QString base = baseKeyOf(message);
        co_await endCachedRequest(std::move(message), base);
    }
}

// Adds one chunk to the guide's session, opening it for the first chunk. It does not settle the
// request itself: a failed write is left in _failedRequests for the acknowledgement and in
// _failedGuides for the guide's end.
QCoro::Task<void> EpgReceiver::writeImmediateChunk(glaze::Value message)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const Logger& logger = _globals.logger();
    const QString chunkKey = message[msg::kChunkKey].toString();
    const glaze::Value& data = message[msg::kChunkData];
    if (chunkKey.isEmpty() || !data.isMap()) {
        logger.logW(
            QStringLiteral("❌ Main Thread: Invalid immediate chunk write request - missing chunkKey or "
                           "chunkData"));
        co_return;
    }
    QString base = message[msg::kBaseCacheKey].toString();
    if (base.isEmpty())
        base = extractBaseKeyFromChunk(chunkKey).value_or(QString());
    if (base.isEmpty()) {
        logger.logW(QStringLiteral("❌ UnifiedChunkCache: Unable to determine base key for chunk '%1'").arg(chunkKey));
        co_return;
    }
    const QString requestId = message[msg::kRequestId].toString();
    // One lost chunk makes the guide incomplete, so the remaining chunks are not written, but each
    // of their requests is still marked to fail with the first error.
    if (const auto failed = _failedGuides.constFind(base); failed != _failedGuides.cend()) {
        logger.logW(QStringLiteral("⚠️ UnifiedChunkCache: Skipping chunk for %1: an earlier chunk was not written")
                        .arg(base));
        _failedRequests.insert(requestId, failed.value());
        co_return;
    }
    const std::optional<CacheSession> session = co_await getOrCreateEpgCacheSession(base);
    if (lifetime.ended())
        co_return;
    if (!session) {
        logger.logW(QStringLiteral("❌ UnifiedChunkCache: Skipping chunk write because session creation failed for ") +
                    base);
        const QString error = QStringLiteral("Could not start writing the processed guide ") + base;
        _failedGuides.insert(base, error);
        _failedRequests.insert(requestId, error);
        co_return;
    }
    const nlohmann::ordered_json chunk = glaze::valueToJson(data);
    const qint64 items = countItemsInEpgChunk(chunk);
    const int number = session->chunkIndex;
    bool written = false;
    QString problem;
    try {
        written = co_await _chunks.writeIncrementalChunk(session->writeKey, chunk, number, items, session->sessionId);
    } catch (...) {
        // Only the text is kept, because co_await is not allowed inside a catch block and the
        // abort below has to wait.
        problem = glaze::describeException(std::current_exception());
    }
    if (lifetime.ended())
        co_return;
    if (written) {
        // session is a copy, so the counters are advanced in the map. They move only after a
        // successful write, which leaves no gap in the chunk numbers.
        CacheSession& open = _sessions[base];
        ++open.chunkIndex;
        open.itemsWritten += items;
        logger.logI(QStringLiteral("✅ UnifiedChunkCache: Wrote %1 chunk %2 (%3 channels, %4 programs, items=%5)")
                        .arg(base)
                        .arg(number)
                        .arg(data[msg::kEpgChans].isMap() ? data[msg::kEpgChans].map().size() : 0)
                        .arg(items - (data[msg::kEpgChans].isMap() ? data[msg::kEpgChans].map().size() : 0))
                        .arg(items));
        co_return;
    }
    logger.logW(problem.isEmpty()
                    ? QStringLiteral("❌ UnifiedChunkCache: Failed to write chunk %1 for %2").arg(number).arg(base)
                    : QStringLiteral("❌ UnifiedChunkCache: Exception writing chunk for %1: %2").arg(base, problem));
    // The guide stays as it was: its later chunks are skipped and its finish reports this failure.
    const QString error = QStringLiteral("Failed to write chunk %1 for %2").arg(number).arg(base);
    // Recorded so that the next chunk is skipped. With the session aborted and no entry here, it
    // would open a new session and the guide would be finished without its beginning.
    _failedGuides.insert(base, error);
    _failedRequests.insert(requestId, error);
    co_await abortEpgCacheSession(base);
}

QCoro::Task<void> EpgReceiver::writeDocument(glaze::Value message)
{
    // A whole document's guide becomes the source's processed guide in one chunk, through a session like the
    // pieces', so the previous guide stays until the new one is finished.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const QString source = message[msg::kReplyProviderName].toString();
    const glaze::Value& data = message[msg::kCacheData];
    if (source.isEmpty() || !data.isMap())
        co_return;
    const QString base = getEpgCacheKey(source);
    glaze::ValueMap tables{{msg::kEpgChans, data[msg::kEpgChans]}, {msg::kEpgProgs, data[msg::kEpgProgs]}};
    // Shaped like a piece's write so that writeImmediateChunk also keeps the failure records. As
    // the base key is given, the chunk key only has to be non-empty.
    glaze::ValueMap write{{msg::kRequestId, message[msg::kRequestId]},
                          {msg::kImmediateChunkWrite, true},
                          {msg::kChunkKey, base + QStringLiteral("_chunk0")},
                          {msg::kChunkData, std::move(tables)},
                          {msg::kBaseCacheKey, base}};
    co_await writeImmediateChunk(std::move(write));
    // The document's completion follows and finalises the session (or reports the failed write).
}

// Closes the stored guide before the request is settled, so a request reported complete has its
// guide in place. An earlier failed write or an error in the reply aborts the session; otherwise
// it is finalised.
QCoro::Task<void> EpgReceiver::endCachedRequest(glaze::Value message, QString base)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const QString requestId = message[msg::kRequestId].toString();
    _failedRequests.remove(requestId);
    if (const auto failed = _failedGuides.find(base); failed != _failedGuides.end()) {
        const QString error = failed.value();
        // Removing the entry lets the next pass over this guide open a session again. A failed
        // write has already aborted its session, and the abort below then finds nothing to do.
        _failedGuides.erase(failed);
        co_await abortEpgCacheSession(base);
        if (lifetime.ended())
            co_return;
        glaze::ValueMap failure{
            {msg::kRequestId, requestId},
            {msg::kError, message.map().contains(msg::kError) ? message[msg::kError] : glaze::Value(error)}};
        endRequest(failure);
        co_return;
    }
    if (message.map().contains(msg::kError)) {
        co_await abortEpgCacheSession(base);
        if (!lifetime.ended())
            endRequest(message);
        co_return;
    }
    const bool finalized = co_await finalizeEpgCacheSession(base);
    if (lifetime.ended())
        co_return;
    if (!finalized) {
        endRequest(glaze::ValueMap{{msg::kRequestId, requestId},
                                   {msg::kError, QStringLiteral("Failed to finalize the processed guide ") + base}});
        co_return;
    }
    endRequest(message);
}

// Returns a copy of the guide's open session, or starts one. nullopt means that it could not be
// started or that the receiver ended during a wait, so callers must check the lifetime first.
QCoro::Task<std::optional<EpgReceiver::CacheSession>> EpgReceiver::getOrCreateEpgCacheSession(QString base)
{
    if (const auto open = _sessions.constFind(base); open != _sessions.cend())
        co_return open.value();
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const Logger& logger = _globals.logger();
    try {
        const auto existing = co_await _chunks.getMetadata(base);
        if (lifetime.ended())
            co_return std::nullopt;
        CacheSession session;
        // A finished guide is left alone and the new one goes to a key of its own: for base X that
        // is X_incoming. If the stored guide is missing or incomplete there is nothing to keep,
        // and X is written directly.
        session.staged = existing && existing->isComplete();
        session.writeKey = session.staged ? base + QStringLiteral("_incoming") : base;
        const std::optional<QString> id = co_await _chunks.beginIncrementalWrite(session.writeKey, DataType::epg);
        if (lifetime.ended())
            co_return std::nullopt;
        if (!id) {
            logger.logW(QStringLiteral("❌ UnifiedChunkCache: Failed to start session for %1 (main isolate)").arg(base));
            co_return std::nullopt;
        }
        session.sessionId = *id;
        _sessions.insert(base, session);
        logger.logI(QStringLiteral("🔄 UnifiedChunkCache: Started main-isolate session %1 for %2").arg(*id, base));
        co_return session;
    } catch (...) {
        if (!lifetime.ended())
            logger.logW(QStringLiteral("❌ UnifiedChunkCache: Error starting session for %1: %2")
                            .arg(base, glaze::describeException(std::current_exception())));
        co_return std::nullopt;
    }
}

QCoro::Task<bool> EpgReceiver::finalizeEpgCacheSession(QString base)
{
    const auto open = _sessions.constFind(base);
    if (open == _sessions.cend())
        co_return true;
    // Copied before the erase, which invalidates the iterator. Removing the session ahead of the
    // first wait means a failed finalisation leaves no stale entry, and a later chunk starts anew.
    const CacheSession session = open.value();
    _sessions.erase(open);
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    try {
        bool done = co_await _chunks.finalizeIncrementalWrite(session.writeKey, session.sessionId);
        // The staged guide takes the old one's place only after its own write is finalised; if
        // that fails, the replacement is not attempted.
        if (done && session.staged)
            done = co_await _chunks.replaceChunkedData(base, session.writeKey);
        if (lifetime.ended())
            co_return false;
        const Logger& logger = _globals.logger();
        if (done)
            logger.logI(QStringLiteral("✅ UnifiedChunkCache: Finalized %1 (%2 chunks, %3 items)")
                            .arg(base)
                            .arg(session.chunkIndex)
                            .arg(session.itemsWritten));
        else
            logger.logW(
                QStringLiteral("❌ UnifiedChunkCache: Failed to finalize %1 (session %2)").arg(base, session.sessionId));
        co_return done;
    } catch (...) {
        if (!lifetime.ended())
            _globals.logger().logW(
                QStringLiteral("❌ UnifiedChunkCache: Error finalizing %1 (session %2): %3")
                    .arg(base, session.sessionId, glaze::describeException(std::current_exception())));
        co_return false;
    }
}

// Drops the guide's session, or does nothing if there is none, so callers need not check. Errors
// are logged and not passed on, because the callers are already reporting a failure.
QCoro::Task<void> EpgReceiver::abortEpgCacheSession(QString base)
{
    const auto open = _sessions.constFind(base);
    if (open == _sessions.cend())
        co_return;
    const CacheSession session = open.value();
    _sessions.erase(open);
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    try {
        co_await _chunks.abortIncrementalWrite(session.writeKey, session.sessionId);
        if (!lifetime.ended())
            _globals.logger().logW(
                QStringLiteral("⚠️ UnifiedChunkCache: Aborted session %1 for %2").arg(session.sessionId, base));
    } catch (...) {
        if (!lifetime.ended())
            _globals.logger().logW(
                QStringLiteral("❌ UnifiedChunkCache: Error aborting session %1 for %2: %3")
                    .arg(session.sessionId, base, glaze::describeException(std::current_exception())));
    }
}

void EpgReceiver::handleProgress(const glaze::Value& message)
{
    const qint64 processed = integerOf(message[msg::kProcessedBytes]);
    const qint64 total = integerOf(message[msg::kTotalBytes]);
    // The end is reported only with a known total: 500 of 500 is complete, while 500 of 0 is not.
    _notifier.notifyEpgProgress(message[msg::kReplyProviderName].toString(), processed, total,
                                processed >= total && total >= 1);
}

void EpgReceiver::mergeStreamedChannel(const QString& channelId, const glaze::Value& message)
{
    const glaze::Value& channel = message[msg::kEpgChans][channelId];
    if (!channel.isMap())
        return;
    _globals.p.epgChans.insertOrAssign(channelId, EpgChan::fromJson(glaze::valueToJson(channel)));
    _notifier.queueStreamedEpgNotification(channelId);
}

void EpgReceiver::mergeStreamedProgrammes(const QString& channelId, const QString& providerName,
                                          const glaze::Value& message)
{
    const glaze::Value& incoming = message[msg::kEpgProgs][channelId];
    if (!incoming.isList())
        return;
    // Read every item before touching the catalogue: a malformed one throws and must leave no trace.
    std::vector<EpgProg> received;
    for (const glaze::Value& item : incoming.list())
        if (item.isMap())
            received.push_back(EpgProg::fromJson(glaze::valueToJson(item)));
    // A channel without a list gets one only when something stays in it.
    std::vector<EpgProg>* existing = _globals.p.epgProgs.find(channelId);
    std::vector<EpgProg> fresh;
    // list is the catalogue's own vector when the channel has one, so the edits below act in
    // place; only a fresh list has to be stored at the end.
    std::vector<EpgProg>& list = existing ? *existing : fresh;
    // A guide pass replaces what a channel held: its first programme for the channel clears the list, so that a
    // programme retitled or moved since the last pass does not stay beside the new one. Later ones add to it.
    bool replaced = false;
    // With lists held for A and B, a request's first reply for A clears A's old programmes, its
    // second adds to the new ones, and B stays. An empty incoming list counts as a first delivery
    // too and so empties the channel.
    if (QSet<QString>& delivered = _passChannels[message[msg::kRequestId].toString()]; !delivered.contains(channelId)) {
        delivered.insert(channelId);
        replaced = !list.empty();
        list.clear();
    }
    const bool added = addNewProgrammes(list, std::move(received));

    const std::pair<qint64, qint64> window = windowOf(providerName, channelId);
    const qint64 from = window.first;
    const qint64 to = window.second;
    // The cut covers the whole list, so programmes merged earlier that have left the window go
    // too, and their removal alone counts as a change.
    const auto removed = std::erase_if(list, [from, to](const EpgProg& p) { return p.end < from || p.start > to; });
    const bool changed = added || replaced || removed > 0;
    if (list.empty()) {
        if (existing)
            _globals.p.epgProgs.remove(channelId);
    } else if (!existing) {
        _globals.p.epgProgs.insertOrAssign(channelId, std::move(fresh));
    }
    if (changed)
        _notifier.queueStreamedEpgNotification(channelId);
}

std::pair<qint64, qint64> EpgReceiver::windowOf(const QString& providerName, const QString& channelId)
{
    // The clock gives milliseconds and programmes use seconds. With nowMs 1700000000000, 2 past
    // hours and 24 future hours, a channel with catch-up gets 1699992800 to 1700086400, and one
    // without starts at 1700000000.
    const qint64 now = _globals.clock().nowMs() / 1000;
    const bool keepsPast = !providerName.isEmpty() && shouldIncludePastForChannel(providerName, channelId);
    return {keepsPast ? now - _globals.epgPastHours * 3600 : now, now + _globals.epgFutureHours * 3600};
}

bool EpgReceiver::shouldIncludePastForChannel(const QString& providerName, const QString& channelId)
{
    auto it = _channelArchive.find(providerName);
    if (it == _channelArchive.end()) {
        const auto* categories = _globals.p.chans.find(providerName);
        // A guide can arrive before the source's channels: which of them keep an archive is not known yet, so the
        // past stays (retention trims it later) and the index waits for the channels.
        if (!categories || categories->empty())
            return true;
        // Only the channels with catch-up are kept (a missing id reads as none): an index of every channel of a
        // list of hundreds of thousands held the GUI thread for a fifth of a second. The last channel of a guide id
        // decides, so one without catch-up takes the id out again.
        QHash<QString, bool> index;
        // Two channels sharing guide id g, the first with tvArchive 1 and the second with 0, put g
        // in and take it out, so the answer is false; in the opposite order g stays and the answer
        // is true.
        for (const auto& [categoryId, channels] : *categories)
            for (const XChannel& channel : channels) {
                if (channel.epgChannelId.isEmpty())
                    continue;
                if (channel.tvArchive == 1)
                    index.insert(channel.epgChannelId, true);
                else if (!index.isEmpty())
                    index.remove(channel.epgChannelId);
            }
        // Stored even when empty, so a source without catch-up channels is not scanned again on
        // the next lookup.
        it = _channelArchive.insert(providerName, index);
    }
    return it->value(channelId, false);
}

}  // namespace korvid

namespace korvid {

std::optional<QString> extractBaseKeyFromChunk(const QString& chunkKey)
{
    // The greedy group strips the last suffix only: a_chunk1_chunk2 gives a_chunk1, while a_chunk
    // and a_chunk2x give nothing. The bare text _chunk3 matches with an empty key, which
    // writeImmediateChunk rejects.
    static const QRegularExpression pattern(QStringLiteral("^(.*)_chunk\\d+$"));
    const QRegularExpressionMatch match = pattern.match(chunkKey);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

}  // namespace korvid
