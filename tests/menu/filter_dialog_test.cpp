// The filter screen and its channel page, driven by keys offscreen over a small catalogue and the stored filters.
#include "app/menu/base_rows.h"
#include "app/menu/channel_filter_page.h"
#include "app/menu/filter_dialog.h"
#include "app/menu/filter_list.h"
#include "tests/menu/menu_window.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <optional>
#include <vector>

namespace korvid::menu {
namespace {

// Drives the category filter screen and the channel page it opens by key presses, and checks the
// result in the preferences, the navigator and the widgets. Stored filters are written before the
// screen opens, then each key is tapped and the clock settled so that the next key meets a
// finished screen. Changes stay in the screen's working state until the question asked on leaving
// is answered with "Save". Most of the behaviour is a table of starting filters, keys and a check;
// single tests cover focus, a large category, titles and the way in from the menu.
const QString kSource = QStringLiteral("Box");

// A window with the source "Box": category 1 "News" of 10 channels (ids 101-110), categories 2 and 3 both
// "Sports" (4 and 6 channels) and category 4 "Movies" (3 channels); and a source "Other" with one category.
class FilterWindow : public test::MenuWindow {
public:
    // The four categories of "Box" add up to 10 + 4 + 6 + 3 = 23 channels, the number the menu row
    // shows. The id ranges do not overlap, so an id in a stored filter points to one category.
    FilterWindow()
    {
        addCategory(kSource, QStringLiteral("1"), QStringLiteral("News"), 10, 101);
        addCategory(kSource, QStringLiteral("2"), QStringLiteral("Sports"), 4, 201);
        addCategory(kSource, QStringLiteral("3"), QStringLiteral("Sports"), 6, 301);
        addCategory(kSource, QStringLiteral("4"), QStringLiteral("Movies"), 3, 401);
        addCategory(QStringLiteral("Other"), QStringLiteral("9"), QStringLiteral("News"), 2, 901);
        addSource(kSource);
        addSource(QStringLiteral("Other"));
        show();
    }

    // Ids count up from firstId: 4 channels from 201 get 201 to 204 and the names "Sports 1" to
    // "Sports 4". Calling it again with the same id replaces the category but appends to its
    // channels.
    void addCategory(const QString& source, const QString& id, const QString& name, int channels, qint64 firstId)
    {
        XCategory category;
        category.categoryId = id;
        category.storedName = name;
        globals.p.cats[source].insertOrAssign(id, category);
        auto& list = globals.p.chans[source][id];
        for (int i = 0; i < channels; ++i) {
            XChannel channel;
            channel.streamId = firstId + i;
            channel.name = QStringLiteral("%1 %2").arg(name).arg(i + 1);
            list.push_back(channel);
        }
    }

    // Stores the filters as text, as the preferences hold them (null: absent).
    void storeFilters(const char* categories, const char* channels)
    {
        if (categories)
            prefs.setString(QStringLiteral("hidden_categories"), QString::fromUtf8(categories));
        if (channels)
            prefs.setString(QStringLiteral("hidden_channels"), QString::fromUtf8(channels));
    }

    // Returns a plain pointer to a screen that the navigator shows and may delete on closing. A
    // caller that closes it and looks at it afterwards needs a guarded pointer.
    FilterDialog* open()
    {
        auto* dialog = new FilterDialog(globals, kSource);
        kit().navigator().pushPageRoute(dialog, QStringLiteral("FilterDialog"));
        settle();
        return dialog;
    }

    // The qualified name is needed: inside the class, a bare settle would find this member and not
    // the free function.
    void settle() { korvid::test::settle(clock); }

    // Settles after the key, so routes, questions and focus are in place for the next one. Use
    // press alone to send keys in quick succession.
    void tap(Qt::Key key)
    {
        press(key);
        settle();
    }

