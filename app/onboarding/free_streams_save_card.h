#pragma once

#include "app/onboarding/free_streams_catalogue.h"

#include <QWidget>

#include <functional>

namespace korvid::onboarding {

class SourceForms;

// The card above a previewed playlist's channels: whether the playlist is one of the user's sources ("Playlist
// saved", "Saved as: <name>") and two buttons, save ("Save as M3U provider") and close ("×"). The card takes the
// keyboard focus as a whole; Left/Right pick a button, Select presses it. A save runs once at a time; a successful
// one closes the preview with true. GUI thread only.
class FreeStreamsSaveCard final : public QWidget {
    Q_OBJECT
public:
    FreeStreamsSaveCard(SourceForms& forms, FreeStreamsPlaylist playlist, QWidget* parent = nullptr);

    [[nodiscard]] bool saving() const { return _saving; }
    [[nodiscard]] bool closeSelected() const { return _closeSelected; }
    // The name of the source that holds this playlist, or "" when none does.
    [[nodiscard]] QString savedName() const;
    // Runs the save (nothing while one runs or once saved).
    void savePlaylist();
    void closePreview();

Q_SIGNALS:
    void focusChanged(bool hasFocus);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    [[nodiscard]] QSize sizeHint() const override;

private:
    [[nodiscard]] QRect saveButtonRect() const;
    [[nodiscard]] QRect closeButtonRect() const;

    SourceForms& _forms;
    FreeStreamsPlaylist _playlist;
    bool _saving = false;
    bool _closeSelected = false;
};

}  // namespace korvid::onboarding
