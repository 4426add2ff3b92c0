/*
 * Shows the channels of one category and flips each between hidden and visible. The constructor
 * builds the widgets and then loads the channels from the catalogue and the hidden ids from the
 * map shared with the filter screen. Keys and clicks both end in toggleChannelVisibility(), which
 * updates the page's own copies, writes the list back to the shared map and refreshes the rows.
 * Leaving hands the changed flag to the filter screen as the route's result.
 */
#include "app/menu/channel_filter_page.h"

#include "app/foundation/globals.h"
#include "app/menu/filter_list.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvid::menu {

namespace {

constexpr int kChannelRowHeight = 52;

}  // namespace

ChannelFilterPage::ChannelFilterPage(Globals& globals, QString providerName, QString categoryId, QString categoryName,
                                     std::shared_ptr<filters::ChannelMap> hiddenChannels, QWidget* parent)
    : QWidget(parent),
      _globals(globals),
      _providerName(std::move(providerName)),
      _categoryId(std::move(categoryId)),
      _hiddenChannels(std::move(hiddenChannels))
{
    setObjectName(QStringLiteral("ChannelFilterPage"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Filter – ") + categoryName, this);
    title->setObjectName(QStringLiteral("ChannelFilterTitle"));
    title->setTextFormat(Qt::PlainText);  // the category's name comes from the source
    const glaze::Theme& theme = glaze::Theme::of(this);
    theme.apply(title, glaze::ThemeElement::PageHeader);
    title->setAutoFillBackground(true);
    title->setContentsMargins(theme.look(glaze::ThemeElement::PageHeader).padding);
    column->addWidget(title);
    _list = new FilterListView(kChannelRowHeight, this);
    _list->setObjectName(QStringLiteral("ChannelList"));
    // The returned value tells the list whether the key was used.
    _list->onKey = [this](QKeyEvent* event) {
        return handleListKey(event);
    };
    _list->onClicked = [this](int row) {
        _list->select(row);
        toggleChannelVisibility(_channels[static_cast<size_t>(row)].streamId);
    };
    column->addWidget(_list, 1);
    loadChannelsAndFocus();
}

int ChannelFilterPage::selectedIndex() const
{
    return _list->rows().selected();
}

// Runs once, from the constructor, after the list exists. It appends to _channels without clearing
// it, so a second call would double the rows.
void ChannelFilterPage::loadChannelsAndFocus()
{
    _globals.reloadFiltersFromPrefs();
    // The filter screen's working copy: it already holds what was changed in this visit (a category shown again,
    // an earlier visit of this page) and is what the filter screen counts from.
    const auto* hidden = _hiddenChannels->find(_categoryId);
    // A category without an entry in the map starts with nothing hidden.
    _hiddenStreamIds = hidden ? *hidden : std::vector<qint64>{};
    // The set holds the same ids as the vector for quick tests per row; the vector is what goes
    // back into the map. Both must change together.
    _hiddenLookup = QSet<qint64>(_hiddenStreamIds.begin(), _hiddenStreamIds.end());
    const auto* byCategory = _globals.p.chans.find(_providerName);
    if (const auto* list = byCategory ? byCategory->find(_categoryId) : nullptr) {
        _channels.reserve(list->size());
        for (const XChannel& channel : *list)
            _channels.push_back({channel.streamId, channel.name});
    }
    _globals.logger().logI(QStringLiteral("ChannelFilterPage: %1 of %2, %3 channels")
                               .arg(_categoryId, _providerName)
                               .arg(_channels.size()));
    // The view is made from _channels and _hiddenLookup when asked for, so a toggle needs only
    // refresh() and no new reset.
    _list->rows().reset(static_cast<int>(_channels.size()), [this](int row) {
        const Channel& channel = _channels[static_cast<size_t>(row)];
        FilterRow view;
        view.badge = _hiddenLookup.contains(channel.streamId) ? FilterRow::Badge::Hidden : FilterRow::Badge::Visible;
        view.name = channel.name;
        return view;
    });
    _list->select(0);
    // Queued, so that focus is set from the event loop after the constructor has returned; the
    // call is dropped if the page is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { _list->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

// Showing a channel removes its id, and hiding it appends the id at the end: with 7 and 9 hidden,
// toggling 7 twice leaves 9, 7.
void ChannelFilterPage::toggleChannelVisibility(qint64 streamId)
{
    const auto found = std::find(_hiddenStreamIds.begin(), _hiddenStreamIds.end(), streamId);
    if (found != _hiddenStreamIds.end()) {
        _hiddenStreamIds.erase(found);
        _hiddenLookup.remove(streamId);
    } else {
        _hiddenStreamIds.push_back(streamId);
        _hiddenLookup.insert(streamId);
    }
    // Showing the last hidden channel stores an empty list, which the filter screen counts as 0
    // hidden.
    _hiddenChannels->insertOrAssign(_categoryId, _hiddenStreamIds);
    // Stays set even when a second toggle restores the first state.
    _changed = true;
    _list->rows().refresh();
}

bool ChannelFilterPage::handleListKey(QKeyEvent* event)
{
    const int count = static_cast<int>(_channels.size());
    switch (event->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
            // Must come before the clamp, whose upper bound would be -1 for an empty list.
            if (count == 0)
                return false;
            // Stops at the ends: with 3 rows and row 2 selected, Down gives 3 and is clamped to 2.
            // The key still counts as used.
            _list->select(std::clamp(selectedIndex() + (event->key() == Qt::Key_Down ? 1 : -1), 0, count - 1));
            return true;
        default:
            if (!glaze::isActivateKey(event->key(), glaze::SpaceKey::Activates))
                return false;
            // With no channels the key is taken but changes nothing.
            if (count > 0)
                toggleChannelVisibility(_channels[static_cast<size_t>(selectedIndex())].streamId);
            return true;
    }
}

// Does nothing when the page is not on a navigator's route.
void ChannelFilterPage::leave()
{
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    if (glaze::Route* route = navigator ? navigator->routeOf(this) : nullptr)
        navigator->removeRoute(route, _changed);
}

void ChannelFilterPage::keyPressEvent(QKeyEvent* event)
{
    // Repeats are left out so that holding Back does not close this page and go on to act on the
    // one below.
    if (!event->isAutoRepeat() && glaze::isBackKey(*event, this)) {
        leave();
        return;
    }
    // Lets the parent widget have the keys this page does not use.
    event->ignore();
}

void ChannelFilterPage::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), glaze::Theme::of(this).colours().darkPage);
}

}  // namespace korvid::menu
