#pragma once

#include "app/guide/guide_mode.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace korvid::guide {

// A toolbar entry: an icon glyph above its label, blue while it has focus. Enter, Return, Select and a click
// activate it; the arrows are the guide's, which moves through the toolbar itself. Gaining focus reports its help
// key. GUI thread only.
class ToolbarEntry : public QWidget {
    Q_OBJECT
public:
    ToolbarEntry(const QString& label, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return _text; }
    std::function<void()> onFocused;

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString _text;
};

// The guide's narrow toolbar: the mode choice (its label is the selected mode; activating it moves to the next
// mode), "Search", and "Favorites" in the Live TV mode only. entries() lists the ones that take focus, in order.
// GUI thread only.
class GuideToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 84;

    explicit GuideToolbar(QWidget* parent = nullptr);

    // Shows the entries of the mode (Favorites only in Live TV).
    void setMode(GuideMode mode);
    [[nodiscard]] QList<ToolbarEntry*> entries() const;
    [[nodiscard]] ToolbarEntry* modeEntry() const { return _mode; }
    [[nodiscard]] ToolbarEntry* searchEntry() const { return _search; }
    [[nodiscard]] ToolbarEntry* favoritesEntry() const { return _favorites; }

Q_SIGNALS:
    void modeChosen(korvid::guide::GuideMode mode);
    void searchChosen();
    void favoritesChosen();
    // An entry gained focus: its help key for the information pane.
    void entryFocused(const QString& helpKey);

private:
    void layoutEntries();

    GuideMode _current = GuideMode::LiveTv;
    ToolbarEntry* _mode = nullptr;
    ToolbarEntry* _search = nullptr;
    ToolbarEntry* _favorites = nullptr;
};

}  // namespace korvid::guide
