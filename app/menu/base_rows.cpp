/*
 * Builds the rows of the main menu in display order from the sources held in Globals and a fixed
 * table. baseRows() sorts the source names, makes a row for each enabled source and adds the fixed
 * rows after a divider. A source row's title carries count lines, one of which comes from
 * countFilteredChannels(), which adds up hidden categories and single hidden channels. The rows
 * are built afresh at each call, so a change in sources or filters shows only after another call.
 */
#include "app/menu/base_rows.h"

#include "app/catalogue/compact_count.h"
#include "app/catalogue/source_counts.h"
#include "app/filters/hidden_filters.h"
#include "app/foundation/globals.h"

#include <algorithm>
#include <array>

namespace korvid::menu {

namespace {

// Holds plain UTF-16 literals so that the table below can be constexpr; baseRows() turns them into
// QString.
struct FixedRow {
    MenuRowId id;
    const char16_t* title;
    const char16_t* icon;
};

// After the divider that follows "Add Provider", in this order.
constexpr std::array<FixedRow, 17> kFixedRows{{
    {MenuRowId::AppSettings, u"App Settings", u"settings_applications"},
    {MenuRowId::RemoteProvision, u"Remote Provision", u"settings_remote"},
    {MenuRowId::RefreshGuide, u"Refresh Guide Data (EPG)", u"refresh"},
    {MenuRowId::ClearGuideCache, u"Clear EPG Cache", u"delete_sweep"},
    {MenuRowId::ClearImageCache, u"Clear Image Cache", u"broken_image"},
    {MenuRowId::ClearAllCaches, u"Clear All Caches", u"cleaning_services"},
    {MenuRowId::ClearAllCacheFiles, u"Clear All Cache Files", u"delete_forever"},
    {MenuRowId::ForceRedownload, u"Refresh Cache (Force Redownload)", u"sync"},
    {MenuRowId::CheckForUpdates, u"Check for Updates", u"system_update"},
    {MenuRowId::Acknowledgments, u"Acknowledgments", u"info_outline"},
    {MenuRowId::About, u"About", u"info"},
    {MenuRowId::ResetApp, u"Reset App", u"dangerous"},
    {MenuRowId::DebugCache, u"Debug Cache", u"storage"},
    {MenuRowId::EpgCoverageDebug, u"EPG Coverage Debug", u"assessment"},
    {MenuRowId::DebugLog, u"Debug Log", u"bug_report"},
    {MenuRowId::Label, u"-", u""},
    {MenuRowId::ExitApp, u"Exit App", u"exit_to_app"},
}};

// Puts the name on the first line and each count above zero on an indented line of its own. With 5
// channels, 2 hidden and nothing else, the title has three lines: the name, "Channels:" and
// "Filtered:".
QString sourceRowTitle(Globals& globals, const QString& name)
{
    const SourceCounts counts = countSourceItems(globals, name);
    const std::array<std::pair<const char16_t*, int>, 5> lines{{
        {u"Channels:", counts.channels},
        {u"Movies:", counts.movies},
        {u"Series:", counts.series},
        {u"Guide:", counts.programmes},
        {u"Filtered:", countFilteredChannels(globals, name)},
    }};
    QString title = name;
    for (const auto& [label, count] : lines) {
        // A source with nothing loaded and nothing hidden keeps just its name.
        if (count > 0)
            title += QStringLiteral("\n   ") + QString::fromUtf16(label) + compactCount(count);
    }
    return title;
}

MenuItemData baseRow(MenuRowId id, QString title, QString icon = {}, bool autofocus = false, QString providerName = {})
{
    MenuItemData row;
    row.id = id;
    row.title = std::move(title);
    row.icon = std::move(icon);
    // An action that does nothing, so the row can be tapped before the menu puts its own in.
    row.onTap = [] {
    };
    row.autofocus = autofocus;
    row.providerName = std::move(providerName);
    return row;
}

}  // namespace

std::vector<MenuItemData> baseRows(Globals& globals)
{
    QStringList names;
    for (const auto& [name, provider] : globals.pds)
        names.append(name);
    // Names that differ only in case compare equal, and std::sort leaves the order of equal names
    // open.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });

    std::vector<MenuItemData> rows;
    // The names include disabled sources, so this row stays when every source is switched off.
    if (!names.isEmpty())
        rows.push_back(baseRow(MenuRowId::ManageProviders, QStringLiteral("Manage Providers")));
    // The first enabled source takes the autofocus; if there is none, "Add Provider" takes it
    // further down.
    bool sourceRowAdded = false;
    for (const QString& name : names) {
        // The name was taken from this same map above, so the lookup has an entry to return.
        if (!globals.pds.find(name)->details.enabled)
            continue;
        rows.push_back(baseRow(MenuRowId::Source, sourceRowTitle(globals, name),
                               QStringLiteral("settings_input_component"), !sourceRowAdded, name));
        sourceRowAdded = true;
    }
    rows.push_back(
        baseRow(MenuRowId::AddProvider, QStringLiteral("Add Provider"), QStringLiteral("add"), !sourceRowAdded));
    rows.push_back(MenuItemData::divider());
    for (const FixedRow& row : kFixedRows)
        rows.push_back(baseRow(row.id, QString::fromUtf16(row.title), QString::fromUtf16(row.icon)));
    return rows;
}

int countFilteredChannels(Globals& globals, const QString& providerName)
{
    int total = 0;
    const auto* categories = globals.p.cats.find(providerName);
    const auto* channels = globals.p.chans.find(providerName);
    const QStringList hiddenNames = filters::hiddenCategoryNames(globals.hiddenCategories, providerName);
    // Hidden categories can only be counted through the loaded lists; without them just the single
    // hidden channels below count.
    if (categories && channels && !hiddenNames.isEmpty()) {
        for (const auto& [categoryId, category] : *categories) {
            const QString shownName = filters::liveCategoryName(globals, providerName, categoryId, &category);
            // A name listed twice counts its categories twice, as each listed name counts its own matches.
            const auto times = static_cast<int>(hiddenNames.count(shownName));
            // A category that is not hidden has times 0 and skips the lookup. A list of 40
            // channels whose name is listed twice adds 80.
            if (const auto* list = times > 0 ? channels->find(categoryId) : nullptr)
                total += times * static_cast<int>(list->size());
        }
    }
    // These are the stored ids, counted without looking at the catalogue.
    for (const auto& [categoryId, ids] : filters::hiddenChannelMap(globals.hiddenChannels, providerName))
        total += static_cast<int>(ids.size());
    return total;
}

}  // namespace korvid::menu
