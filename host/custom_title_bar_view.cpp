/*
 * Draws and lays out a window's title bar by hand and turns user input into signals. The
 * constructor creates the child controls and connects them, and layoutComponents places them again
 * on each resize and show. Volume travels two ways: the slider reports through
 * volumeSliderChanged, while setVolume updates slider and symbol silently. Mouse presses that hit
 * no control go through a small state machine held in _iconPress and _dragOffset, which tells a
 * click on the icon from a drag and moves the window itself when the platform will not.
 */
#include "host/custom_title_bar_view.h"

#include "glaze/stdout_sink.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QWindow>

namespace korvid::host {

namespace {

QString describeBarRect(const QRect& r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The speaker symbol drawn in the label colour: a speaker with 0 to 3 waves, or struck through when silent.
QPixmap speakerPixmap(const QString& symbol, const QColor& colour, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    QPainterPath speaker;
    // The outline scales with side: at 16 px the box runs from x 1 to 4 and y 5.6 to 10.4, and the
    // cone widens to y 1.6 to 14.4 at x 8.
    speaker.moveTo(1, side * 0.35);
    speaker.lineTo(side * 0.25, side * 0.35);
    speaker.lineTo(side * 0.5, side * 0.1);
    speaker.lineTo(side * 0.5, side * 0.9);
    speaker.lineTo(side * 0.25, side * 0.65);
    speaker.lineTo(1, side * 0.65);
    speaker.closeSubpath();
    painter.drawPath(speaker);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 1.2));
    if (symbol == QStringLiteral("speaker.slash.fill")) {
        // The stroke replaces the waves, so the silent symbol returns before the arcs are drawn.
        painter.drawLine(QPointF(1, 1), QPointF(side - 1, side - 1));
        return pixmap;
    }
    // Any other name falls through to three waves, the same as "speaker.wave.3.fill".
    const int waves = symbol == QStringLiteral("speaker.wave.1.fill")   ? 1
                      : symbol == QStringLiteral("speaker.wave.2.fill") ? 2
                                                                        : 3;
    for (int wave = 1; wave <= waves; ++wave) {
        // Radii grow in equal steps around the middle of the pixmap: at 16 px they are 2.08, 4.16
        // and 6.24, so the widest arc reaches x 14.24 and stays inside. drawArc takes sixteenths
        // of a degree with zero at three o'clock, so each arc spans 50 degrees either side of
        // straight right.
        const double radius = side * 0.13 * wave;
        painter.drawArc(QRectF(side * 0.5 - radius, side * 0.5 - radius, 2 * radius, 2 * radius), -50 * 16, 100 * 16);
    }
    return pixmap;
}

// The program's own mark when the application has no icon: a play triangle on a rounded square.
QPixmap applicationIcon(int side)
{
    if (!QApplication::windowIcon().isNull())
        return QApplication::windowIcon().pixmap(side, side);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3a, 0x7b, 0xd5));
    painter.drawRoundedRect(QRectF(0, 0, side, side), side * 0.2, side * 0.2);
    painter.setBrush(Qt::white);
    const QPointF triangle[] = {{side * 0.35, side * 0.25}, {side * 0.35, side * 0.75}, {side * 0.78, side * 0.5}};
    painter.drawPolygon(triangle, 3);
    return pixmap;
}

// Builds a round, flat button. The radius is half of kWindowButtonSize, 6 px for a 12 px button,
// which turns the square into a circle, so the geometry set in layoutComponents must use the same
// constant. The button takes no focus, so clicking it leaves the keyboard focus where it was.
QToolButton* makeWindowButton(QWidget* parent, const QString& name, const QColor& colour, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
                              .arg(colour.name())
                              .arg(CustomTitleBarView::kWindowButtonSize / 2));
    return button;
}

}  // namespace

