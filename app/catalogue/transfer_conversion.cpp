/*
 * Turns catalogue records into value maps and sends a request's results through a worker port as a
 * start message, one message per source and a completion message. Records are consumed on the way,
 * either converted list by list or deposited whole in a hand-over. An error record takes its own
 * flat form, which errorFromValue reads back on the receiving side.
 */
#include "app/catalogue/transfer_conversion.h"

#include "app/catalogue/record_handover.h"
#include "app/foundation/log/logger.h"

#include "glaze/clock.h"
#include "glaze/value_json.h"
#include "glaze/worker.h"

namespace korvid {

namespace cp = catalogue_protocol;

namespace {

// Converts each item through its JSON form, category by category. The source lists are released
// along the way, so the full catalogue need not exist in both forms at once.
template <typename T>
glaze::Value listsValue(CategoryLists<T>&& lists)
{
    glaze::ValueMap out;
    out.reserve(static_cast<std::size_t>(lists.size()));
    for (auto& [id, items] : lists) {
        glaze::ValueList list;
        list.reserve(items.size());
        for (const T& item : items)
            list.push_back(glaze::valueFromJson(item.toJson()));
        // Swapping with a temporary gives the memory back here, whereas clear() would keep the
        // vector's capacity.
        std::vector<T>().swap(items);  // free each list once converted
        out.insert(id, std::move(list));
    }
    lists.clear();
    return out;
}

}  // namespace

glaze::Value categoriesToTransferable(CategoryTable&& table)
{
    glaze::ValueMap out;
    out.reserve(static_cast<std::size_t>(table.size()));
    for (auto& [id, category] : table)
        out.insert(id, glaze::valueFromJson(category.toJson()));
    table.clear();
    return out;
}

glaze::ValueMap errorValue(const AppError& error)
{
    glaze::ValueMap out{{QStringLiteral("error"), error.text}};
    if (error.kind) {
        out.insert(QStringLiteral("errorKind"), errorKindName(*error.kind));
        // The status is written for this kind alone, so a reader must not expect the key with
        // other kinds.
        if (*error.kind == ErrorKind::httpStatus)
            out.insert(QStringLiteral("httpStatus"), error.httpStatus);
    }
    return out;
}

AppError errorFromValue(const glaze::ValueMap& record)
{
    const glaze::Value& text = record.value(QStringLiteral("error"));
    // An absent or non-string text still yields an error with a readable message.
    AppError error{text.isString() ? text.string() : QStringLiteral("Unknown error from isolate"), std::nullopt, 0};
    error.kind = errorKindFromName(record.value(QStringLiteral("errorKind")).toString());
    error.httpStatus = static_cast<int>(record.value(QStringLiteral("httpStatus")).toInt());
    return error;
}

glaze::Value convertDataToTransferable(CatalogueRecord&& record)
{
    // An error takes precedence: lists held beside it are not converted.
    if (record.error)
        return errorValue(*record.error);
    glaze::ValueMap out;
    // A part that is present but empty still gets its key, with an empty map, which keeps it
    // distinct from an absent part.
    if (record.cats)
        out.insert(QStringLiteral("cats"), categoriesToTransferable(std::move(*record.cats)));
    if (record.chans)
        out.insert(QStringLiteral("chans"), listsValue(std::move(*record.chans)));
    if (record.vod) {
        VodRecord& vod = *record.vod;
        glaze::ValueMap vodOut;
        if (vod.cats)
            vodOut.insert(QStringLiteral("cats"), categoriesToTransferable(std::move(*vod.cats)));
        if (vod.streams)
            vodOut.insert(QStringLiteral("streams"), listsValue(std::move(*vod.streams)));
        if (vod.seriesCats)
            vodOut.insert(QStringLiteral("seriesCats"), categoriesToTransferable(std::move(*vod.seriesCats)));
        if (vod.seriesStreams)
            vodOut.insert(QStringLiteral("seriesStreams"), listsValue(std::move(*vod.seriesStreams)));
        out.insert(QStringLiteral("vod"), std::move(vodOut));
    }
    // Moving out of the parts leaves the optionals engaged, so the record is reset to hold
    // nothing.
    record = {};
    return out;
}

// A coroutine: results and echo are taken by value and live in its frame across the pauses, while
// port, logger, clock and hand-over are only referred to and must outlive it.
QCoro::Task<> sendResultInChunks(glaze::WorkerPort& port, const Logger& logger, const glaze::Clock& clock,
                                 CatalogueResults results, cp::RequestEcho echo, qint64 processingTimeMillis,
                                 int pauseMs, RecordHandover* handover)
{
    logger.logI(QStringLiteral("IsolateLogic: Starting chunked data transfer for %1 providers").arg(results.size()));
    qint64 total = 0;
    // Counted with the same name test as the sending loop, so the announced total matches the
    // messages that follow. Results named "_x", "a" and "b" give a total of 2, with indices 0 and
    // 1.
    for (const auto& entry : results)
        if (!cp::isInternalName(entry.first))
            ++total;

    glaze::ValueMap start{{cp::kChunkTransfer, true},
                          {cp::kChunkStart, true},
                          {cp::kTotalProviders, total},
                          {cp::kProcessingTimeMillis, processingTimeMillis}};
    echo.appendTo(start);
    port.send(std::move(start));

    qint64 index = 0;
    for (auto& [name, record] : results) {
        if (cp::isInternalName(name))
            continue;
        // The outcome is carried out of the try block, so the pause and the failure message lie
        // outside it and their own exceptions are not taken for conversion errors.
        bool sent = false;
        QString error;
        try {
            glaze::ValueMap message{{cp::kChunkTransfer, true},
                                    {cp::kProviderChunk, true},
                                    {cp::kProviderName, name},
                                    {cp::kProviderIndex, index}};
            // Inserted by move: an initialiser list would copy the whole catalogue.
            if (handover && !record.error)
                message.insert(cp::kData, glaze::ValueMap{{cp::kRecordTicket, handover->deposit(std::move(record))}});
            else
                message.insert(cp::kData, convertDataToTransferable(std::move(record)));
            echo.appendTo(message);
            port.send(std::move(message));
            sent = true;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (sent) {
            auto pause = clock.sleep(pauseMs);
            co_await std::move(pause);
        } else {
            // A failure costs only this source: its message carries kError in place of kData, and
            // the loop goes on without a pause.
            logger.logI(QStringLiteral("IsolateLogic: Error converting data for provider '%1': %2").arg(name, error));
            port.send(glaze::ValueMap{{cp::kChunkTransfer, true},
                                      {cp::kProviderChunk, true},
                                      {cp::kProviderName, name},
                                      {cp::kProviderIndex, index},
                                      {cp::kError, QStringLiteral("Data conversion error: ") + error}});
        }
        // Failed sources take an index too, so the count in the completion message equals the
        // total announced at the start.
        ++index;
    }

    glaze::ValueMap complete{{cp::kChunkTransfer, true}, {cp::kChunkComplete, true}, {cp::kTotalProvidersSent, index}};
    echo.appendTo(complete);
    port.send(std::move(complete));
    logger.logI(QStringLiteral("IsolateLogic: Completed chunked data transfer for %1 providers").arg(index));
}

}  // namespace korvid
