#pragma once

#include "app/onboarding/free_streams_catalogue.h"
#include "app/onboarding/free_streams_playback_overlay.h"
#include "app/sources/m3u_playlist.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QListView;
class QStackedWidget;

namespace korvid::onboarding {

class FreeStreamsChannelModel;
class FreeStreamsSaveCard;
class SourceForms;

// The channels of one free playlist under its save card. Select plays a channel beneath the UI while an overlay says
// so; Up from the first channel reaches the card; Back closes the page through the form shortcuts around it. The page
// closes with true after a save. GUI thread only.
class FreeStreamsPreviewPage final : public QWidget {
    Q_OBJECT
public:
    FreeStreamsPreviewPage(SourceForms& forms, PlaylistView view, QWidget* parent = nullptr);

    [[nodiscard]] int selectedIndex() const { return _selected; }
    [[nodiscard]] bool cardFocused() const { return _cardFocused; }
    [[nodiscard]] FreeStreamsPlaybackOverlay* overlay() const { return _overlay; }
    [[nodiscard]] FreeStreamsSaveCard* saveCard() const { return _card; }
    [[nodiscard]] QListView* channelList() const { return _list; }
    [[nodiscard]] bool loaded() const { return _phase != Phase::Loading; }
    [[nodiscard]] QString errorText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Phase { Loading, Failed, Ready };

    QCoro::Task<> loadChannels();
    void showError(const QString& message);
    void select(int index);
    void playEntry(int index);
    void dismissPlaybackOverlay();

    SourceForms& _forms;
    PlaylistView _view;
    Phase _phase = Phase::Loading;
    QStackedWidget* _content = nullptr;
    QLabel* _errorDetail = nullptr;
    FreeStreamsSaveCard* _card = nullptr;
    QListView* _list = nullptr;
    FreeStreamsChannelModel* _model = nullptr;
    QPointer<FreeStreamsPlaybackOverlay> _overlay;
    int _selected = 0;
    bool _cardFocused = false;
};

}  // namespace korvid::onboarding