CustomTitleBarView::CustomTitleBarView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CustomTitleBarView"));
    // The height is fixed, which is why layoutComponents can use kHeight and read just the width
    // from the widget.
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor::fromRgbF(0.15f, 0.15f, 0.15f));
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    glaze::printLine(QStringLiteral("CustomTitleBarView: Setting up title bar with frame: ") +
                     describeBarRect(geometry()));

    _closeButton = makeWindowButton(this, QStringLiteral("CloseButton"), QColor(0xff, 0x5f, 0x57), tr("Close"));
    _minimizeButton =
        makeWindowButton(this, QStringLiteral("MinimizeButton"), QColor(0xfe, 0xbc, 0x2e), tr("Minimize"));
    _zoomButton = makeWindowButton(this, QStringLiteral("ZoomButton"), QColor(0x28, 0xc8, 0x40), tr("Full Screen"));
    connect(_closeButton, &QToolButton::clicked, this, &CustomTitleBarView::closeClicked);
    connect(_minimizeButton, &QToolButton::clicked, this, &CustomTitleBarView::minimizeClicked);
    connect(_zoomButton, &QToolButton::clicked, this, &CustomTitleBarView::zoomClicked);

    _iconImageView = new QLabel(this);
    _iconImageView->setObjectName(QStringLiteral("IconImageView"));
    _iconImageView->setPixmap(applicationIcon(kIconSize));
    _iconImageView->setScaledContents(true);

    _titleLabel = new QLabel(QStringLiteral("Korvid"), this);
    _titleLabel->setObjectName(QStringLiteral("TitleLabel"));
    QFont titleFont = _titleLabel->font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::Medium);
    _titleLabel->setFont(titleFont);

    QFont small = font();
    small.setPixelSize(11);
    _fileButton = new QPushButton(QStringLiteral("File"), this);
    _helpButton = new QPushButton(QStringLiteral("Help"), this);
    for (QPushButton* button : {_fileButton, _helpButton}) {
        button->setFont(small);
        button->setFocusPolicy(Qt::NoFocus);
    }
    _fileButton->setObjectName(QStringLiteral("FileButton"));
    _helpButton->setObjectName(QStringLiteral("HelpButton"));
    connect(_fileButton, &QPushButton::clicked, this, &CustomTitleBarView::showFileMenu);
    connect(_helpButton, &QPushButton::clicked, this, &CustomTitleBarView::showHelpMenu);

    _searchField = new QLineEdit(this);
    _searchField->setObjectName(QStringLiteral("SearchField"));
    _searchField->setPlaceholderText(QStringLiteral("Search"));
    _searchField->setClearButtonEnabled(true);
    _searchField->setFont(small);
    // textEdited, unlike textChanged, is not sent for setText, so text set by the program is not
    // reported as a user's search.
    connect(_searchField, &QLineEdit::textEdited, this,
            [this](const QString&) { Q_EMIT didChangeSearchText(_searchField->text()); });

    _volumeIcon = new QLabel(this);
    _volumeIcon->setObjectName(QStringLiteral("VolumeIcon"));
    _volumeIcon->setAccessibleDescription(QStringLiteral("Volume"));

    _volumeSlider = new QSlider(Qt::Horizontal, this);
    _volumeSlider->setObjectName(QStringLiteral("VolumeSlider"));
    _volumeSlider->setRange(0, 100);
    // Set before valueChanged is connected, so building the bar does not emit didChangeVolume.
    _volumeSlider->setValue(100);
    _volumeSlider->setTracking(true);
    _volumeSlider->setFocusPolicy(Qt::NoFocus);
    connect(_volumeSlider, &QSlider::valueChanged, this, &CustomTitleBarView::volumeSliderChanged);
    updateVolumeIcon(66);
    // The bar starts with the two-wave symbol whatever the slider says, until the first volume arrives.
    _volumeSymbol = QStringLiteral("speaker.wave.2.fill");
    _volumeIcon->setPixmap(speakerPixmap(_volumeSymbol, Qt::white, kIconSize));

    glaze::printLine(QStringLiteral("CustomTitleBarView: All subviews added, count: %1").arg(children().size()));
    layoutComponents();
}

