// korvid-bench menu: the main menu opened offscreen over a generated catalogue of several sources, then one
// rebuild of its status lines as a channel update causes it.
#include "app/catalogue/catalogue_pipeline.h"
#include "app/foundation/globals.h"
#include "app/menu/menu_row.h"
#include "app/menu/right_drawer_view.h"
#include "bench/bench_command.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "glaze/ui/drawer_host.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/ui_kit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace korvid::bench {

namespace {

// Also fixes which stream ids fall into which category, on which the hidden channels set up in
// generate depend.
constexpr int kItemsPerCategory = 200;

// count items spread over categories of kItemsPerCategory, made by make(index, categoryId).
template <typename Item, typename Make>
void fill(CategoryMap<XCategory>& categories, CategoryMap<std::vector<Item>>& items, const QString& prefix, int count,
          Make make)
{
    // With prefix "c", items 0 to 199 go to "c0" and item 200 opens "c1". The category record is
    // made only at the first item of each group, so a count of 0 leaves no category, and a last
    // group may be partly filled.
    for (int i = 0; i < count; ++i) {
        const QString id = prefix + QString::number(i / kItemsPerCategory);
        if (i % kItemsPerCategory == 0) {
            XCategory category;
            category.categoryId = id;
            category.storedName = QStringLiteral("Category ") + id;
            categories.insertOrAssign(id, category);
        }
        items[id].push_back(make(i, id));
    }
}

// K sources sharing N channels, movies and series; every other channel has a guide id and one programme, and each
// source hides one category and a few single channels.
void generate(Globals& globals, int sources, int channels, int movies, int series)
{
    // The totals are split by integer division: 100000 channels over 5 sources give 20000 each, in
    // 100 categories, and a remainder is dropped. Numbering restarts in each source, so the
    // sources hold the same names and ids under different keys.
    for (int s = 0; s < sources; ++s) {
        const QString name = QStringLiteral("Source %1").arg(s + 1);
        ProviderDetails details;
        details.name = name;
        details.url = QStringLiteral("http://127.0.0.1:9");
        globals.pds.insertOrAssign(name, Provider{details});
        fill(globals.p.cats[name], globals.p.chans[name], QStringLiteral("c"), channels / sources,
             [&globals](int i, const QString& id) {
                 XChannel channel;
                 channel.streamId = i + 1;
                 channel.name = QStringLiteral("Channel %1").arg(i + 1);
                 channel.categoryId = id;
                 if (i % 2 == 0) {
                     channel.epgChannelId = QStringLiteral("ch%1.tv").arg(i);
                     // Guide ids repeat across sources, since each one starts again at "ch0.tv".
                     // Resizing to 1, where appending would add one per source, keeps a single
                     // programme for a shared id.
                     globals.p.epgProgs[channel.epgChannelId].resize(1);
                 }
                 return channel;
             });
        fill(globals.p.vodCats[name], globals.p.vodStreams[name], QStringLiteral("v"), movies / sources,
             [](int i, const QString& id) {
                 XStream stream;
                 stream.streamId = QString::number(i);
                 stream.name = QStringLiteral("Movie %1").arg(i);
                 stream.categoryId = id;
                 return stream;
             });
        fill(globals.p.seriesCats[name], globals.p.seriesStreams[name], QStringLiteral("s"), series / sources,
             [](int i, const QString& id) {
                 XSeriesInfo info;
                 info.name = QStringLiteral("Series %1").arg(i);
                 info.categoryId = id;
                 return info;
             });
        // Categories are hidden by their stored name, here the one fill gave to "c0", while single
        // channels are listed under the category id.
        globals.hiddenCategories[utf8(name)] = Json::array({"Category c0"});
        // Ids are index + 1, so 201, 202 and 203 are the channels at index 200 to 202, the first
        // three of "c1". They exist only when a source has more than 202 channels.
        globals.hiddenChannels[utf8(name)] = Json::object({{"c1", Json::array({201, 202, 203})}});
    }
}

int runMenu(const QStringList& arguments)
{
    // Declared before everything that may write into it, so the folder is removed last, after the
    // objects using it are gone.
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    // Set before the preferences and the catalogue are built, so that paths looked up through
    // these variables lead into the temporary folder and not to the user's own data.
    for (const char* variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(variable, QFile::encodeName(sandbox.path() + u'/' + QString::fromLatin1(variable)));
    // At least one source, because generate divides by this number.
    const int sources = std::max(1, intArgument(arguments, QStringLiteral("--sources"), 5));
    const int channels = intArgument(arguments, QStringLiteral("--channels"), 100'000);
    const int movies = intArgument(arguments, QStringLiteral("--movies"), 100'000);
    const int series = intArgument(arguments, QStringLiteral("--series"), 20'000);

    // The order of these locals matters: each is handed to a later one, and destruction runs in
    // reverse, so the view goes first and the clock and store outlive what was built on them.
    glaze::SystemClock clock;
    glaze::PreferencesStore store(sandbox.filePath(QStringLiteral("preferences.json")));
    glaze::Preferences prefs(store);
    Globals globals(clock, prefs);
    generate(globals, sources, channels, movies, series);
    CataloguePipeline catalogue(globals);
    BroadcastStream<QString> onEpgUpdate;

    QWidget view;
    view.resize(1920, 1080);
    glaze::UiKit* kit = glaze::UiKit::install(&view, clock);
    auto* home = new QWidget(&view);
    home->resize(view.size());
    kit->navigator().setHome(home);
    auto* drawers = new glaze::DrawerHost(home);
    view.show();
    // Handles the events of showing the empty window now, so that they are not counted in the
    // opening time.
    QCoreApplication::processEvents();

    // Opening: the rows with their count lines, the status lines, the first paint.
    QElapsedTimer timer;
    // Started before the menu is constructed, so the work of its constructor is part of the
    // opening time.
    timer.start();
    auto* mainMenu = new menu::RightDrawerView(
        menu::MenuServices(globals, globals.logger(), clock, home, catalogue.updates, onEpgUpdate));
    drawers->setDrawer(glaze::DrawerSide::End, mainMenu);
    drawers->open(glaze::DrawerSide::End);
    // Opening may need several turns of the event loop, so events are handled until the menu has
    // at least one row.
    while (mainMenu->rows().isEmpty())
        QCoreApplication::processEvents();
    // repaint() paints at once, where update() would only ask for a later paint, so the painting
    // falls inside the measured time.
    mainMenu->repaint();
    const double openSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    // One rebuild of the status lines, as any catalogue event causes.
    const int before = mainMenu->rebuildCount();
    timer.restart();
    catalogue.updates.notifyChannelUpdate(QStringLiteral("Source 1"));
    while (mainMenu->rebuildCount() == before)
        QCoreApplication::processEvents();
    mainMenu->repaint();
    const double rebuildSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    // The rows are counted while the menu still exists, as home is deleted before the result is
    // returned.
    const auto rows = static_cast<long long>(mainMenu->rows().size());
    std::printf("rows=%lld open_seconds=%.4f rebuild_seconds=%.4f\n", rows, openSeconds, rebuildSeconds);
    // Deleted by hand while the globals, the catalogue and the streams given to the menu are all
    // still alive.
    delete home;
    Result result;
    // The first operand is widened, so the sum is made in long long and cannot overflow int. These
    // are the totals asked for, before the split over sources.
    result.items = static_cast<long long>(channels) + movies + series;
    result.seconds = openSeconds + rebuildSeconds;
    printResult(result);
    return rows > 0 ? 0 : 1;
}

}  // namespace

KORVID_BENCH_COMMAND("menu", "menu --sources K --channels N --movies N --series N", runMenu);

}  // namespace korvid::bench
