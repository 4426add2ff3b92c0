/*
 * Builds the values the EPG worker sends to the window, one function per kind of message. The
 * builders keep no state: each fills a map from its arguments alone. Guide records pass through
 * channelValue and programmeValue wherever they appear, so streamed items and whole tables share
 * one record form. Where a message names its source, the name goes under kReplyProviderName in
 * data, progress and cache messages, but under kChunkProviderName in completions, chunk writes and
 * acknowledgements.
 */
#include "app/epg/epg_messages.h"

#include "app/epg/epg_cache_key.h"

#include "glaze/value.h"

namespace korvid::epg_messages {

namespace {

// The records' stored forms (EpgChan::toJson, EpgProg::toJson) made straight as values: a guide sends one per shown
// programme, and going through a JSON tree converts every text to UTF-8 and back.
glaze::Value channelValue(const EpgChan& channel)
{
    return glaze::ValueMap{{QStringLiteral("n"), channel.name}, {QStringLiteral("i"), channel.icon}};
}

glaze::Value programmeValue(const EpgProg& programme)
{
    // EpgParser::createEpgProg fills only the title, description, start and end (the times in Unix
    // seconds), so a programme straight from it is sent with the record's default image and
    // original air date.
    return glaze::ValueMap{{QStringLiteral("t"), programme.title}, {QStringLiteral("d"), programme.description},
                           {QStringLiteral("i"), programme.image}, {QStringLiteral("s"), programme.start},
                           {QStringLiteral("e"), programme.end},   {QStringLiteral("o"), programme.originalAirDate}};
}

}  // namespace

// kIsPartial is also set by streamedProgramme and initialData, so it cannot tell the three apart;
// kStreamedChannel can. The table holds one entry under the channel's id, the same shape as in
// guideTables.
glaze::Value streamedChannel(const QString& requestId, const QString& channelId, const EpgChan& channel,
                             const std::optional<QString>& providerName)
{
    return glaze::ValueMap{{kRequestId, requestId},
                           {kIsPartial, true},
                           {kStreamedChannel, true},
                           {kChannelId, channelId},
                           {kEpgChans, glaze::ValueMap{{channelId, channelValue(channel)}}},
                           {kReplyProviderName, textOrNull(providerName)}};
}

glaze::Value streamedProgramme(const QString& requestId, const QString& channelId, const EpgProg& programme,
                               const std::optional<QString>& providerName)
{
    // The programme is wrapped in a list because kEpgProgs maps an id to a list, as in
    // guideTables: three programmes of one channel make three messages, each with a list of one.
    return glaze::ValueMap{{kRequestId, requestId},
                           {kIsPartial, true},
                           {kStreamedProgram, true},
                           {kChannelId, channelId},
                           {kEpgProgs, glaze::ValueMap{{channelId, glaze::ValueList{programmeValue(programme)}}}},
                           {kReplyProviderName, textOrNull(providerName)}};
}

glaze::Value progress(const QString& requestId, const QString& providerName, qint64 processedBytes, qint64 totalBytes)
{
    return glaze::ValueMap{{kRequestId, requestId},
                           {kEpgProgress, true},
                           {kReplyProviderName, providerName},
                           {kProcessedBytes, processedBytes},
                           {kTotalBytes, totalBytes}};
}

// With no provider name the key stays in the message with a null value instead of being left out.
glaze::Value completion(const QString& requestId, const std::optional<QString>& providerName)
{
    return glaze::ValueMap{
        {kRequestId, requestId}, {kIsComplete, true}, {kChunkProviderName, textOrNull(providerName)}};
}

// The two maps are walked independently: programmes whose id has no channel record are still sent,
// and a channel missing from the programme map gets no entry there. An empty guide gives two empty
// tables, not missing keys.
glaze::ValueMap guideTables(const OrderedMap<QString, EpgChan>& channels,
                            const OrderedMap<QString, std::vector<EpgProg>>& programmes)
{
    glaze::ValueMap chans;
    for (const auto& [id, channel] : channels)
        chans.insert(id, channelValue(channel));
    glaze::ValueMap progs;
    for (const auto& [id, list] : programmes) {
        glaze::ValueList items;
        items.reserve(list.size());
        for (const EpgProg& programme : list)
            items.push_back(programmeValue(programme));
        progs.insert(id, std::move(items));
    }
    return glaze::ValueMap{{kEpgChans, std::move(chans)}, {kEpgProgs, std::move(progs)}};
}

glaze::Value initialData(const QString& requestId, qint64 processingMs, const OrderedMap<QString, EpgChan>& channels,
                         const OrderedMap<QString, std::vector<EpgProg>>& programmes,
                         const std::optional<QString>& providerName)
{
    // Counts programmes, not map entries: two channels with lists of 3 and 5 give 8.
    qint64 programmeCount = 0;
    for (const auto& [id, list] : programmes)
        programmeCount += static_cast<qint64>(list.size());
    glaze::ValueMap message{{kRequestId, requestId}, {kIsPartial, true}, {kProcessingTime, processingMs}};
    glaze::ValueMap tables = guideTables(channels, programmes);
    // Moved out because the tables can be large and the temporary map is dropped on return;
    // nothing may read these two entries of it afterwards.
    message.insert(kEpgChans, std::move(tables[kEpgChans]));
    message.insert(kEpgProgs, std::move(tables[kEpgProgs]));
    message.insert(kChannelCount, static_cast<qint64>(channels.size()));
    message.insert(kReplyProviderName, textOrNull(providerName));
    message.insert(kProgramCount, programmeCount);
    return message;
}

glaze::Value cacheRequest(const QString& requestId, const QString& providerName, glaze::Value cacheData)
{
    return glaze::ValueMap{{kRequestId, requestId},
                           {kCacheRequest, true},
                           {kReplyProviderName, providerName},
                           {kCacheData, std::move(cacheData)}};
}

// The caller supplies the base cache key here, while documentCompletion and finalisation derive it
// from the provider name through getEpgCacheKey.
glaze::Value immediateChunkWrite(const QString& requestId, const QString& chunkKey, glaze::ValueMap chunkData,
                                 const QString& providerName, const QString& baseCacheKey)
{
    return glaze::ValueMap{{kRequestId, requestId},
                           {kImmediateChunkWrite, true},
                           {kChunkKey, chunkKey},
                           {kChunkData, std::move(chunkData)},
                           {kChunkProviderName, providerName},
                           {kBaseCacheKey, baseCacheKey}};
}

// kChunkProcessedAck marks the kind of message; kSentInitialData is its payload and may be true or
// false.
glaze::Value pieceAcknowledgement(const QString& requestId, bool sentInitialData,
                                  const std::optional<QString>& providerName)
{
    return glaze::ValueMap{{kRequestId, requestId},
                           {kChunkProcessedAck, true},
                           {kSentInitialData, sentInitialData},
                           {kChunkProviderName, textOrNull(providerName)}};
}

glaze::Value documentCompletion(const QString& requestId, qint64 processingMs,
                                const std::optional<QString>& providerName)
{
    glaze::ValueMap message{{kRequestId, requestId},
                            {kIsComplete, true},
                            {kChunkProviderName, textOrNull(providerName)},
                            {kProcessingTime, processingMs}};
    // The cache key is derived from the provider name, so without one kBaseCacheKey is absent,
    // while kChunkProviderName is present as null.
    if (providerName)
        message.insert(kBaseCacheKey, getEpgCacheKey(*providerName));
    return message;
}

// An empty result still ends the request: kIsComplete goes with the warning, and there is no error
// key.
glaze::Value noDataWarning(const QString& requestId, qint64 processingMs)
{
    return glaze::ValueMap{{kRequestId, requestId},
                           {kWarning, QStringLiteral("No EPG data could be extracted from the XML")},
                           {kIsComplete, true},
                           {kProcessingTime, processingMs}};
}

// Carries exactly one of kError and kStatus, chosen by failed. kIsComplete is true in both cases,
// so a receiver must look for kError to tell a failure from a success.
glaze::Value finalisation(const QString& requestId, const QString& providerName, const QString& statusOrError,
                          bool failed)
{
    return glaze::ValueMap{{kRequestId, requestId},
                           {kIsComplete, true},
                           {kChunkProviderName, providerName},
                           {kBaseCacheKey, getEpgCacheKey(providerName)},
                           {failed ? kError : kStatus, statusOrError}};
}

glaze::Value error(const std::optional<QString>& requestId, const QString& text)
{
    glaze::ValueMap message;
    // Without a request the key is left out, not set to null. Unlike a failed finalisation, this
    // message does not carry kIsComplete.
    if (requestId)
        message.insert(kRequestId, *requestId);
    message.insert(kError, text);
    return message;
}

}  // namespace korvid::epg_messages