    // An absent key gives nullopt, which lets a check tell "never written" from "written as
    // empty".
    [[nodiscard]] std::optional<QString> stored(const QString& key) const
    {
        const std::optional<glaze::Value> value = prefs.get(key);
        return value ? std::optional<QString>(value->toString()) : std::nullopt;
    }

    [[nodiscard]] QString currentRoute() { return kit().navigator().currentRouteName(); }

    // The title of the question on top, or "".
    QString questionTitle()
    {
        QWidget* dialog = topDialog();
        if (!dialog)
            return {};
        const auto labels = dialog->findChildren<QLabel*>();
        // Relies on the title being the first label among the dialog's children; a label placed
        // before it would be returned instead.
        return labels.isEmpty() ? QString() : labels.first()->text();
    }
};

// Keys: Escape asks "Save changes?", Left then reaches "Save", Right "Cancel" (then Right again: "Discard").
const std::vector<Qt::Key> kSaveAndLeave{Qt::Key_Escape, Qt::Key_Left, Qt::Key_Return};
const std::vector<Qt::Key> kDiscardAndLeave{Qt::Key_Escape, Qt::Key_Right, Qt::Key_Right, Qt::Key_Return};

// Joins a case's own keys with a shared ending. The left side is taken by value, so the shared
// constants stay unchanged. A braced list cannot be an operand, which is why the cases spell out
// the vector type.
std::vector<Qt::Key> operator+(std::vector<Qt::Key> a, const std::vector<Qt::Key>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One run of the screen: filters as stored, keys to tap, and a check of the outcome.
struct FilterCase {
    const char* name;
    const char* storedCategories;  // null: absent
    const char* storedChannels;
    // May be empty, and then the check sees the screen just as it opened.
    std::vector<Qt::Key> keys;
    // The dialog is null here if the keys closed the screen and it was deleted, so checks of cases
    // that leave do not use it.
    std::function<void(FilterWindow&, FilterDialog*)> check;
};

class Filters : public testing::TestWithParam<FilterCase> {};

TEST_P(Filters, KeysChangeTheFiltersAsStored)
{
    FilterWindow window;
    window.storeFilters(GetParam().storedCategories, GetParam().storedChannels);
    // Guarded, because the keys of many cases close the screen before the check gets the pointer.
    QPointer<FilterDialog> dialog = window.open();
    // The key sequences count from the first row of the list, so they mean nothing if the focus
    // starts elsewhere.
    ASSERT_EQ(window.focused(), dialog->categoryList());
    for (Qt::Key key : GetParam().keys)
        window.tap(key);
    GetParam().check(window, dialog);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Filters,
    testing::Values(
        FilterCase{"HidingACategoryDropsItsHiddenChannelsOnSave", nullptr, R"({"Box":{"1":[101,102,103],"4":[401]}})",
                   std::vector<Qt::Key>{Qt::Key_Return} + kSaveAndLeave,
                   [](FilterWindow& w, FilterDialog*) {
                       EXPECT_EQ(w.currentRoute(), QStringLiteral("/")) << "the screen did not close";
                       // Categories are stored by name, whereas channels are stored under the
                       // category's id.
                       EXPECT_EQ(w.stored(QStringLiteral("hidden_categories")), QStringLiteral(R"({"Box":["News"]})"));
                       // Hiding News removes the whole entry "1" with 101 to 103, while 401 under
                       // Movies stays.
                       EXPECT_EQ(w.stored(QStringLiteral("hidden_channels")), QStringLiteral(R"({"Box":{"4":[401]}})"));
                   }},
        FilterCase{"ThreeOfTenHiddenArePartlyFiltered",
                   nullptr,
                   R"({"Box":{"1":[101,105,110]}})",
                   {},
                   [](FilterWindow&, FilterDialog* dialog) {
                       const FilterRow row = dialog->categoryList()->rows().row(0);
                       // 10 channels less the 3 hidden ones leaves 7.
                       EXPECT_EQ(row.detail, QStringLiteral("7 of 10 channels visible"));
                       EXPECT_EQ(row.badge, FilterRow::Badge::PartlyFiltered);
                       EXPECT_EQ(badgeColour(row.badge, glaze::Theme().colours()), QColor(255, 152, 0));
                   }},
        FilterCase{"AllTenHiddenOneByOneShowTheCategoryState",
                   nullptr,
                   R"({"Box":{"1":[101,102,103,104,105,106,107,108,109,110]}})",
                   {},
                   [](FilterWindow&, FilterDialog* dialog) {
                       const FilterRow row = dialog->categoryList()->rows().row(0);
                       // With every channel hidden singly the category itself is still not hidden,
                       // so the row shows the plain count and the visible badge, not "0 of 10
                       // channels visible".
                       EXPECT_EQ(row.detail, QStringLiteral("10 channels"));
                       EXPECT_EQ(row.badge, FilterRow::Badge::Visible);
                       EXPECT_EQ(badgeColour(row.badge, glaze::Theme().colours()), QColor(76, 175, 80));
                   }},
        FilterCase{
            "CategoriesSharingANameHideTogetherAndBothCount", nullptr, nullptr,
            std::vector<Qt::Key>{Qt::Key_Down, Qt::Key_Space} + kSaveAndLeave,
            [](FilterWindow& w, FilterDialog*) {
                // One Down reaches the first "Sports". The name is stored once and covers both
                // categories, ids 2 and 3.
                EXPECT_EQ(w.stored(QStringLiteral("hidden_categories")), QStringLiteral(R"({"Box":["Sports"]})"));
                // Both categories count: 4 + 6 = 10. The total in the menu row stays at 23, as
                // hidden channels are not taken off it.
                EXPECT_EQ(countFilteredChannels(w.globals, kSource), 10);
                RightDrawerView* menu = w.openMenu();
                EXPECT_NE(test::MenuWindow::rowTitled(menu, QStringLiteral("Box\n   Channels:23\n   Filtered:10")),
                          nullptr);
            }},
        FilterCase{"SaveLeavesOtherSourcesAsStored", R"({"Other":["News",7],"Box":[]})",
                   R"({"Odd":"not a map","Other":{"9":[901,"x"]}})",
                   std::vector<Qt::Key>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} + kSaveAndLeave,
                   [](FilterWindow& w, FilterDialog*) {
                       // Three Downs reach Movies in the last row. Only the list of "Box" is
                       // rewritten; the 7 in the other source's list is no name and must still
                       // come back as it was.
                       EXPECT_EQ(w.stored(QStringLiteral("hidden_categories")),
                                 QStringLiteral(R"({"Other":["News",7],"Box":["Movies"]})"));
                       // The text entry "Odd" and the "x" among the ids survive too. Saving adds
                       // an empty map for "Box" although no channel was hidden. The comparison is
                       // on text, so the order of the keys counts as well.
                       EXPECT_EQ(w.stored(QStringLiteral("hidden_channels")),
                                 QStringLiteral(R"({"Odd":"not a map","Other":{"9":[901,"x"]},"Box":{}})"));
                   }},
        FilterCase{"DiscardWritesNothing", R"({"Box":["Movies"]})", nullptr,
                   std::vector<Qt::Key>{Qt::Key_Return, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} +
                       kDiscardAndLeave,
                   [](FilterWindow& w, FilterDialog*) {
                       EXPECT_EQ(w.currentRoute(), QStringLiteral("/"));
                       // The keys hid News and showed Movies again, so this would read "News" if
                       // the changes had been written.
                       EXPECT_EQ(w.stored(QStringLiteral("hidden_categories")),
                                 QStringLiteral(R"({"Box":["Movies"]})"));
                       // The key was absent at the start and must stay absent, not turn into an
                       // empty map.
                       EXPECT_EQ(w.stored(QStringLiteral("hidden_channels")), std::nullopt);
                       // The filters in memory must match too: a discarded change may not reach
                       // the shared state either.
                       EXPECT_EQ(filters::hiddenCategoryNames(w.globals.hiddenCategories, kSource),
                                 QStringList{QStringLiteral("Movies")});
                   }},
        FilterCase{"SaveChangesCancelStaysWithTheChanges",
                   nullptr,
                   nullptr,
                   {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Right, Qt::Key_Return},
                   [](FilterWindow& w, FilterDialog* dialog) {
                       // The question was answered with "Cancel", so the screen must still be
                       // alive.
                       ASSERT_NE(dialog, nullptr);
                       EXPECT_EQ(w.currentRoute(), QStringLiteral("FilterDialog"));
                       EXPECT_TRUE(dialog->hasChanges());
                       EXPECT_EQ(dialog->hiddenCategories(), QStringList{QStringLiteral("News")});
                       // The change is in the screen's working list only; the preferences have no
                       // entry yet.
                       EXPECT_EQ(w.stored(QStringLiteral("hidden_categories")), std::nullopt);
                   }},
        FilterCase{"LeavingWithoutChangesAsksNothing",
                   nullptr,
                   nullptr,
                   {Qt::Key_Down, Qt::Key_Escape},
                   [](FilterWindow& w, FilterDialog*) {
                       EXPECT_EQ(w.currentRoute(), QStringLiteral("/"));
                       // Moving the selection is no change, so Escape closes the screen with no
                       // question in between.
                       EXPECT_EQ(w.topDialog(), nullptr);
                   }},
        FilterCase{"UpOnTheFirstAndDownOnTheLastRowStay",
                   nullptr,
                   nullptr,
                   {Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down},
                   [](FilterWindow&, FilterDialog* dialog) {
                       // Up leaves row 0 selected, three Downs reach row 3, and the last two have
                       // nowhere to go.
                       EXPECT_EQ(dialog->selectedIndex(), 3);
                   }},
        FilterCase{"LeftGoesToCloseAndCloseLeaves",
                   nullptr,
                   nullptr,
                   {Qt::Key_Left},
                   [](FilterWindow& w, FilterDialog* dialog) {
                       ASSERT_EQ(w.focused(), dialog->closeButton());
                       w.tap(Qt::Key_Left);
                       // Left goes both ways between the list and the close button.
                       EXPECT_EQ(w.focused(), dialog->categoryList());
                       w.tap(Qt::Key_Left);
                       // Escape leaves from the close button as well, not just from the list.
                       w.tap(Qt::Key_Escape);
                       EXPECT_EQ(w.currentRoute(), QStringLiteral("/"));
                   }},
        FilterCase{"RightOnAHiddenCategoryAsksFirstAndCancelOpensNothing",
                   R"({"Box":["News"]})",
                   nullptr,
                   {Qt::Key_Right},
                   [](FilterWindow& w, FilterDialog* dialog) {
                       // A hidden category's channels are not opened directly; Right asks first.
                       EXPECT_EQ(w.questionTitle(), QStringLiteral("Category Hidden"));
                       w.tap(Qt::Key_Return);  // "Cancel" has the focus
                       EXPECT_EQ(w.currentRoute(), QStringLiteral("FilterDialog"));
                       EXPECT_FALSE(dialog->hasChanges());
                       // Cancelling leaves the category hidden, and so there is nothing to save.
                       EXPECT_FALSE(dialog->categoryRows()[0].isVisible);
                   }},
        FilterCase{"ShowCategoryShowsItAndOpensItsChannels",
                   R"({"Box":["News"]})",
                   nullptr,
                   {Qt::Key_Right, Qt::Key_Right, Qt::Key_Return},
                   [](FilterWindow& w, FilterDialog* dialog) {
                       // The first Right asks, the second moves from "Cancel" to the other button,
                       // and Return accepts.
                       EXPECT_EQ(w.currentRoute(), QStringLiteral("ChannelFilterPage"));
                       EXPECT_TRUE(dialog->categoryRows()[0].isVisible);
                       // Showing the category counts as a change by itself, before any channel is
                       // toggled.
                       EXPECT_TRUE(dialog->hasChanges());
                   }},
        FilterCase{"ChannelTogglesCountOnTheCategoryAndSave", nullptr, R"({"Box":{"1":[103]}})",
                   std::vector<Qt::Key>{Qt::Key_Right, Qt::Key_Return, Qt::Key_Down, Qt::Key_Space, Qt::Key_Down,
                                        Qt::Key_Return, Qt::Key_Escape} +
                       kSaveAndLeave,
                   [](FilterWindow& w, FilterDialog*) {
                       // 103 shown again, 101 and 102 hidden in that order.
                       EXPECT_EQ(w.stored(QStringLiteral("hidden_channels")),
                                 QStringLiteral(R"({"Box":{"1":[101,102]}})"));
                   }},
        FilterCase{"HidingAndShowingAChannelAgainSavesAnEmptyList", nullptr, nullptr,
                   std::vector<Qt::Key>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Return, Qt::Key_Return, Qt::Key_Escape} +
                       kSaveAndLeave,
                   [](FilterWindow& w, FilterDialog*) {
                       // The second toggle empties the list of category 2 but keeps its entry.
                       // Hiding a whole category, by contrast, drops the entry.
                       EXPECT_EQ(w.stored(QStringLiteral("hidden_channels")), QStringLiteral(R"({"Box":{"2":[]}})"));
                   }}),
    test::CaseName());

TEST(SaveChangesQuestion, GivesNoButtonTheFirstFocus)
{
    FilterWindow window;
    window.open();
    // Hides the first category, because without a change Escape would close the screen unasked.
    window.tap(Qt::Key_Return);
    window.tap(Qt::Key_Escape);
    ASSERT_EQ(window.questionTitle(), QStringLiteral("Save changes?"));
    EXPECT_EQ(qobject_cast<QPushButton*>(window.focused()), nullptr);
    // The focus is on the dialog itself, so an arrow key has to come before Return; the shared key
    // sequences start with one for that reason.
    EXPECT_EQ(window.focused(), window.topDialog());
    window.tap(Qt::Key_Escape);
    EXPECT_EQ(window.topDialog(), nullptr);
    // Escape on the question closes the question alone and the filter screen stays open.
    EXPECT_EQ(window.currentRoute(), QStringLiteral("FilterDialog"));
}

TEST(ChannelPage, StartsFromTheWorkingMapOfTheFilterScreen)
{
    FilterWindow window;
    window.storeFilters(nullptr, R"({"Box":{"1":[101,102]}})");
    FilterDialog* dialog = window.open();
    // Hiding and showing News drops its single hidden channels from the working map only.
    window.tap(Qt::Key_Return);
    window.tap(Qt::Key_Return);
    window.tap(Qt::Key_Right);
    auto* page = qobject_cast<ChannelFilterPage*>(window.kit().navigator().current()->widget());
    ASSERT_NE(page, nullptr);
    // The stored 101 and 102 are still in the preferences, so an empty set shows that the page
    // took the screen's working map instead.
    EXPECT_TRUE(page->hiddenStreamIds().empty());
    EXPECT_EQ(dialog->categoryRows()[0].hiddenCount, 0);
}

TEST(ChannelPage, ATenThousandChannelCategoryOpensAndMovesByKeys)
{
    FilterWindow window;
    // Added before the screen opens, so it becomes the fifth row, index 4, which the four Downs
    // below reach.
    window.addCategory(kSource, QStringLiteral("big"), QStringLiteral("Everything"), 10'000, 1'000'000);
    FilterDialog* dialog = window.open();
    for (int i = 0; i < 4; ++i)
        window.tap(Qt::Key_Down);
    window.tap(Qt::Key_Right);
    auto* page = qobject_cast<ChannelFilterPage*>(window.kit().navigator().current()->widget());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->channels().size(), 10'000u);
    ASSERT_EQ(window.focused(), page->channelList());
    // Pressed without settling in between, so the list must keep up with 300 moves that arrive
    // back to back.
    for (int i = 0; i < 300; ++i)
        window.press(Qt::Key_Down);
    window.settle();
    EXPECT_EQ(page->selectedIndex(), 300);
    FilterListView* list = page->channelList();
    // The selected index can be right while the list has not scrolled, so the centre of the row is
    // checked against the visible area.
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->rows().index(300)).center()))
        << "the selected row is not on screen";
    window.tap(Qt::Key_Space);
    // The row index is added to the first id: 1'000'000 + 300.
    EXPECT_EQ(page->hiddenStreamIds(), std::vector<qint64>{1'000'300});
    // A held key acts once.
    window.hold(Qt::Key_Up, 500);
    // Holding Up for 500 ms moves one row, from 300 to 299, with no repeats.
    EXPECT_EQ(page->selectedIndex(), 299);

    window.tap(Qt::Key_Escape);
    EXPECT_EQ(window.currentRoute(), QStringLiteral("FilterDialog"));
    // Leaving the page hands its hidden channel back to the category row, which then shows 10000 -
    // 1 = 9999 visible.
    EXPECT_EQ(dialog->categoryRows()[4].hiddenCount, 1);
    EXPECT_EQ(dialog->categoryList()->rows().row(4).detail, QStringLiteral("9999 of 10000 channels visible"));
}

