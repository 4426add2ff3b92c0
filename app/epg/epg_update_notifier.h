#pragma once

#include <QString>

namespace korvid {

// What the guide receiver announces; the window's EPG notifications (batching, throttling and the "onEpgUpdate"
// stream) implement it. GUI thread only.
class EpgUpdateNotifier {
public:
    virtual ~EpgUpdateNotifier() = default;
    // A guide channel id, or "all".
    virtual void notifyEpgUpdate(const QString& channelId) = 0;
    // A channel changed by a streamed message; folded with its neighbours before it is announced.
    virtual void queueStreamedEpgNotification(const QString& channelId) = 0;
    virtual void notifyEpgProgress(const QString& providerName, qint64 processedBytes, qint64 totalBytes,
                                   bool complete) = 0;
};

}  // namespace korvid
