#include "app/epg/epg_messages.h"

#include "glaze/value_json.h"

namespace korvid::epg_messages {

glaze::Value streamedChannel(const QString& requestId, const QString& channelId, const EpgChan& channel,
                             const std::optional<QString>& providerName)
{
    return glaze::ValueMap{{kRequestId, requestId},
                           {kIsPartial, true},
                           {kStreamedChannel, true},
                           {kChannelId, channelId},
                           {kEpgChans, glaze::ValueMap{{channelId, glaze::valueFromJson(channel.toJson())}}},
                           {kReplyProviderName, textOrNull(providerName)}};
}

glaze::Value streamedProgramme(const QString& requestId, const QString& channelId, const EpgProg& programme,
                               const std::optional<QString>& providerName)
{
    return glaze::ValueMap{
        {kRequestId, requestId},
        {kIsPartial, true},
        {kStreamedProgram, true},
        {kChannelId, channelId},
        {kEpgProgs, glaze::ValueMap{{channelId, glaze::ValueList{glaze::valueFromJson(programme.toJson())}}}},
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

glaze::Value completion(const QString& requestId, const std::optional<QString>& providerName)
{
    return glaze::ValueMap{
        {kRequestId, requestId}, {kIsComplete, true}, {kChunkProviderName, textOrNull(providerName)}};
}

glaze::Value error(const std::optional<QString>& requestId, const QString& text)
{
    glaze::ValueMap message;
    if (requestId)
        message.insert(kRequestId, *requestId);
    message.insert(kError, text);
    return message;
}

}  // namespace korvid::epg_messages
