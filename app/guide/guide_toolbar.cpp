/*
 * Draws a column of focusable entries and turns focus, keys and clicks on them into the toolbar's
 * signals. An entry knows nothing of its purpose: it emits activated() or calls onFocused, and the
 * toolbar's constructor gives each of these a meaning. The current mode is the shared state,
 * deciding the first entry's label, the help keys and whether the favourites entry takes part.
 */
#include "app/guide/guide_toolbar.h"

#include "app/guide/channel_picture.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace korvid::guide {

namespace {

constexpr int kEntryHeight = 60;
constexpr int kEntryGap = 5;
constexpr int kIconSize = 30;

}  // namespace

ToolbarEntry::ToolbarEntry(const QString& label, QWidget* parent) : QWidget(parent), _text(label)
{
    // The entry draws its text itself; its name lets what reads the window (a screen test too) see it.
    setAccessibleName(_text);
    setFocusPolicy(Qt::StrongFocus);
    QFont small = font();
    small.setPointSize(11);
    setFont(small);
}

void ToolbarEntry::setText(const QString& text)
{
    _text = text;
    setAccessibleName(_text);
    update();
}

void ToolbarEntry::mouseReleaseEvent(QMouseEvent* event)
{
    // The position is tested on release, so dragging off the entry before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
}

void ToolbarEntry::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (hasFocus())
        painter.fillRect(rect(), glaze::Theme::of(this).colours().info);
    painter.setPen(Qt::white);
    paintLiveTvGlyph(painter, QRectF((width() - kIconSize) / 2.0, 2, kIconSize, kIconSize));
    // The label starts 34 pixels down, which leaves 26 of the entry's 60 for its text.
    painter.drawText(QRect(0, kIconSize + 4, width(), height() - kIconSize - 4), Qt::AlignHCenter | Qt::AlignTop,
                     text());
}

void ToolbarEntry::keyPressEvent(QKeyEvent* event)
{
    if (glaze::isActivateKey(event->key())) {
        // Holding the key down activates once; the repeats are still accepted, so they do not
        // travel on to the parent.
        if (!event->isAutoRepeat())
            Q_EMIT activated();
        event->accept();
        return;
    }
    // An ignored key goes on to the parent widget, which is how the arrows leave the entry.
    event->ignore();
}

void ToolbarEntry::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (onFocused)
        onFocused();
    update();
}

void ToolbarEntry::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

GuideToolbar::GuideToolbar(QWidget* parent)
    : QWidget(parent),
      _mode(new ToolbarEntry(guideModeText(GuideMode::LiveTv), this)),
      _search(new ToolbarEntry(QStringLiteral("Search"), this)),
      _favorites(new ToolbarEntry(QStringLiteral("Favorites"), this))
{
    setObjectName(QStringLiteral("GuideToolbar"));
    setFixedWidth(kWidth);
    _mode->setObjectName(QStringLiteral("GuideModeChoice"));
    _search->setObjectName(QStringLiteral("GuideSearch"));
    _favorites->setObjectName(QStringLiteral("GuideFavorites"));
    // The focus callbacks read the mode when they run, so the help key follows later mode changes.
    _mode->onFocused = [this] {
        Q_EMIT entryFocused(guideModeText(_current));
    };
    _search->onFocused = [this] {
        Q_EMIT entryFocused(searchHelpKey(_current));
    };
    _favorites->onFocused = [this] {
        Q_EMIT entryFocused(QStringLiteral("Favorites"));
    };
    connect(_mode, &ToolbarEntry::activated, this, [this] {
        const GuideMode chosen = nextGuideMode(_current);
        // The toolbar switches before the signal goes out, so a receiver finds entries() already
        // matching the new mode. setMode() itself emits nothing, so calling it from outside does
        // not report a choice.
        setMode(chosen);
        Q_EMIT modeChosen(chosen);
    });
    connect(_search, &ToolbarEntry::activated, this, &GuideToolbar::searchChosen);
    connect(_favorites, &ToolbarEntry::activated, this, &GuideToolbar::favoritesChosen);
    layoutEntries();
}

void GuideToolbar::setMode(GuideMode mode)
{
    _current = mode;
    _mode->setText(guideModeText(mode));
    _favorites->setVisible(mode == GuideMode::LiveTv);
    layoutEntries();
}

QList<ToolbarEntry*> GuideToolbar::entries() const
{
    QList<ToolbarEntry*> shown{_mode, _search};
    // Tests the mode rather than isVisible(), which is also false for an entry whose toolbar is
    // not on screen.
    if (_current == GuideMode::LiveTv)
        shown << _favorites;
    return shown;
}

// Stacks the entries from the top at y = 5, 70 and 135, each 84 - 10 = 74 pixels wide. It relies
// on entries(), so the mode must be set first.
void GuideToolbar::layoutEntries()
{
    int y = kEntryGap;
    for (ToolbarEntry* entry : entries()) {
        entry->setGeometry(kEntryGap, y, kWidth - 2 * kEntryGap, kEntryHeight);
        y += kEntryHeight + kEntryGap;
    }
}

}  // namespace korvid::guide
