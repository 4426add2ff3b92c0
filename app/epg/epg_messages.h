#pragma once

#include "app/foundation/ordered_map.h"
#include "app/foundation/records/epg_records.h"

#include "glaze/value.h"

#include <QString>

#include <optional>
#include <vector>

// The messages between the window and its EPG worker "epgChunkedProcessing": the one definition of their keys.
// A reply's kind is the Boolean flag that is true; every reply repeats the request's "_requestId".
namespace korvid::epg_messages {

inline const QString kWorkerName = QStringLiteral("epgChunkedProcessing");

// Request keys.
inline const QString kAppElapsedMicros = QStringLiteral("_appElapsedMicros");
inline const QString kRequestId = QStringLiteral("_requestId");
inline const QString kXmlFilePath = QStringLiteral("xmlFilePath");
inline const QString kXml = QStringLiteral("xml");
inline const QString kIsChunk = QStringLiteral("_isChunk");
inline const QString kProviderName = QStringLiteral("providerName");
inline const QString kShouldCache = QStringLiteral("shouldCache");
inline const QString kMaxArchiveDays = QStringLiteral("_maxArchiveDaysForProvider");
// The tag of the guide address the file came from (guideSourceTag), recorded with the source's processed guide.
inline const QString kGuideSource = QStringLiteral("_guideSource");
// The window's registered secrets (user names, passwords, playlist addresses): the worker masks them in every
// line and error text it makes.
inline const QString kSecrets = QStringLiteral("_secrets");

// Reply keys.
inline const QString kEpgProgress = QStringLiteral("_epgProgress");
inline const QString kReplyProviderName = QStringLiteral("_providerName");
inline const QString kProcessedBytes = QStringLiteral("processedBytes");
inline const QString kTotalBytes = QStringLiteral("totalBytes");
inline const QString kIsPartial = QStringLiteral("_isPartial");
inline const QString kStreamedChannel = QStringLiteral("_streamedChannel");
inline const QString kStreamedProgram = QStringLiteral("_streamedProgram");
inline const QString kChannelId = QStringLiteral("_channelId");
inline const QString kEpgChans = QStringLiteral("epg_chans");
inline const QString kEpgProgs = QStringLiteral("epg_progs");
inline const QString kIsComplete = QStringLiteral("_isComplete");
inline const QString kChunkProviderName = QStringLiteral("_chunkProviderName");
inline const QString kBaseCacheKey = QStringLiteral("_baseCacheKey");
inline const QString kError = QStringLiteral("error");
inline const QString kImmediateChunkWrite = QStringLiteral("_immediateChunkWrite");
inline const QString kChunkKey = QStringLiteral("_chunkKey");
inline const QString kChunkData = QStringLiteral("_chunkData");
inline const QString kCacheRequest = QStringLiteral("_cacheRequest");
inline const QString kCacheData = QStringLiteral("cacheData");
inline const QString kIsChannelChunk = QStringLiteral("_isChannelChunk");
inline const QString kChunkProcessedAck = QStringLiteral("_chunkProcessedAck");
inline const QString kSentInitialData = QStringLiteral("_sentInitialData");
inline const QString kProcessingTime = QStringLiteral("_processingTime");
inline const QString kChannelCount = QStringLiteral("_channelCount");
inline const QString kProgramCount = QStringLiteral("_programCount");
inline const QString kWarning = QStringLiteral("warning");
inline const QString kStatus = QStringLiteral("status");

// A text, or null when none.
inline glaze::Value textOrNull(const std::optional<QString>& text)
{
    return text ? glaze::Value(*text) : glaze::Value();
}

glaze::Value streamedChannel(const QString& requestId, const QString& channelId, const EpgChan& channel,
                             const std::optional<QString>& providerName);
glaze::Value streamedProgramme(const QString& requestId, const QString& channelId, const EpgProg& programme,
                               const std::optional<QString>& providerName);
glaze::Value progress(const QString& requestId, const QString& providerName, qint64 processedBytes, qint64 totalBytes);
glaze::Value completion(const QString& requestId, const std::optional<QString>& providerName);
// The guide channels and programmes a text request kept, as {"epg_chans": {id: channel}, "epg_progs": {id: [...]}}.
glaze::ValueMap guideTables(const OrderedMap<QString, EpgChan>& channels,
                            const OrderedMap<QString, std::vector<EpgProg>>& programmes);
// Initial data of a text request: the kept tables with their counts, and the source they belong to.
glaze::Value initialData(const QString& requestId, qint64 processingMs, const OrderedMap<QString, EpgChan>& channels,
                         const OrderedMap<QString, std::vector<EpgProg>>& programmes,
                         const std::optional<QString>& providerName);
glaze::Value cacheRequest(const QString& requestId, const QString& providerName, glaze::Value cacheData);
glaze::Value immediateChunkWrite(const QString& requestId, const QString& chunkKey, glaze::ValueMap chunkData,
                                 const QString& providerName, const QString& baseCacheKey);
glaze::Value pieceAcknowledgement(const QString& requestId, bool sentInitialData,
                                  const std::optional<QString>& providerName);
// The completion of a whole-document text request.
glaze::Value documentCompletion(const QString& requestId, qint64 processingMs,
                                const std::optional<QString>& providerName);
glaze::Value noDataWarning(const QString& requestId, qint64 processingMs);
// statusOrError: the "status" text, or the "error" text when failed.
glaze::Value finalisation(const QString& requestId, const QString& providerName, const QString& statusOrError,
                          bool failed);
// requestId none: the failures that cannot name their request.
glaze::Value error(const std::optional<QString>& requestId, const QString& text);

}  // namespace korvid::epg_messages
