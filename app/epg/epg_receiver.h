#pragma once

#include "glaze/value.h"

#include <QHash>
#include <QString>

namespace korvid {

class EpgRequestTable;
class EpgUpdateNotifier;
class Globals;

// The window's end of the EPG worker (`_handleChunkedEpgData`): merges streamed guide channels and programmes into
// the catalogue (Globals::p epgChans / epgProgs), keeping per channel only the programmes of the in-memory window
// (now .. now + epgFutureHours, from now - epgPastHours for channels with catch-up); announces the changes, reports
// progress and completes the pending request. GUI thread only; every message is handled without suspending, so
// messages apply strictly in the order sent.
class EpgReceiver {
public:
    EpgReceiver(Globals& globals, EpgUpdateNotifier& notifier, EpgRequestTable& requests);

    void handleChunkedEpgData(const glaze::Value& message);

    // True when the source's live channel with this guide channel id has catch-up (tv_archive 1). The index of
    // the source's channels is built on first use and not refreshed until it is dropped.
    bool shouldIncludePastForChannel(const QString& providerName, const QString& channelId);
    void forgetChannelIndex(const QString& providerName) { _channelArchive.remove(providerName); }
    void clearChannelIndex() { _channelArchive.clear(); }

private:
    void handleProgress(const glaze::Value& message);
    void mergeStreamedChannel(const QString& channelId, const glaze::Value& message);
    void mergeStreamedProgrammes(const QString& channelId, const QString& providerName, const glaze::Value& message);

    Globals& _globals;
    EpgUpdateNotifier& _notifier;
    EpgRequestTable& _requests;
    QHash<QString, QHash<QString, bool>> _channelArchive;  // source -> guide channel id -> has catch-up
};

}  // namespace korvid
