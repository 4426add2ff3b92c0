/*
 * Keeps a title, a description and a picture choice, and paints them as one black pane. Three
 * inputs feed it: the focus model's signal, showKey() and showPosted(). The first two go through
 * updateChannelInformation(), which picks toolbar help or a programme; showPosted() sets its
 * values directly. Both ways end in setTexts(), which schedules the repaint, and paintEvent() then
 * draws whatever _picture selects. Input that leads to no channel or no programme index in range
 * mostly leaves the pane as it was.
 */
#include "app/guide/channel_info_pane.h"

#include "app/caches/cached_image.h"
#include "app/catalogue/channel_lookup.h"
#include "app/foundation/globals.h"
#include "app/guide/channel_picture.h"
#include "app/guide/guide.h"
#include "app/guide/guide_geometry.h"
#include "app/guide/guide_services.h"
#include "app/guide/list_focus_model.h"
#include "app/widgets/image_loader.h"
#include "app/widgets/plain_label.h"
#include "glaze/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace korvid::guide {

namespace {

// The picture box sits kPadding from the left and top edges. The text layout's left margin is
// built from the same values, so changing one moves both.
constexpr int kPadding = 15;
constexpr int kPictureWidth = 130;
constexpr int kPictureHeight = 140;
constexpr int kDecodeSize = 300;

}  // namespace

const std::array<ToolbarItemInfo, 7>& ChannelInfoPane::toolbarHelp()
{
    // Built on the first call and shared afterwards. Entries are found by comparing key with the
    // focused toolbar key, so a key has to match the toolbar's text exactly, while the order has
    // no effect.
    static const std::array<ToolbarItemInfo, 7> kHelp{{
        {QStringLiteral("Search"), QStringLiteral("Search Live TV"),
         QStringLiteral("Search by channel name, show name or even show description to quickly find the any program "
                        "that will be on soon.")},
        {QStringLiteral("Favorites"), QStringLiteral("Manage Favorite Channels"),
         QStringLiteral("Guide too long? You can hide some of the channels you don't want to see by selecting "
                        "favorites.")},
        {QStringLiteral("Movies"), QStringLiteral("Movies Mode"),
         QStringLiteral("Browse movies available on your stream.")},
        {QStringLiteral("Series"), QStringLiteral("Series Mode"),
         QStringLiteral("If your stream provides series on demand, you can view them below.")},
        {QStringLiteral("Live TV"), QStringLiteral("Live TV Mode"),
         QStringLiteral("Show channels from Live TV below.")},
        {QStringLiteral("SearchMovies"), QStringLiteral("Search Movies"), QStringLiteral("Search by movie name.")},
        {QStringLiteral("SearchSeries"), QStringLiteral("Search Series"), QStringLiteral("Search by series name.")},
    }};
    return kHelp;
}