void CustomTitleBarView::layoutComponents()
{
    const int w = width();
    const int h = kHeight;
    if (window() && window()->isVisible())
        glaze::printLine(QStringLiteral("CustomTitleBarView: Laying out components in bounds: ") +
                         describeBarRect(rect()));
    // Spreads the three buttons over the space left of the icon: (78 - 36) / 4 gives a 10 px gap
    // after integer division, so they start at x 10, 32 and 54 and the last one ends at 66.
    int buttonX = (kIconX - 3 * kWindowButtonSize) / 4;
    for (QToolButton* button : {_closeButton, _minimizeButton, _zoomButton}) {
        button->setGeometry(buttonX, (h - kWindowButtonSize) / 2, kWindowButtonSize, kWindowButtonSize);
        buttonX += kWindowButtonSize + (kIconX - 3 * kWindowButtonSize) / 4;
    }
    _iconImageView->setGeometry(kIconX, (h - kIconSize) / 2, kIconSize, kIconSize);
    // The title's width depends on the font, so File and Help are placed after its measured size
    // and not at constant positions.
    const QSize label = _titleLabel->sizeHint();
    _titleLabel->setGeometry(kTitleX, (h - label.height()) / 2, label.width(), label.height());
    const int fileX = kTitleX + label.width() + 16;
    _fileButton->setGeometry(fileX, 0, kButtonWidth, h);
    _helpButton->setGeometry(fileX + kButtonWidth, 0, kButtonWidth, h);
    // The right-hand group is measured from the right edge and follows the window's width. In an
    // 800 px bar the slider covers x 680 to 780, the speaker symbol starts at 654 and the search
    // field at 496, ending 8 px before the symbol.
    _volumeSlider->setGeometry(w - kSpacing - kVolumeSliderWidth - kVolumePadding, (h - kVolumeBarHeight) / 2,
                               kVolumeSliderWidth, kVolumeBarHeight);
    _volumeIcon->setGeometry(w - kSpacing - 116 - kIconSize - 6, (h - kIconSize) / 2, kIconSize, kIconSize);
    _searchField->setGeometry(w - kSpacing - 116 - 30 - kSearchWidth, (h - kSearchHeight) / 2, kSearchWidth,
                              kSearchHeight);
    // Makes the child widgets visible at each layout, so a child hidden from elsewhere comes back
    // with the next resize or show.
    for (QObject* child : children()) {
        if (auto* view = qobject_cast<QWidget*>(child))
            view->setVisible(true);
    }
    if (window() && window()->isVisible())
        glaze::printLine(QStringLiteral("CustomTitleBarView: Layout complete. File button frame: ") +
                         describeBarRect(_fileButton->geometry()));
}

void CustomTitleBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutComponents();
}

void CustomTitleBarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A hidden bar (full screen) missed the window's size changes.
    layoutComponents();
}

void CustomTitleBarView::focusSearchField()
{
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<CustomTitleBarView>(this)] {
            // The bar may have been destroyed between the request and this call.
            if (!self || !self->window())
                return;
            // The window is activated first, because a widget receives keyboard input once its
            // window is the active one.
            self->window()->activateWindow();
            self->_searchField->setFocus(Qt::ShortcutFocusReason);
            self->_searchField->selectAll();
        },
        Qt::QueuedConnection);
}

void CustomTitleBarView::setVolume(int volume)
{
    // Without the blocker setValue would run volumeSliderChanged and send the volume back out as
    // if the user had moved the slider. Blocking also skips the symbol update done there, so it is
    // called directly below. The slider clamps to 0 to 100, while the symbol is chosen from the
    // unclamped value.
    const QSignalBlocker quiet(_volumeSlider);
    _volumeSlider->setValue(volume);
    updateVolumeIcon(volume);
}

