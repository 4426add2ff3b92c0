#include "app/epg/epg_receiver.h"

#include "app/epg/epg_messages.h"
#include "app/epg/epg_request_table.h"
#include "app/epg/epg_update_notifier.h"
#include "app/foundation/globals.h"

#include "glaze/clock.h"
#include "glaze/value_json.h"

#include <QSet>

#include <algorithm>

namespace korvid {

namespace msg = epg_messages;

namespace {

QString typeName(const glaze::Value& value)
{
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
    const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

QString identity(const EpgProg& programme)
{
    return QStringLiteral("%1_%2_%3").arg(programme.start).arg(programme.end).arg(programme.title);
}

}  // namespace

EpgReceiver::EpgReceiver(Globals& globals, EpgUpdateNotifier& notifier, EpgRequestTable& requests)
    : _globals(globals), _notifier(notifier), _requests(requests)
{
}

void EpgReceiver::handleChunkedEpgData(const glaze::Value& message)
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

    const QString requestId = message[msg::kRequestId].toString();
    if (message[msg::kIsComplete].toBool()) {
        qint64 programmes = 0;
        for (const auto& [id, list] : _globals.p.epgProgs)
            programmes += static_cast<qint64>(list.size());
        if (programmes > 0)
            _notifier.notifyEpgUpdate(QStringLiteral("all"));
        _requests.complete(requestId, glaze::ValueMap{{QStringLiteral("status"), QStringLiteral("complete")}});
    }
    if (message.map().contains(msg::kError)) {
        const QString error = message[msg::kError].toString();
        logger.logW(QStringLiteral("EPG Processing error: ") + error);
        _requests.fail(requestId, error);
    }
}

void EpgReceiver::handleProgress(const glaze::Value& message)
{
    const qint64 processed = integerOf(message[msg::kProcessedBytes]);
    const qint64 total = integerOf(message[msg::kTotalBytes]);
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
    std::vector<EpgProg>& list = _globals.p.epgProgs[channelId];
    QSet<QString> seen;
    for (const EpgProg& programme : list)
        seen.insert(identity(programme));
    bool added = false;
    for (EpgProg& programme : received) {
        const QString key = identity(programme);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        list.push_back(std::move(programme));
        added = true;
    }

    const qint64 now = _globals.clock().nowMs() / 1000;
    const bool keepsPast = !providerName.isEmpty() && shouldIncludePastForChannel(providerName, channelId);
    const qint64 cutoff = keepsPast ? now - _globals.epgPastHours * 3600 : now;
    const qint64 limit = now + _globals.epgFutureHours * 3600;
    const auto removed = std::erase_if(list, [&](const EpgProg& p) { return p.end < cutoff || p.start > limit; });
    const bool changed = added || removed > 0;
    if (list.empty())
        _globals.p.epgProgs.remove(channelId);
    else
        std::stable_sort(list.begin(), list.end(),
                         [](const EpgProg& a, const EpgProg& b) { return a.start < b.start; });
    if (changed)
        _notifier.queueStreamedEpgNotification(channelId);
}

bool EpgReceiver::shouldIncludePastForChannel(const QString& providerName, const QString& channelId)
{
    auto it = _channelArchive.find(providerName);
    if (it == _channelArchive.end()) {
        QHash<QString, bool> index;
        if (const auto* categories = _globals.p.chans.find(providerName))
            for (const auto& [categoryId, channels] : *categories)
                for (const XChannel& channel : channels)
                    if (!channel.epgChannelId.isEmpty())
                        index.insert(channel.epgChannelId, channel.tvArchive == 1);
        it = _channelArchive.insert(providerName, index);
    }
    return it->value(channelId, false);
}

}  // namespace korvid
