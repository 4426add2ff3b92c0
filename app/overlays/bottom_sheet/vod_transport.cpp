/*
 * Draws a row of playback controls and reports which one was clicked. VodControlRow builds its
 * buttons from one table and stores each at its table position, and that position is the index its
 * setters and its clicked signal use. Each button paints itself from an icon, a highlight flag and
 * a count, and repaints only when one of them changes. The row keeps no player state: its setters
 * pass values straight down to the buttons.
 */
#include "app/overlays/bottom_sheet/vod_transport.h"

#include "glaze/ui/theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace korvid::overlays {

namespace {

constexpr int kBadgeOverhang = 6;
constexpr int kBadgeSize = 20;
constexpr int kButtonGap = 5;
constexpr int kTitleGap = 15;
constexpr int kMoviePictureHeight = 40;

// One table row: the button's first picture and the text that becomes its object name. The table's
// order must match VodControlRow::Index, because the loop counter in the constructor serves as
// table row, button index and signal argument.
struct ControlEntry {
    VodIcon icon;
    const char* debugLabel;
};

// In index order.
constexpr std::array<ControlEntry, VodControlRow::Count> kControls{{
    {VodIcon::Menu, "VOD_Menus_Button"},
    {VodIcon::Search, "VOD_Search_Button"},
    {VodIcon::Rewind, "VOD_RW_Button"},
    {VodIcon::Play, "VOD_PlayPause_Button"},
    {VodIcon::Stop, "VOD_Stop_Button"},
    {VodIcon::FastForward, "VOD_FF_Button"},
    {VodIcon::Audio, "VOD_Audio_Button"},
    {VodIcon::Subtitles, "VOD_Subtitle_Button"},
    {VodIcon::Settings, "VOD_Settings_Button"},
    {VodIcon::NextEpisode, "VOD_NextEp_Button"},
}};

// The white movie picture at the row's start.
class MoviePicture : public QWidget {
public:
    explicit MoviePicture(QWidget* parent) : QWidget(parent) { setFixedSize(kMoviePictureHeight, kMoviePictureHeight); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintVodIcon(painter, VodIcon::Movie, rect(), glaze::Theme::of(this).colours().onSurface);
    }
};

// "Watching:" over the title. The title comes from outside (a playlist), so it is drawn as plain text.
class TitleColumn : public QWidget {
public:
    TitleColumn(QString title, QWidget* parent) : QWidget(parent), _title(std::move(title))
    {
        setObjectName(QStringLiteral("VodBottomSheetTitle"));
        // The title is painted and not held by a label, so it is given to accessibility tools
        // here.
        setAccessibleName(_title);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(kMoviePictureHeight + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const glaze::Theme::Colours& colours = glaze::Theme::of(this).colours();
        QPainter painter(this);
        QFont small = font();
        small.setPixelSize(14);
        painter.setFont(small);
        painter.setPen(colours.inactive);
        const int smallHeight = QFontMetrics(small).height();
        painter.drawText(QRect(0, 0, width(), smallHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Watching:"));
        QFont big = font();
        big.setPixelSize(18);
        big.setBold(true);
        painter.setFont(big);
        painter.setPen(colours.onSurface);
        const QFontMetrics metrics(big);
        // replace() works in place, so it runs on a copy and _title keeps its line breaks. With
        // them turned into spaces the title stays on one line and can be cut to the widget's
        // width.
        const QString shown =
            metrics.elidedText(QString(_title).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, width());
        painter.drawText(QRect(0, smallHeight + 4, width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString _title;
};

}  // namespace

VodButton::VodButton(VodIcon icon, const QString& debugLabel, QWidget* parent) : QWidget(parent), _icon(icon)
{
    setObjectName(debugLabel);
    setFocusPolicy(Qt::StrongFocus);
    // The widget is 41 px square: the 35 px icon sits at the lower left, and the 6 px strips above
    // and to its right leave room for the badge to stick out.
    setFixedSize(kIconSize + kBadgeOverhang, kIconSize + kBadgeOverhang);
}

void VodButton::setIcon(VodIcon icon)
{
    if (icon != _icon) {
        _icon = icon;
        update();
    }
}

void VodButton::setHighlighted(bool highlighted)
{
    if (highlighted != _highlighted) {
        _highlighted = highlighted;
        update();
    }
}

void VodButton::setCount(int count)
{
    if (count != _count) {
        _count = count;
        update();
    }
}

void VodButton::paintEvent(QPaintEvent*)
{
    const glaze::Theme::Colours& colours = glaze::Theme::of(this).colours();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF iconBox(0, kBadgeOverhang, kIconSize, kIconSize);
    paintVodIcon(painter, _icon, iconBox, _highlighted ? colours.info : colours.onSurface);
    // A count of 0 or less draws no badge, so setCount(0) removes one.
    if (_count <= 0)
        return;
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    const QString text = QString::number(_count);
    // The badge is a 20 px circle until the number needs more room: 16 px of digits make it 24
    // wide. It is measured from the right edge, so it grows to the left over the icon.
    const int w = std::max(kBadgeSize, QFontMetrics(font).horizontalAdvance(text) + 8);
    // The half-pixel offsets put the 1 px outline on whole pixels.
    const QRectF badge(width() - w - 0.5, 0.5, w, kBadgeSize);
    painter.setPen(QPen(colours.onSurface, 1));
    painter.setBrush(_highlighted ? colours.info : colours.error);
    painter.drawRoundedRect(badge, kBadgeSize / 2.0, kBadgeSize / 2.0);
    painter.drawText(badge, Qt::AlignCenter, text);
}

void VodButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the button, or with another mouse button, is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

VodControlRow::VodControlRow(const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VodControlRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kButtonGap);
    row->addWidget(new MoviePicture(this));
    for (int i = 0; i < Count; ++i) {
        const ControlEntry& entry = kControls.at(static_cast<size_t>(i));
        auto* button = new VodButton(entry.icon, QString::fromLatin1(entry.debugLabel), this);
        // i is captured by value, so each button keeps its own index after the loop ends.
        connect(button, &VodButton::clicked, this, [this, i] { Q_EMIT clicked(i); });
        _buttons.at(static_cast<size_t>(i)) = button;
        row->addWidget(button);
    }
    // The layout's own 5 px spacing still applies between the last button and the title, so 10 px
    // more make up the 15.
    row->addSpacing(kTitleGap - kButtonGap);
    // With stretch 1 the title column takes the width the fixed-size buttons leave over.
    row->addWidget(new TitleColumn(title, this), 1);
}

void VodControlRow::setHighlighted(int index)
{
    // Each button is set on every call, so the previous highlight goes out without being
    // remembered, and an index outside the row clears them all.
    for (int i = 0; i < Count; ++i)
        button(i)->setHighlighted(i == index);
}

void VodControlRow::setPlayerState(bool playing, bool stopped)
{
    // The icon shows what a press would do next, so it is Pause while playing. The two flags are
    // applied independently of each other.
    button(PlayPause)->setIcon(playing ? VodIcon::Pause : VodIcon::Play);
    button(Stop)->setVisible(!stopped);
}

void VodControlRow::setBadges(int audio, int subtitles)
{
    button(Audio)->setCount(audio);
    button(Subtitles)->setCount(subtitles);
}

}  // namespace korvid::overlays
