#pragma once

#include "glaze/ui/theme.h"

#include <QFrame>
#include <QString>
#include <QVariant>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace korvid::plex_ui {

// widgets::plainLabel unwrapped, with an object name, in the element's look.
QLabel* plainLabel(const QString& text, const QString& objectName, glaze::ThemeElement element, QWidget* parent);

// Pops the route that holds widget with result (nothing when it is not shown).
void finishRouteOf(QWidget* widget, const QVariant& result = {});

// The frame of the Plex dialogs: a title, a body column and a row of buttons, a focus scope of its own. Arrows move
// between its controls and Return/Enter selects (the window's arrow-key focus); a back key runs the dialog's back
// action, which by default closes it without a result. GUI thread only.
class PlexDialog : public QFrame {
    Q_OBJECT
public:
    explicit PlexDialog(const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] QVBoxLayout* body() const { return _body; }
    QPushButton* addButton(const QString& label, const QString& objectName, std::function<void()> onClick);
    // A label of outside or fixed text, never read as markup.
    QLabel* addText(const QString& text, const QString& objectName = {});
    void setBackAction(std::function<void()> back) { _back = std::move(back); }
    // Pops the dialog's route with result (nothing when it is not shown).
    void finish(const QVariant& result = {});

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* _body;
    QHBoxLayout* _buttons;
    std::function<void()> _back;
    bool _focused = false;
};

}  // namespace korvid::plex_ui
