#pragma once

#include "app/plex_client/plex_library.h"

#include <QFrame>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

class QPushButton;
class QScrollArea;

namespace korvid::widgets {
class ScrollAnimation;
}

namespace korvid::plex_ui {

// How a playable item's details are laid out: the library grid shows them all over most of the window, a search
// result briefly in a box.
enum class PlexDetailsForm {
    // Artwork across the top half, title, parents, fact chips, the summary cut to six lines, the release date,
    // "Resume (<position>)" and "Play from Beginning" (or "Play"), and a close button.
    Full,
    // A box with the title, the artwork 200 high, the subtitle and the whole summary scrolling, and "Close",
    // "Resume" and "Play".
    Brief,
};

// How the user chose to play an item.
enum class PlexPlayChoice { Resume, FromStart };

// Shows a playable item's details over the window of `context` in `form`, with Resume offered for a resume
// position of 11 s or more (and focused), and waits for the choice: nothing when it is closed (a close button, a
// back key, a click outside) or when the window goes. artwork: its address, loaded through the window's image
// loader. Outside text is plain text. GUI thread.
QCoro::Task<std::optional<PlexPlayChoice>> askHowToPlay(QWidget* context, plex::PlexItem item,
                                                        std::optional<QUrl> artwork, PlexDetailsForm form);

// The full form's dialog. Its route ends with true for Resume, false for Play, nothing when closed. Up and Down
// scroll its content; Left and Right move between the buttons. GUI thread only.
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
