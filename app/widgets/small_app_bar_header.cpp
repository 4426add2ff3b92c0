/*
 * Lays out a header row and fits it to the size of its top-level window. showEvent installs an
 * event filter on that window, and each resize it reports leads to follow, which sets the height,
 * arrow, icon and title for the compact or the normal mode. The constructor leaves these sizes
 * open, so they are settled at the first show.
 */
#include "app/widgets/small_app_bar_header.h"

#include "app/widgets/back_button.h"

#include "glaze/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace korvid::widgets {

SmallAppBarHeader::SmallAppBarHeader(const std::optional<QIcon>& icon, std::function<void()> back, const QString& title,
                                     std::vector<QWidget*> actions, QWidget* parent)
    : QWidget(parent), _iconSource(icon.value_or(QIcon())), _titleText(title)
{
    const QColor& text = glaze::Theme::of(this).colours().onSurface;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _back = new BackButton(std::move(back), this);
    row->addWidget(_back);
    row->addSpacing(8);
    if (icon) {
        // Named for the screen tests, which check that a header given a symbol shows one.
        _icon = new QLabel(this);
        _icon->setTextFormat(Qt::PlainText);  // holds a picture; never reads a text as markup
        _icon->setObjectName(QStringLiteral("PageHeaderSymbol"));
        row->addWidget(_icon);
        row->addSpacing(12);
    }
    _title = new QLabel(this);
    _title->setTextFormat(Qt::PlainText);  // page and source names come from outside
    QPalette titlePalette = _title->palette();
    titlePalette.setColor(QPalette::WindowText, text);
    _title->setPalette(titlePalette);
    // Ignores the text's own width, so a long title can't force the header wider; the stretch
    // below gives it what the other parts leave.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_title, 1);
    if (!actions.empty()) {
        row->addSpacing(8);
        // Adding an action to the row makes it a child of this header, which then deletes it with
        // itself.
        for (QWidget* action : actions)
            row->addWidget(action);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool SmallAppBarHeader::isCompact(const QSize& window)
{
    // 800 by 480 is compact; 480 by 800 is not, being upright, nor is 1280 by 720, whose shorter
    // side reaches 600.
    return std::min(window.width(), window.height()) < 600 && window.width() > window.height();
}

int SmallAppBarHeader::heightFor(const QSize& window, int topInset)
{
    // The inset counts in the normal mode alone: an inset of 20 gives 76 there and still 44 in
    // compact mode.
    return isCompact(window) ? 44 : 56 + topInset;
}

QSize SmallAppBarHeader::sizeHint() const
{
    return {QWIDGETSIZE_MAX, _height};
}

void SmallAppBarHeader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The header may be shown under another window than before, so the filter moves along and the
    // old window, if it still exists, is let go.
    if (_watched != window()) {
        if (_watched)
            _watched->removeEventFilter(this);
        _watched = window();
        _watched->installEventFilter(this);
    }
    follow();
}

bool SmallAppBarHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _watched && event->type() == QEvent::Resize)
        follow();
    // The resize is only observed; the window still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void SmallAppBarHeader::follow()
{
    const QSize size = window()->size();
    const bool compact = isCompact(size);
    // The desktop has no safe-area inset.
    _height = heightFor(size);
    setFixedHeight(_height);
    const int iconSize = compact ? 22 : 24;
    _back->setArrowSize(iconSize);
    if (_icon) {
        QPixmap pixmap = _iconSource.pixmap(iconSize, iconSize);
        if (!pixmap.isNull()) {
            QPainter tint(&pixmap);
            // SourceIn keeps the picture's alpha and replaces its colour, so the symbol's shape
            // comes out in one theme colour.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(pixmap.rect(), glaze::Theme::of(this).colours().info);
        }
        _icon->setPixmap(pixmap);
    }
    QFont font = _title->font();
    font.setPixelSize(compact ? 16 : 20);
    font.setWeight(QFont::DemiBold);
    _title->setFont(font);
    // Cuts the stored full title, not the label's text, so letters dropped in a narrow window
    // return in a wider one. The font is set first because the measuring depends on it.
    _title->setText(_title->fontMetrics().elidedText(_titleText, Qt::ElideRight, std::max(0, _title->width())));
    updateGeometry();
}

void SmallAppBarHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), glaze::Theme::of(this).look(glaze::ThemeElement::PageHeader).background);
}

}  // namespace korvid::widgets