QString CustomTitleBarView::volumeSymbolName(int volume)
{
    // Bands are tested from the bottom up, so each limit is the last value of its band: 0 or less
    // is silent, 1 to 32 one wave, 33 to 65 two, and 66 upwards three.
    if (volume <= 0)
        return QStringLiteral("speaker.slash.fill");
    if (volume <= 32)
        return QStringLiteral("speaker.wave.1.fill");
    if (volume <= 65)
        return QStringLiteral("speaker.wave.2.fill");
    return QStringLiteral("speaker.wave.3.fill");
}

void CustomTitleBarView::updateVolumeIcon(int volume)
{
    _volumeSymbol = volumeSymbolName(volume);
    _volumeIcon->setPixmap(speakerPixmap(_volumeSymbol, palette().color(QPalette::WindowText), kIconSize));
}

void CustomTitleBarView::volumeSliderChanged(int value)
{
    glaze::printLine(QStringLiteral("Volume slider changed to: %1").arg(value));
    // Emitted before the symbol changes, so directly connected slots run while the old one is
    // still showing.
    Q_EMIT didChangeVolume(value);
    updateVolumeIcon(value);
}

bool CustomTitleBarView::isPointInControl(QPoint point) const
{
    // The icon and title labels are left out because presses on them start a move or a menu click.
    // The speaker symbol must be listed: it is a label too, and labels pass their presses up to
    // the bar. Child geometries are in the bar's coordinates, as point must be.
    for (const QWidget* control :
         std::initializer_list<const QWidget*>{_searchField, _volumeSlider, _volumeIcon, _fileButton, _helpButton,
                                               _closeButton, _minimizeButton, _zoomButton}) {
        if (control->geometry().contains(point))
            return true;
    }
    return false;
}

void CustomTitleBarView::mousePressEvent(QMouseEvent* event)
{
    // A new press drops whatever the last one left behind, including a release that did not
    // arrive. Pressing another button during a manual drag therefore ends it.
    _dragOffset.reset();
    _iconPress.reset();
    if (event->button() != Qt::LeftButton || _isOverlayToolbar || !window())
        return;
    const QPoint point = event->position().toPoint();
    if (isPointInControl(point))
        return;
    // The icon opens the menus when clicked and moves the window when dragged.
    if (_iconImageView->geometry().contains(point)) {
        _iconPress = event->globalPosition().toPoint();
        return;
    }
    beginMove(event->globalPosition().toPoint());
}

// Hands the move to the platform, or remembers the grabbed spot for mouseMoveEvent. With the
// pointer at (500, 210) and the window at (400, 200) the offset is (100, 10); a pointer at (520,
// 230) then puts the window at (420, 220).
void CustomTitleBarView::beginMove(QPoint globalPosition)
{
    QWindow* handle = window()->windowHandle();
    // Without a window manager there is no system move: the window follows the pointer itself.
    if (!handle || !handle->startSystemMove())
        _dragOffset = globalPosition - window()->pos();
}

void CustomTitleBarView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint global = event->globalPosition().toPoint();
    // Manhattan length adds both axes, so with a start distance of 10 a movement of 6 across and 4
    // down is enough to become a drag.
    if (_iconPress && (global - *_iconPress).manhattanLength() >= QApplication::startDragDistance()) {
        // Emptying _iconPress keeps the release from opening the menus after a drag. The move
        // starts from the original press point, so the window catches up with the distance already
        // covered.
        const QPoint from = *std::exchange(_iconPress, std::nullopt);
        beginMove(from);
    }
    if (_dragOffset)
        window()->move(global - *_dragOffset);
}

void CustomTitleBarView::mouseReleaseEvent(QMouseEvent*)
{
    _dragOffset.reset();
    // A press still stored here did not travel far enough to become a drag, so it counts as a
    // click.
    if (std::exchange(_iconPress, std::nullopt))
        Q_EMIT showMenus();
}

}  // namespace korvid::host
