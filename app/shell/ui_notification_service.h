#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace korvid {
class CatalogueUpdates;
template <typename T>
class BroadcastStream;
}  // namespace korvid

namespace korvid::shell {

// Forwards the window's catalogue and guide announcements to the main screen's one registered handler as
// (kind, identifier) pairs: ("channel", source), ("vod", source), ("epg", channel id or "all") and ("progress",
// data type) for completed load steps. Without a handler an event is dropped. GUI thread only.
class UINotificationService : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString& kind, const QString& id)>;

    explicit UINotificationService(QObject* parent = nullptr);

    // Subscribes for the rest of the window's run; a second call does nothing.
    void initialize(CatalogueUpdates& updates, BroadcastStream<QString>& onEpgUpdate);
    [[nodiscard]] bool isInitialized() const { return _initialized; }

    void setUiUpdateHandler(Handler handler) { _handler = std::move(handler); }
    [[nodiscard]] bool hasHandler() const { return static_cast<bool>(_handler); }

private:
    void forward(const QString& kind, const QString& id);

    Handler _handler;
    bool _initialized = false;
};

}  // namespace korvid::shell