// What a label shows, as a screen reader gets it: a title that took its text as markup would lose the tags and show
// a picture.
QString shownText(QLabel* label)
{
    // A missing label or interface gives an empty text, so the comparison fails and nothing null
    // is followed.
    QAccessibleInterface* shown = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
    return shown ? shown->text(QAccessible::Name) : QString();
}

// Source names are typed or imported and category names come from the source's server: both titles show them as
// the characters they are.
TEST(FilterTitles, ShowNamesWrittenAsMarkupAsTheirCharacters)
{
    const QString markup = QStringLiteral("<img src=x onerror=alert(1)><b>News</b>");
    FilterWindow window;
    // The same string names the source and the category, so one value checks both titles.
    window.addCategory(markup, QStringLiteral("1"), markup, 2, 101);
    // Built here because the window's own open is fixed to the source "Box".
    auto* dialog = new FilterDialog(window.globals, markup);
    window.kit().navigator().pushPageRoute(dialog, QStringLiteral("FilterDialog"));
    window.settle();
    EXPECT_EQ(shownText(dialog->findChild<QLabel*>(QStringLiteral("FilterTitle"))),
              QStringLiteral("Filter – ") + markup);

    window.tap(Qt::Key_Right);
    auto* page = qobject_cast<ChannelFilterPage*>(window.kit().navigator().current()->widget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shownText(page->findChild<QLabel*>(QStringLiteral("ChannelFilterTitle"))),
              QStringLiteral("Filter – ") + markup);
}

TEST(SourceDialog, FilterOptionOpensTheFilterScreenOfTheSource)
{
    FilterWindow window;
    RightDrawerView* menu = window.openMenu();
    test::MenuWindow::rowTitled(menu, QStringLiteral("Box\n   Channels:23"))->activate();
    window.settle();
    // The source's dialog opens only after this delay, so the keys below would miss it without the
    // advance.
    window.advance(MainMenuActions::kSourceDialogDelayMs);
    window.settle();
    // The first option has the focus, and one Down reaches the filter option.
    window.tap(Qt::Key_Down);
    window.tap(Qt::Key_Return);
    window.settle();
    ASSERT_EQ(window.currentRoute(), QStringLiteral("FilterDialog"));
    auto* dialog = qobject_cast<FilterDialog*>(window.kit().navigator().current()->widget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("FilterTitle"))->text(), QStringLiteral("Filter – Box"));
    // Both "Sports" categories get a row of their own, although they share a name.
    EXPECT_EQ(dialog->categoryRows().size(), 4u);
}

}  // namespace
}  // namespace korvid::menu
