#pragma once

#include "glaze/value.h"

#include <QString>

namespace korvid::catalogue_protocol {

// The catalogue worker's name: one per window, started on the first request and reused.
inline const QString kWorkerName = QStringLiteral("categoryProcessing");

// Request keys (GUI thread to worker), in the order the request client writes them.
inline const QString kAppElapsedMicros = QStringLiteral("_appElapsedMicros");
inline const QString kRequestId = QStringLiteral("_requestId");
inline const QString kCategoriesOnly = QStringLiteral("_categoriesOnly");
inline const QString kCurrentTimestamp = QStringLiteral("currentTimestamp");
inline const QString kHdhomerunMap = QStringLiteral("_hdhomerunMap");
inline const QString kBackgroundProcessing = QStringLiteral("_backgroundProcessing");
inline const QString kPerformanceData = QStringLiteral("performanceData");

// Reply keys (worker to GUI thread).
inline const QString kChunkTransfer = QStringLiteral("_chunkTransfer");
inline const QString kChunkStart = QStringLiteral("_chunkStart");
inline const QString kTotalProviders = QStringLiteral("_totalProviders");
inline const QString kProcessingTimeMillis = QStringLiteral("_processingTimeMillis");
inline const QString kProviderChunk = QStringLiteral("_providerChunk");
inline const QString kProviderName = QStringLiteral("_providerName");
inline const QString kProviderIndex = QStringLiteral("_providerIndex");
inline const QString kData = QStringLiteral("_data");
inline const QString kError = QStringLiteral("_error");
inline const QString kChunkComplete = QStringLiteral("_chunkComplete");
inline const QString kTotalProvidersSent = QStringLiteral("_totalProvidersSent");
inline const QString kUpdateHdhomerunMap = QStringLiteral("_updateHdhomerunMap");
inline const QString kProviderStart = QStringLiteral("_providerStart");
inline const QString kProviderSubChunk = QStringLiteral("_providerSubChunk");
inline const QString kProviderEnd = QStringLiteral("_providerEnd");
inline const QString kDataType = QStringLiteral("_dataType");
inline const QString kIsStreaming = QStringLiteral("_isStreaming");
inline const QString kIsLastChunk = QStringLiteral("_isLastChunk");
// A streamed chunk that is the first of its kind in its part: it replaces the source's stored list of that kind.
inline const QString kReplacesStored = QStringLiteral("_replacesStored");
// A streamed part's first chunk: the receiver begins the part's run (what its merges know and what they replace).
inline const QString kStartsPart = QStringLiteral("_startsPart");
inline const QString kIsolateError = QStringLiteral("_isolateError");
// The one key of a source message's "_data" when the record itself was handed over (RecordHandover).
inline const QString kRecordTicket = QStringLiteral("_recordTicket");

// True for the seven request keys that can never name a source. Sources are named by users (forms, the web
// server): those places refuse such a name, since the worker would fetch the source and drop its record.
bool isReservedSourceName(const QString& name);

// Names beginning with "_" are internal: such a source is fetched but never sent back.
inline bool isInternalName(const QString& name)
{
    return name.startsWith(u'_');
}

// The request echo that ends every start, source and completion message: "_requestId" (left out when the
// request had none) and "_backgroundProcessing".
struct RequestEcho {
    glaze::Value requestId;  // null or text
    bool backgroundProcessing = false;

    static RequestEcho fromRequest(const glaze::ValueMap& request);
    void appendTo(glaze::ValueMap& message) const;
    bool operator==(const RequestEcho&) const = default;
};

// The reply to a message that is not a map.
glaze::Value invalidMessageReply(const glaze::Value& received);

// A value as text: a text as it is, anything else in its JSON form ("null" for null).
QString valueText(const glaze::Value& value);

// The type name of a received value, as the worker's log and error texts give it.
QString valueTypeName(const glaze::Value& value);

}  // namespace korvid::catalogue_protocol
