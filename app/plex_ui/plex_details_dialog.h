#pragma once

#include "app/plex_client/plex_library.h"

#include <QFrame>
#include <QUrl>

#include <memory>
#include <optional>

class QPushButton;
class QScrollArea;

namespace korvid::widgets {
class ScrollAnimation;
}

namespace korvid::plex_ui {

// The details of a playable library item over the grid: artwork, title, parents, facts, summary and release date,
// with "Resume (<position>)" (when the item has a resume position) and "Play" ("Play from Beginning" beside
// Resume). Its route ends with true for Resume, false for Play, nothing when closed (its close button, a back key,
// a click outside). Up and Down scroll its content; Left and Right move between the buttons. Outside text is plain
// text. GUI thread only.
class PlexItemDetailsDialog : public QFrame {
    Q_OBJECT
public:
    static constexpr int kScrollStepPx = 120;
    static constexpr int kScrollAnimationMs = 120;

    // imageContext: a widget of the window whose image loader shows the artwork.
    PlexItemDetailsDialog(const plex::PlexItem& item, const std::optional<QUrl>& artwork, QWidget* imageContext,
                          QWidget* parent = nullptr);
    ~PlexItemDetailsDialog() override;

    // Gives focus to Resume when there is one, else to Play (once the dialog is shown).
    void focusFirstButton();

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildContent(const plex::PlexItem& item);

    QScrollArea* _scroll = nullptr;
    QPushButton* _resume = nullptr;
    QPushButton* _play = nullptr;
    bool _hasArtwork = false;
    int _textWidth = 320;  // what the summary is laid out in
    std::unique_ptr<widgets::ScrollAnimation> _scrolling;
};

}  // namespace korvid::plex_ui
