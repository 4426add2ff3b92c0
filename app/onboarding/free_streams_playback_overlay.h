#pragma once

#include "app/foundation/provider_details.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace glaze {
class Timer;
}

namespace korvid::onboarding {

class SourceForms;

// One play request of the preview: the entry's title and link and the transient source it plays under.
struct FreeStreamsPlayback {
    QString title;
    QString url;  // trimmed
    ProviderDetails details;
    QString languageName;
    QString countryName;
};

// Covers the preview while a channel plays beneath the UI: it takes every click, and for 5 s shows an info panel
// at the bottom centre. It starts the playback after its first frame; a failed start is reported and closes it.
// A click, Back or an arrow closes it through `dismiss` (once); playback goes on. GUI thread only.
class FreeStreamsPlaybackOverlay final : public QWidget {
    Q_OBJECT
public:
    FreeStreamsPlaybackOverlay(SourceForms& forms, FreeStreamsPlayback playback, std::function<void()> dismiss,
                               QWidget* parent);
    ~FreeStreamsPlaybackOverlay() override;

    [[nodiscard]] bool panelVisible() const { return _panelVisible; }
    [[nodiscard]] const FreeStreamsPlayback& playback() const { return _playback; }
    void closeOverlay();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startPlayback();

    SourceForms& _forms;
    FreeStreamsPlayback _playback;
    std::function<void()> _dismiss;
    std::unique_ptr<glaze::Timer> _hideTimer;
    bool _started = false;
    bool _closing = false;
    bool _panelVisible = true;
};

}  // namespace korvid::onboarding