ChannelInfoPane::ChannelInfoPane(GuideServices& services, ListFocusModel& focus, QWidget* parent)
    : QWidget(parent), _services(services), _focus(focus)
{
    setObjectName(QStringLiteral("ChannelInfoPane"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _title = widgets::plainLabel({}, this, {.pointSize = 16, .bold = true, .colour = QColor(255, 235, 59)});
    _title->setObjectName(QStringLiteral("GuidePaneTitle"));
    _description = widgets::plainLabel({}, this, {.pointSize = 14, .colour = Qt::white});
    _description->setObjectName(QStringLiteral("GuidePaneDescription"));
    _description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* row = new QHBoxLayout(this);
    // The left margin is 15 + 130 + 15 = 160 pixels, which keeps the labels clear of the picture
    // that paintEvent() draws.
    row->setContentsMargins(kPadding + kPictureWidth + kPadding, kPadding, kPadding, kPadding);
    auto* texts = new QVBoxLayout;
    texts->addWidget(_title);
    texts->addWidget(_description, 1);
    row->addLayout(texts, 1);
    connect(&_focus, &ListFocusModel::changed, this, &ChannelInfoPane::onFocusChanged);
    // Images load in the background, so the pane must repaint when one arrives; otherwise a
    // picture missing at the first paint would stay missing until some other update.
    watchChannelPictures(this);
}

QString ChannelInfoPane::title() const
{
    return _title->text();
}

QString ChannelInfoPane::description() const
{
    return _description->text();
}

void ChannelInfoPane::setTexts(const QString& title, const QString& description)
{
    _title->setText(title);
    _description->setText(description);
    update();
}

void ChannelInfoPane::showKey(const QString& source, const QString& key, int programIndex)
{
    _key = key;
    std::optional<XChannel> channel;
    // With an empty key the last history entry is used, and _key becomes its stream id so that
    // key() names the channel on show. If the history is empty too, _key stays empty and no
    // channel is passed on.
    if (_key.isEmpty()) {
        if (!_services.globals.channelHistory.empty()) {
            channel = _services.globals.channelHistory.back().channel;
            _key = QString::number(channel->streamId);
        }
    } else if (auto found = getChannelFromStreamId(_services.globals, source, _key)) {
        channel = found->channel;
    }
    updateChannelInformation(channel, programIndex);
}

void ChannelInfoPane::showPosted(const QString& name, const QString& plot, const QString& pictureAddress)
{
    _key.clear();
    // Strict parsing alone is not enough, because a relative path such as "posters/a.jpg" is a
    // valid QUrl. Scheme and authority are therefore both required. An empty address takes the
    // same NoImage path but is not logged.
    const QUrl url(pictureAddress, QUrl::StrictMode);
    if (!pictureAddress.isEmpty() && (url.scheme().isEmpty() || url.authority().isEmpty()))
        _services.globals.logger().logI(QStringLiteral("Invalid URL in channel info pane: ") + pictureAddress);
    const bool usable = url.isValid() && !url.scheme().isEmpty() && !url.authority().isEmpty();
    _picture = usable ? Picture::Address : Picture::NoImage;
    _pictureAddress = usable ? pictureAddress : QString();
    setTexts(name, plot);
}

void ChannelInfoPane::onFocusChanged()
{
    // The alternate focus, when set, wins over the channel id. _key changes even if the lookup
    // below finds no channel; the texts and picture then stay as they were.
    _key = _focus.alternateFocus().isEmpty() ? _focus.currentChannelId() : _focus.alternateFocus();
    if (_focus.toolbarFocus()) {
        // The toolbar branch works from _key alone, so no channel is needed here.
        updateChannelInformation(std::nullopt, _focus.index());
        return;
    }
    if (auto found = getChannelFromStreamId(_services.globals, _focus.currentSource(), _key))
        updateChannelInformation(found->channel, _focus.index());
}

void ChannelInfoPane::updateChannelInformation(const std::optional<XChannel>& channel, int programIndex)
{
    // Toolbar focus is tested before the channel, so it decides the content even when a channel
    // was passed in. A key without a help entry changes nothing.
    if (_focus.toolbarFocus()) {
        for (const ToolbarItemInfo& help : toolbarHelp()) {
            if (help.key == _key) {
                _picture = Picture::Icon;
                setTexts(help.title, help.description);
                return;
            }
        }
        return;
    }
    if (!channel)
        return;
    // The explicit this-> is needed: the local variable's name already hides the window() method
    // inside its own initializer.
    const QSize window = this->window()->size();
    // The clock gives milliseconds, while the programme range is asked for in seconds. It runs
    // from now over as many slots as the window size allows.
    const qint64 now = _services.clock.nowMs() / 1000;
    const std::vector<EpgProg> programmes =
        _services.sortedPrograms ? _services.sortedPrograms(channel->epgChannelId, now,
                                                            now + guide_geometry::getMaxNumberShowTimes(window) *
                                                                      guide_geometry::kSlotSeconds)
                                 : std::vector<EpgProg>{};
    // A missing sortedPrograms callback ends up here as well, since it yields an empty list.
    if (programmes.empty()) {
        _picture = Picture::None;
        setTexts(QStringLiteral("Information Unavailable"), {});
        return;
    }
    // programIndex counts within the programmes fetched above, starting at 0. With 4 programmes, 0
    // to 3 are accepted; anything else keeps the previous content.
    if (programIndex < 0 || programIndex >= static_cast<int>(programmes.size()))
        return;
    const EpgProg& programme = programmes[static_cast<size_t>(programIndex)];
    // An empty title or description leaves the one before on show.
    setTexts(programme.title.isEmpty() ? title() : programme.title,
             programme.description.isEmpty() ? description() : programme.description);
    // Setting the picture after setTexts() is in time, because update() only queues the repaint
    // and painting happens once control is back in the event loop.
    _picture = Picture::Channel;
    _pictureChannel = *channel;
    _services.globals.logger().logI(
        QStringLiteral("TV guide: %1, programme %2: %3").arg(channel->name).arg(programIndex).arg(title()));
}

void ChannelInfoPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // The box is at most 140 pixels high and shrinks with the pane: a height of 120 leaves 120 -
    // 30 = 90.
    const QRectF box(kPadding, kPadding, kPictureWidth, std::min(kPictureHeight, height() - 2 * kPadding));
    painter.setPen(Qt::white);
    switch (_picture) {
        case Picture::None:
            break;
        case Picture::Channel:
            paintChannelPicture(painter, box, _services.globals, _pictureChannel, this);
            break;
        case Picture::Icon:
            paintLiveTvGlyph(painter, QRectF(box.left(), box.top(), 50, 50));
            break;
        case Picture::Address:
            if (widgets::ImageLoader* loader = widgets::ImageLoader::of(this)) {
                const QImage image = loader->image(CachedImageProvider{_pictureAddress, kDecodeSize, kDecodeSize});
                // A null image means there is nothing to draw yet, so the box stays black until a
                // repaint finds one.
                if (!image.isNull()) {
                    // Scaling keeps the proportions: a 200 by 300 image in a 130 by 140 box
                    // becomes about 93 by 140, placed at the top left.
                    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
                    painter.drawImage(QRectF(box.topLeft(), fitted), image);
                }
            }
            break;
        case Picture::NoImage:
            painter.fillRect(box, QColor(66, 66, 66));
            painter.setPen(QColor(189, 189, 189));
            // In a full 130 by 140 box the insets leave 60 by 60 for the glyph, with the text
            // centred in the lower 80 pixels.
            paintLiveTvGlyph(painter, box.adjusted(35, 20, -35, -60));
            painter.drawText(box.adjusted(0, 60, 0, 0), Qt::AlignCenter, QStringLiteral("No Image Available"));
            break;
    }
}

}  // namespace korvid::guide
