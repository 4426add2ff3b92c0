/*
 * Turns a worker request into an awaitable call. Both public process methods go through run(),
 * which builds the message, registers its id in the request table, sends it and suspends. Replies
 * reach the receiver through the worker's callback, and settling the table entry wakes run(),
 * which returns the reply or throws. The worker, receiver and waiting coroutines all depend on
 * this object, so the order in which members are declared and destroyed matters.
 */
#include "app/epg/epg_worker_client.h"

#include "app/epg/epg_cache_key.h"

#include "app/foundation/util/request_id.h"

#include "app/epg/epg_messages.h"
#include "app/foundation/globals.h"

#include "glaze/clock.h"
#include "glaze/worker.h"

#include <QCoroFuture>

#include <algorithm>

namespace korvid {

namespace msg = epg_messages;

// The receiver is given references to _requests and _chunks, so both must stay declared before it.
// _worker is declared after the receiver and so is destroyed before it, while its callback's
// target still exists.
EpgWorkerClient::EpgWorkerClient(Globals& globals, EpgUpdateNotifier& notifier, EpgProcessorOptions options)
    : _globals(globals),
      _options(std::move(options)),
      _chunks(globals.logger(), globals.clock()),
      _receiver(globals, notifier, _requests, _chunks)
{
}

EpgWorkerClient::~EpgWorkerClient()
{
    // Ends the lifetime before any member goes. Destroying _requests then fails the pending
    // requests, and their coroutines can tell from the watch that this object is gone.
    _lifetime.end();
}

glaze::Worker& EpgWorkerClient::worker()
{
    if (!_worker) {
        // The factory captures the clock pointer and a copy of the options instead of this, so it
        // does not depend on the client's members. The clock itself must outlive the worker.
        const glaze::Clock* clock = &_globals.clock();
        const EpgProcessorOptions options = _options;
        _worker = std::make_unique<glaze::Worker>(
            msg::kWorkerName, [clock, options] { return std::make_unique<ChunkedEpgProcessor>(*clock, options); });
        _worker->setReceiver([this](glaze::Value reply) { _receiver.handleChunkedEpgData(std::move(reply)); });
    }
    return *_worker;
}

QCoro::Task<glaze::Value> EpgWorkerClient::processEpgFromFilePath(QString path, std::optional<QString> providerName,
                                                                  bool shouldCache, QString guideAddress)
{
    co_return co_await run(msg::kXmlFilePath, std::move(path), false, std::move(providerName), shouldCache,
                           QStringLiteral("processEpgFromFilePath"), std::move(guideAddress));
}

QCoro::Task<glaze::Value> EpgWorkerClient::processEpgInChunks(QString xml, bool isChunk,
                                                              std::optional<QString> providerName, bool shouldCache)
{
    co_return co_await run(msg::kXml, std::move(xml), isChunk, std::move(providerName), shouldCache,
                           QStringLiteral("processEpgInChunks"));
}

// The strings are taken by value so that they live in the coroutine's frame across the suspension.
QCoro::Task<glaze::Value> EpgWorkerClient::run(QString inputKey, QString input, bool isChunk,
                                               std::optional<QString> providerName, bool shouldCache, QString operation,
                                               QString guideAddress)
{
    const QString requestId = makeRequestId(_globals.clock().nowMs());
    glaze::ValueMap request{{msg::kAppElapsedMicros, _globals.logger().elapsedMicros()},
                            {inputKey, std::move(input)},
                            {msg::kRequestId, requestId},
                            {msg::kIsChunk, isChunk}};
    glaze::ValueList secrets;
    for (const QString& secret : _globals.credentialMask().secrets())
        secrets.emplace_back(secret);
    request.insert(msg::kSecrets, std::move(secrets));
    // Without a source name the request carries no caching keys at all, so shouldCache and
    // guideAddress have no effect.
    if (providerName) {
        const int archiveDays = maxArchiveDaysForProvider(*providerName);
        request.insert(msg::kProviderName, *providerName);
        request.insert(msg::kShouldCache, shouldCache);
        request.insert(msg::kMaxArchiveDays, archiveDays);
        if (!guideAddress.isEmpty())
            request.insert(msg::kGuideSource, guideSourceTag(guideAddress));
        _globals.logger().logI(QStringLiteral("%1: Calculated maxArchiveDays=%2 for provider '%3'")
                                   .arg(operation)
                                   .arg(archiveDays)
                                   .arg(*providerName));
    }
    // Registered before sending, so that even an immediate reply finds its entry.
    QFuture<EpgRequestOutcome> done = _requests.add(requestId);
    worker().send(std::move(request));

    // Taken before suspending: afterwards this may be gone, and only the local watch can say so.
    // For the same reason no member is used after the co_await.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    const EpgRequestOutcome outcome = co_await done;
    if (lifetime.ended())
        throw EpgProcessingError("the window closed before the guide was read");
    if (!outcome.error.isEmpty())
        throw EpgProcessingError(outcome.error.toStdString());
    co_return outcome.reply;
}

int EpgWorkerClient::maxArchiveDaysForProvider(const QString& providerName) const
{
    // Channels with depths 3 and 7 and tvArchive 1, plus one of 10 without it, give 7. An unknown
    // source gives 0, and a negative depth cannot lower the result.
    qint64 days = 0;
    if (const auto* categories = _globals.p.chans.find(providerName))
        for (const auto& [categoryId, channels] : *categories)
            for (const XChannel& channel : channels)
                if (channel.tvArchive == 1)
                    days = std::max(days, channel.tvArchiveDuration);
    return static_cast<int>(days);
}

}  // namespace korvid
