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

// One announcement of the window's catalogue or guide, as the main screen follows it.
struct CatalogueChange {
    enum class Kind {
        channels,  // a source's channels
        vod,       // a source's movies or series
        guide,     // guide data: one channel's programmes, or the whole guide
        loadStep,  // a stage of the staged or guide loading completed
    };

    Kind kind = Kind::channels;
    QString source;           // channels, vod: the source
    bool wholeGuide = false;  // guide: every channel's programmes may have changed

    bool operator==(const CatalogueChange&) const = default;
};

// Forwards the window's catalogue and guide announcements to the main screen's one registered handler. Without a
// handler an announcement is dropped. GUI thread only.
class UINotificationService : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const CatalogueChange& change)>;

    explicit UINotificationService(QObject* parent = nullptr);

    // Subscribes for the rest of the window's run; a second call does nothing. `onEpgUpdate` carries a guide
    // channel id, or "all" for the whole guide.
    void initialize(CatalogueUpdates& updates, BroadcastStream<QString>& onEpgUpdate);
    [[nodiscard]] bool isInitialized() const { return _initialized; }

    void setUiUpdateHandler(Handler handler) { _handler = std::move(handler); }
    [[nodiscard]] bool hasHandler() const { return static_cast<bool>(_handler); }

private:
    void forward(const CatalogueChange& change);

    Handler _handler;
    bool _initialized = false;
};

}  // namespace korvid::shell
