/*
 * Edits one source's hidden categories and hidden channels in working copies and stores them only
 * on Save. Each change updates the copies, sets _hasChanges and rebuilds the rows through
 * buildCategoryList(), so the rows are derived and never edited themselves. Questions and the
 * channel page run as coroutines, during which _busy blocks a second one. The channel page writes
 * into the same channel map, and its result only says whether to rebuild. Back, from the page or
 * the close option, goes through handleBackPressed(), which asks first if there are changes.
 */
#include "app/menu/filter_dialog.h"

#include "app/foundation/globals.h"
#include "app/menu/channel_filter_page.h"
#include "app/menu/filter_list.h"
#include "app/menu/filter_questions.h"
#include "app/widgets/focusable_dialog_option.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/themed_box.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace korvid::menu {

namespace {

constexpr int kCategoryRowHeight = 64;
// The list's share of the page in both directions: a page of 1920 by 1080 gives a list of 1152 by
// 648.
constexpr double kListShare = 0.6;

// Partly filtered is tested first, so it wins over the plain visible and hidden badges. With 12
// channels and 5 of them hidden, the detail reads "7 of 12 channels visible".
FilterRow rowView(const CategoryRowData& data)
{
    FilterRow row;
    row.badge = data.partlyFiltered() ? FilterRow::Badge::PartlyFiltered
                : data.isVisible      ? FilterRow::Badge::Visible
                                      : FilterRow::Badge::Hidden;
    row.name = data.name;
    row.detail = data.partlyFiltered() ? QStringLiteral("%1 of %2 channels visible")
                                             .arg(data.channelCount - data.hiddenCount)
                                             .arg(data.channelCount)
                                       : QStringLiteral("%1 channels").arg(data.channelCount);
    row.chevron = true;
    return row;
}

QString categoryHiddenText(const QString& name)
{
    return QStringLiteral("The category \"") + name +
           QStringLiteral(
               "\" is currently hidden. Would you like to show it first before filtering individual "
               "channels?");
}

// The second text of each button is the answer the question returns; openChannelFilter() compares
// it with "show", so the two must change together.
std::vector<QuestionButton> categoryHiddenButtons()
{
    return {{QStringLiteral("Cancel"), QStringLiteral("cancel")},
            {QStringLiteral("Show Category"), QStringLiteral("show")}};
}

// askAndLeave() acts on "save" and "discard" by these exact texts and treats the rest as staying.
std::vector<QuestionButton> saveChangesButtons(const glaze::Theme::Colours& colours)
{
    return {{QStringLiteral("Cancel"), QStringLiteral("cancel")},
            {QStringLiteral("Discard"), QStringLiteral("discard"), colours.warning},
            {QStringLiteral("Save"), QStringLiteral("save"), colours.accent}};
}

}  // namespace

FilterDialog::FilterDialog(Globals& globals, QString providerName, QWidget* parent)
    : QWidget(parent), _globals(globals), _providerName(std::move(providerName))
{
    setObjectName(QStringLiteral("FilterDialog"));
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    _panel = new glaze::ThemedBox(glaze::ThemeElement::Panel, this);
    _panel->setObjectName(QStringLiteral("FilterPanel"));
    outer->addWidget(_panel, 0, Qt::AlignCenter);
    auto* column = new QVBoxLayout(_panel);
    _title = new QLabel(QStringLiteral("Filter – ") + _providerName, _panel);
    _title->setObjectName(QStringLiteral("FilterTitle"));
    _title->setTextFormat(Qt::PlainText);  // source names come from outside (typed, imported)
    glaze::Theme::of(this).apply(_title, glaze::ThemeElement::Heading);
    column->addWidget(_title);
    _list = new FilterListView(kCategoryRowHeight, _panel);
    _list->setObjectName(QStringLiteral("FilterCategoryList"));
    _list->onKey = [this](QKeyEvent* event) {
        return handleListKey(event);
    };
    // A click selects the row before toggling it, because the rebuild that follows keeps the
    // current selection.
    _list->onClicked = [this](int row) {
        _list->select(row);
        toggleCategoryVisibility(row);
    };
    column->addWidget(_list);
    _close = new widgets::FocusableDialogOption(
        QStringLiteral("Close"), {}, [this] { handleBackPressed(); }, false, _panel);
    _close->setObjectName(QStringLiteral("FilterCloseButton"));
    // Lets eventFilter() see Back and Left before the option handles keys itself.
    _close->installEventFilter(this);
    column->addWidget(_close, 0, Qt::AlignRight);
    // Comes last because it fills _list and so needs the widgets in place.
    loadFiltersAndFocus();
}

int FilterDialog::selectedIndex() const
{
    return _list->rows().selected();
}

void FilterDialog::loadFiltersAndFocus()
{
    _globals.logger().logI(QStringLiteral("FilterDialog: editing the filters of ") + _providerName);
    // Must run before the filters are read below, so that editing starts from the stored state.
    _globals.reloadFiltersFromPrefs();
    filters::logUnreadableEntries(_globals, _globals.logger());
    _hiddenCats = filters::hiddenCategoryNames(_globals.hiddenCategories, _providerName);
    *_hiddenChannels = filters::hiddenChannelMap(_globals.hiddenChannels, _providerName);
    // The state that Discard returns to; taken before any edit and renewed by commitChanges().
    _originalCats = _hiddenCats;
    _originalChannels = *_hiddenChannels;
    buildCategoryList();
    // After the navigator has placed the page and settled focus for it.
    QMetaObject::invokeMethod(
        this, [this] { _list->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

// Derives every row from the catalogue and the working copies. It clears _rows, so references to a
// row do not outlive a call.
void FilterDialog::buildCategoryList()
{
    _rows.clear();
    const auto* categories = _globals.p.cats.find(_providerName);
    const auto* channels = _globals.p.chans.find(_providerName);
    if (categories) {
        _rows.reserve(static_cast<size_t>(categories->size()));
        for (const auto& [categoryId, category] : *categories) {
            CategoryRowData row;
            row.name = filters::liveCategoryName(_globals, _providerName, categoryId, &category);
            row.categoryId = categoryId;
            // A category with no channel list is still shown, with 0 channels.
            const auto* list = channels ? channels->find(categoryId) : nullptr;
            row.channelCount = list ? static_cast<int>(list->size()) : 0;
            // Categories are hidden by shown name and not by id, so two with the same name are
            // hidden and shown together.
            row.isVisible = !_hiddenCats.contains(row.name);
            const auto* hidden = _hiddenChannels->find(categoryId);
            row.hiddenCount = hidden ? static_cast<int>(hidden->size()) : 0;
            _rows.push_back(std::move(row));
        }
    }
    // Read before the reset and put back after it, limited to the last row. With no rows, select()
    // is given -1.
    const int selected = _list->rows().selected();
    _list->rows().reset(static_cast<int>(_rows.size()),
                        [this](int row) { return rowView(_rows[static_cast<size_t>(row)]); });
    _list->select(std::min(selected, static_cast<int>(_rows.size()) - 1));
}

void FilterDialog::toggleCategoryVisibility(int row)
{
    if (row < 0 || row >= static_cast<int>(_rows.size()))
        return;
    // A reference into _rows, valid only until buildCategoryList() at the end.
    const CategoryRowData& category = _rows[static_cast<size_t>(row)];
    if (category.isVisible) {
        _hiddenCats.append(category.name);
        // Hiding the whole category drops its single hidden channels; showing it again does not bring them back.
        _hiddenChannels->remove(category.categoryId);
    } else {
        _hiddenCats.removeOne(category.name);
    }
    // Records that something was touched, without comparing to the original: hiding and showing a
    // category again still brings up the question.
    _hasChanges = true;
    buildCategoryList();
}

bool FilterDialog::handleListKey(QKeyEvent* event)
{
    const int count = static_cast<int>(_rows.size());
    const int selected = selectedIndex();
    if (glaze::isActivateKey(event->key(), glaze::SpaceKey::Activates)) {
        // An empty list has no valid selection, so the index is checked before use; the key counts
        // as handled either way.
        if (count > 0 && selected >= 0 && selected < count)
            toggleCategoryVisibility(selected);
        else
            _globals.logger().logW(QStringLiteral("FilterDialog: Cannot toggle - invalid state"));
        return true;
    }
    switch (event->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
            // Leaves the switch, so the key is logged and reported as unused.
            if (count == 0)
                break;
            _list->select(std::clamp(selected + (event->key() == Qt::Key_Down ? 1 : -1), 0, count - 1));
            return true;
        case Qt::Key_Right:
            // The task goes on after this function returns; _busy keeps a second Right from
            // opening another page.
            if (selected >= 0 && selected < count)
                glaze::startGuarded(openChannelFilter(selected), {});
            return true;
        case Qt::Key_Left:
            // The way back is Left on the close option, in eventFilter().
            _close->setFocus(Qt::OtherFocusReason);
            return true;
        default:
            break;
    }
    _globals.logger().logD(QStringLiteral("FilterDialog: unhandled key %1").arg(event->key()));
    return false;
}

// For a hidden category it first asks to show it, then opens the channel page and waits for it to
// close. Every path on which the dialog survives must clear _busy, or Back and Right would stay
// blocked.
QCoro::Task<> FilterDialog::openChannelFilter(int row)
{
    if (_busy)
        co_return;
    // The dialog can be destroyed during a co_await, so this pointer is checked after each one
    // before any member is used.
    QPointer<FilterDialog> self(this);
    _busy = true;
    // A copy, because _rows is rebuilt below and may be replaced while the coroutine waits.
    const CategoryRowData category = _rows[static_cast<size_t>(row)];
    if (!category.isVisible) {
        const QString answer = co_await askFilterQuestion(
            this, QStringLiteral("Category Hidden"), categoryHiddenText(category.name), categoryHiddenButtons(), 0);
        if (!self)
            co_return;
        // Any other answer, not just "cancel", leaves the category hidden.
        if (answer != u"show") {
            _busy = false;
            co_return;
        }
        // Takes out every copy of the name so that the category really becomes visible. This
        // change stays even if nothing is altered on the channel page.
        _hiddenCats.removeAll(category.name);
        _hasChanges = true;
        buildCategoryList();
    }
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    if (!navigator) {
        _busy = false;
        co_return;
    }
    // The page shares the map itself, so its toggles are already in the working copy when it
    // closes.
    auto* page = new ChannelFilterPage(_globals, _providerName, category.categoryId, category.name, _hiddenChannels);
    glaze::Route* route = navigator->pushPageRoute(page, QStringLiteral("ChannelFilterPage"));
    // The navigator's wait ends also when the window goes first (a queued signal would be dropped with the route).
    auto result = glaze::Navigator::result(route);
    const QVariant changed = co_await std::move(result);
    if (!self)
        co_return;
    _busy = false;
    // An empty result converts to false and so counts as unchanged. Otherwise the rebuild brings
    // the new hidden counts into the rows.
    if (changed.toBool()) {
        _hasChanges = true;
        buildCategoryList();
    }
    _list->setFocus(Qt::OtherFocusReason);
}

// While a question or the channel page is open this does nothing, so a second question cannot be
// put on top of the first.
void FilterDialog::handleBackPressed()
{
    if (_busy)
        return;
    if (!_hasChanges) {
        leave();
        return;
    }
    glaze::startGuarded(askAndLeave(), {});
}

QCoro::Task<> FilterDialog::askAndLeave()
{
    QPointer<FilterDialog> self(this);
    _busy = true;
    const QString answer =
        co_await askFilterQuestion(this, QStringLiteral("Save changes?"),
                                   QStringLiteral("You have unsaved filter changes. What would you like to do?"),
                                   saveChangesButtons(glaze::Theme::of(this).colours()), -1);
    if (!self)
        co_return;
    // Cleared before the answer is looked at, so that the screen can be used again if the user
    // stays.
    _busy = false;
    if (answer == u"save") {
        commitChanges();
        leave();
    } else if (answer == u"discard") {
        revertChanges();
        leave();
    }
}

// Makes the saved state the new original as well, so a later revert would go back to what was
// stored.
void FilterDialog::commitChanges()
{
    filters::saveSourceFilters(_globals, _providerName, _hiddenCats, *_hiddenChannels);
    _originalCats = _hiddenCats;
    _originalChannels = *_hiddenChannels;
    _hasChanges = false;
    _globals.logger().logI(QStringLiteral("FilterDialog: saved the filters of ") + _providerName);
}

// Assigns into the existing map instead of replacing the pointer, as the map may be shared with a
// channel page.
void FilterDialog::revertChanges()
{
    _hiddenCats = _originalCats;
    *_hiddenChannels = _originalChannels;
    _hasChanges = false;
}

// Unlike the channel page, this pops its route without a result.
void FilterDialog::leave()
{
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    if (glaze::Route* route = navigator ? navigator->routeOf(this) : nullptr)
        navigator->removeRoute(route);
}

void FilterDialog::keyPressEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat() && glaze::isBackKey(*event, this)) {
        handleBackPressed();
        return;
    }
    event->ignore();
}

// Returning true keeps the key from the close option; other keys and events go on to it.
bool FilterDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _close && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Repeats are not acted on here: when a held Left has moved focus from the list to this
        // option, its repeats do not send it straight back.
        if (key->isAutoRepeat())
            return false;
        if (glaze::isBackKey(*key, _close)) {
            handleBackPressed();
            return true;
        }
        if (key->key() == Qt::Key_Left) {
            _list->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FilterDialog::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), glaze::Theme::of(this).colours().dimPage);
}

// The panel is centred and takes its size from its contents, so the list gets a fixed size again
// whenever the page is resized.
void FilterDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _list->setFixedSize(static_cast<int>(width() * kListShare), static_cast<int>(height() * kListShare));
}

}  // namespace korvid::menu
