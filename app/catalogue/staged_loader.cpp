/*
 * Loads catalogue data as a chain of coroutines: processRemainingDataInStages runs the stages in
 * turn, runStage splits a stage's sources into pairs, and runSourceStep fetches one source through
 * the catalogue worker. Once a stage has reported its end, startRecoveries looks at the stored
 * category names and launches a detached refetch for the sources whose names say too little. The
 * loader can be destroyed while a coroutine waits, so a coroutine that uses members after a wait
 * holds a QPointer and returns when it is null. Coroutine parameters are taken by value, so that
 * the frame owns what it reads after a wait.
 */
#include "app/catalogue/staged_loader.h"

#include "app/catalogue/catalogue_updates.h"
#include "app/catalogue/category_data_processor.h"
#include "app/catalogue/compute_moved.h"
#include "app/foundation/globals.h"
#include "app/sources/xstream_utils.h"

#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <QPointer>

namespace korvid {

namespace {

struct StageText {
    DataType type;  // the progress events' data type
    QString title;  // in the stage's log lines
};

StageText stageTextOf(StagedLoader::Stage stage)
{
    switch (stage) {
        case StagedLoader::Stage::channels:
            return {DataType::channels, QStringLiteral("channels")};
        case StagedLoader::Stage::vod:
            return {DataType::vod, QStringLiteral("VOD")};
        case StagedLoader::Stage::series:
            return {DataType::series, QStringLiteral("Series")};
    }
    // The switch returns for the three named stages; this keeps a result for a value outside the
    // enumeration.
    return {DataType::channels, QStringLiteral("channels")};
}

// What recovery of one kind of category works with.
struct RecoveryKind {
    QString prefix;
    CategoryKind kind;
    QString action;
    // A pointer to the ProviderData member that holds this kind's categories. recoverCategories
    // applies it to the globals' data, so one body can fill any of the three tables.
    OrderedMap<QString, CategoryMap<XCategory>> ProviderData::*table;
};

RecoveryKind recoveryOf(StagedLoader::Stage stage)
{
    switch (stage) {
        case StagedLoader::Stage::vod:
            return {QStringLiteral("VodRecovery"), CategoryKind::movie, QStringLiteral("get_vod_categories"),
                    &ProviderData::vodCats};
        case StagedLoader::Stage::series:
            return {QStringLiteral("SeriesRecovery"), CategoryKind::series, QStringLiteral("get_series_categories"),
                    &ProviderData::seriesCats};
        // Live recovery doubles as the fallback, so this case leaves the switch for the return
        // below.
        case StagedLoader::Stage::channels:
            break;
    }
    return {QStringLiteral("LiveRecovery"), CategoryKind::live, QStringLiteral("get_live_categories"),
            &ProviderData::cats};
}

}  // namespace

// The globals, catalogue and updates are kept as references and must outlive the loader. The
// downloads object gives recovery an HTTP cache to refetch through, apart from the worker that the
// stages use.
StagedLoader::StagedLoader(Globals& globals, CategoryDataProcessor& catalogue, CatalogueUpdates& updates,
                           StagedLoaderOptions options, QObject* parent)
    : QObject(parent),
      _globals(globals),
      _catalogue(catalogue),
      _updates(updates),
      _options(options),
      _downloads(globals.logger(), globals.clock(), kDownloadCeilings)
{
}

StagedLoader::~StagedLoader() = default;

void StagedLoader::logI(const QString& text) const
{
    _globals.logger().logI(text);
}

QCoro::Task<> StagedLoader::processRemainingDataInStages(ProviderRegistry providers)
{
    if (providers.empty())
        co_return;
    // Turns null when the loader is destroyed. It lives in the coroutine frame, so it can still be
    // tested after a wait, when touching a member directly could reach a dead object.
    QPointer<StagedLoader> self(this);
    logI(QStringLiteral("CategoryDataProcessor: Starting staged processing of remaining data"));
    const Stage stages[] = {Stage::channels, Stage::vod, Stage::series};
    for (const Stage stage : stages) {
        // The pause separates stages, so the channels stage starts at once and the other two wait
        // first, 250 ms each by default.
        if (stage != Stage::channels) {
            co_await _globals.clock().sleep(_options.stagePauseMs);
            if (!self)
                co_return;
        }
        // The stage is awaited to its end before the next begins, so sources of two stages do not
        // load side by side here. The recoveries a stage launches can still be running during the
        // next one.
        auto running = runStage(stage, providers);
        co_await std::move(running);
        if (!self)
            co_return;
    }
    logI(QStringLiteral("CategoryDataProcessor: Completed all staged data processing"));
}

QCoro::Task<> StagedLoader::runStage(Stage stage, ProviderRegistry providers)
{
    QPointer<StagedLoader> self(this);
    const StageText text = stageTextOf(stage);
    logI(QStringLiteral("CategoryDataProcessor: Starting %1 stage").arg(text.title));
    _updates.notifyLoadProgress({text.type, QStringLiteral("all"), 0, false});

    // Names and details are copied before the first wait. The VOD and series stages take just the
    // sources with VOD enabled, while the channels stage takes all of them.
    std::vector<std::pair<QString, ProviderDetails>> names;
    for (const auto& [name, provider] : providers)
        if (stage == Stage::channels || provider.details.vodEnabled)
            names.emplace_back(name, provider.details);
    // The series stage counts its own sources; the others count every source of the load.
    const int denominator =
        static_cast<int>(stage == Stage::series ? static_cast<qsizetype>(names.size()) : providers.size());
    int finished = 0;
    // With five sources the batches are 0-1, 2-3 and 4, with the batch pause before the second and
    // the third.
    for (std::size_t start = 0; start < names.size(); start += 2) {
        if (start > 0) {
            co_await _globals.clock().sleep(_options.batchPauseMs);
            if (!self)
                co_return;
        }
        // Both steps of a batch start at once and interleave at their waits.
        std::vector<QCoro::Task<bool>> batch;
        const std::size_t end = std::min(names.size(), start + 2);
        for (std::size_t i = start; i < end; ++i)
            batch.push_back(runSourceStep(stage, names[i].first, names[i].second));
        // Results are collected in list order: if the second source of a pair finishes first, its
        // progress event still waits for the first one.
        for (std::size_t i = start; i < end; ++i) {
            const bool succeeded = co_await std::move(batch[i - start]);
            if (!self)
                co_return;
            // A failed source sends no progress event and does not raise the count; the remaining
            // sources go on.
            if (!succeeded)
                continue;
            // In the VOD stage, four sources of which three have VOD enabled give 25, 50 and 75
            // percent here. The closing event after the loop brings the stage to 100, also when
            // sources failed or none took part.
            ++finished;
            _updates.notifyLoadProgress(
                {text.type, names[i].first, denominator > 0 ? finished * 100 / denominator : 100, false});
        }
    }
    _updates.notifyLoadProgress({text.type, QStringLiteral("all"), 100, true});
    logI(QStringLiteral("CategoryDataProcessor: Completed %1 stage").arg(text.title));
    // Comes after the sources of the stage have been loaded, because the decision to recover is
    // made from the categories then stored.
    startRecoveries(stage, providers);
}

QCoro::Task<> StagedLoader::loadThroughWorker(QString name, Provider provider)
{
    // A registry with a single entry makes the worker load this source alone. An exception passes
    // through to runSourceStep, and no member is used after the wait, so no QPointer is needed
    // here.
    ProviderRegistry one;
    one.insertOrAssign(name, std::move(provider));
    auto loading = _catalogue.processCategories(std::move(one));
    co_await std::move(loading);
}

// True means that the source counts towards the stage's progress, not that something was fetched:
// sources with nothing to do in the stage also return true. False comes from an error that reaches
// the outer handler or from a loader that is gone.
QCoro::Task<bool> StagedLoader::runSourceStep(Stage stage, QString name, ProviderDetails details)
{
    QPointer<StagedLoader> self(this);
    try {
        if (stage == Stage::channels) {
            // An Xtream source's channels come with its whole catalogue in the VOD stage; one with movies and
            // series off has no VOD stage, so its channels are loaded here.
            if (details.isXtream() && details.vodEnabled) {
                logI(QStringLiteral("XStream channels for %1 are typically loaded with categories. If only channels "
                                    "are needed here, logic needs review.")
                         .arg(name));
                co_return true;
            }
            // A source of none of the three known types has nothing to load and counts as
            // finished.
            if (!details.isXtream() && !details.isM3uProvider() && !details.isHdHomeRun())
                co_return true;
            // The worker reads a playlist with the start-up's parser and a lineup only from a checked tuner
            // address; a source whose fetch fails keeps what it holds.
            auto loading = loadThroughWorker(name, Provider{details});
            co_await std::move(loading);
            if (!self)
                co_return false;
            // Sent after the load has completed, so listeners that read the channels in response
            // find the new state.
            _updates.notifyChannelUpdate(name);
            logI(QStringLiteral("✅ Channels processed via compute for uncached %1").arg(name));
            co_return true;
        }
        // Playlists and tuners had their load in the channels stage, so they are finished at once
        // here.
        if (!details.isXtream())
            co_return true;
        const bool vod = stage == Stage::vod;
        logI(vod ? QStringLiteral("Triggering full XStream data fetch for %1 (VOD cache miss - will fetch categories, "
                                  "channels, VOD, and series)")
                       .arg(name)
                 : QStringLiteral("Fetching XStream series for %1 (HTTP cache will be used)").arg(name));
        // Errors of a VOD or series load end in this inner handler, which logs them and lets the
        // step count as finished. An error in the channels branch goes to the outer handler
        // instead and makes the step return false.
        try {
            auto loading = loadThroughWorker(name, Provider{details});
            co_await std::move(loading);
            if (!self)
                co_return false;
            logI(vod ? QStringLiteral("✅ Full XStream data fetch completed for %1, VOD should now be available")
                           .arg(name)
                     : QStringLiteral("✅ XStream series fetch completed for %1").arg(name));
        } catch (...) {
            // Logging goes through the globals reference held by the loader, so a destroyed loader
            // must leave without a message.
            if (!self)
                co_return false;
            const QString error = glaze::describeException(std::current_exception());
            logI(vod ? QStringLiteral("❌ Error during full XStream fetch for %1: %2").arg(name, error)
                     : QStringLiteral("❌ Error fetching XStream series for %1: %2").arg(name, error));
        }
        co_return true;
    } catch (...) {
        if (self)
            logI(QStringLiteral("CategoryDataProcessor: %1 stage failed for %2: %3")
                     .arg(stageTextOf(stage).title, name, glaze::describeException(std::current_exception())));
    }
    co_return false;
}

void StagedLoader::startRecoveries(Stage stage, const ProviderRegistry& providers)
{
    for (const auto& [name, provider] : providers) {
        const ProviderDetails& details = provider.details;
        // The channels stage asks just for an Xtream source, as live categories exist with VOD
        // switched off too; the other stages also need VOD enabled.
        if (stage == Stage::channels && !details.isXtream()) {
            logI(QStringLiteral("LiveRecovery: Skipping %1 (not Xtream)").arg(name));
            continue;
        }
        if (stage != Stage::channels && (!details.isXtream() || !details.vodEnabled)) {
            logI(QStringLiteral("%1: Skipping %2 (not Xtream or VOD disabled)").arg(recoveryOf(stage).prefix, name));
            continue;
        }
        const bool needed = stage == Stage::channels ? needsLiveCategoryRecovery(name)
                            : stage == Stage::vod    ? needsVodCategoryRecovery(name)
                                                     : needsSeriesCategoryRecovery(name);
        // Not awaited: the recovery runs on by itself. It takes its arguments by value, so it does
        // not depend on the registry that this loop walks.
        if (needed)
            glaze::startGuarded(recoverCategories(stage, name, details), {});
    }
}

bool StagedLoader::isMeaningfulCategoryName(const QString& categoryId, const QString& name)
{
    // For id "12", the names "12", "Category 12" and "UNKNOWN" are refused and "Sports" is
    // accepted. The comparison ignores case, and the space in the first prefix lets a plain
    // "Category" through.
    if (name.isEmpty() || name == categoryId)
        return false;
    const QString lower = name.toLower();
    return !lower.startsWith(QStringLiteral("category ")) && !lower.startsWith(QStringLiteral("unknown"));
}

namespace {

bool needsRecovery(Globals& globals, const OrderedMap<QString, CategoryMap<XCategory>>& table, const QString& source,
                   CategoryKind kind)
{
    const CategoryMap<XCategory>* categories = table.find(source);
    // A source without a table and one with an empty table are treated alike: there is nothing to
    // judge, so the list is fetched.
    if (!categories || categories->empty())
        return true;
    int meaningful = 0;
    for (const auto& [id, category] : *categories)
        if (StagedLoader::isMeaningfulCategoryName(id, category.categoryName(globals.categoryNameCache, source, kind)))
            ++meaningful;
    // The division is done in floating point so that odd sizes are not rounded down. Of five
    // categories, two meaningful names give 2.5 > 2 and ask for recovery, three do not; of four,
    // two are enough.
    return static_cast<double>(categories->size()) / 2.0 > meaningful;
}

}  // namespace

bool StagedLoader::needsLiveCategoryRecovery(const QString& source)
{
    return needsRecovery(_globals, _globals.p.cats, source, CategoryKind::live);
}

bool StagedLoader::needsVodCategoryRecovery(const QString& source)
{
    return needsRecovery(_globals, _globals.p.vodCats, source, CategoryKind::movie);
}

bool StagedLoader::needsSeriesCategoryRecovery(const QString& source)
{
    return needsRecovery(_globals, _globals.p.seriesCats, source, CategoryKind::series);
}

QCoro::Task<> StagedLoader::recoverLiveCategories(QString source, ProviderDetails details)
{
    return recoverCategories(Stage::channels, std::move(source), std::move(details));
}

QCoro::Task<> StagedLoader::recoverVodCategories(QString source, ProviderDetails details)
{
    return recoverCategories(Stage::vod, std::move(source), std::move(details));
}

QCoro::Task<> StagedLoader::recoverSeriesCategories(QString source, ProviderDetails details)
{
    return recoverCategories(Stage::series, std::move(source), std::move(details));
}

QCoro::Task<> StagedLoader::recoverCategories(Stage stage, QString source, ProviderDetails details)
{
    QPointer<StagedLoader> self(this);
    const RecoveryKind kind = recoveryOf(stage);
    logI(QStringLiteral("%1: Attempting category refetch for %2").arg(kind.prefix, source));
    try {
        // The list that came back with placeholder names is in the HTTP cache: ask the server past it. The stored
        // list stays until a whole new one replaces it, so a failed attempt leaves a start without the server its
        // categories.
        HttpHeaders headers;
        for (const auto& [name, value] : _globals.defaultHeaders)
            headers.insert(name, value);
        auto fetching = _downloads.httpCache.refreshWithCachePath(XStreamUtils::getBaseURL(details, kind.action),
                                                                  std::move(headers));
        const simple_http_cache::CachedFileInfo file = co_await std::move(fetching);
        if (!self)
            co_return;
        // The closure gets the clock's address and copies of everything else and does not capture
        // the loader, so the parse can finish after the loader has gone. The clock itself must
        // outlive the parse.
        const glaze::Clock* clock = &_globals.clock();
        auto parse = [clock, path = file.path, source, categoryKind = kind.kind, secrets = _globals.credentialMask()] {
            Logger logger(*clock);
            // The logger keeps a pointer to the mask copied into the closure. The logger is a
            // local of the call, so it ends before the mask does.
            logger.setCredentialMask(&secrets);
            CategoryNameCache names(&logger);
            XtreamParseContext context{logger, names};
            return XStreamUtils::parseCategoriesFromFile(context, {path, source}, categoryKind);
        };
        auto parsing = computeMoved(std::move(parse));
        OrderedMap<QString, XCategory> fetched = co_await std::move(parsing);
        if (!self)
            co_return;
        // An empty answer is not taken as a new list: the stored categories stay and no update is
        // sent.
        if (fetched.empty()) {
            logI(QStringLiteral("%1: No categories returned for %2").arg(kind.prefix, source));
            co_return;
        }
        // No wait follows, so this reference is used up before other work on the thread can change
        // the table.
        CategoryMap<XCategory>& stored = (_globals.p.*kind.table)[source];
        for (auto& [id, category] : fetched) {
            // The parse filled a name cache of its own that ended with it, so the shared cache
            // gets the names here. This must come before the move below, which gives the category
            // away.
            if (!category.storedName.isEmpty())
                _globals.cacheCategoryName(id, category.storedName, source, kind.kind);
            // Entries are set id by id: a known id is overwritten, and an id that the fresh list
            // lacks stays as it was.
            stored.insertOrAssign(id, std::move(category));
        }
        if (stage == Stage::channels)
            _updates.notifyCategoryUpdate(source);
        else
            _updates.notifyVodUpdate(source);
        // The count is still right after the loop, because the values were moved out but the
        // entries remain.
        logI(QStringLiteral("%1: Completed category refresh for %2 (%3 cats)")
                 .arg(kind.prefix, source)
                 .arg(fetched.size()));
    } catch (...) {
        // Download and parse errors end here, which lets the recovery run detached without anyone
        // receiving an exception.
        if (self)
            logI(QStringLiteral("%1: Error refreshing categories for %2: %3")
                     .arg(kind.prefix, source, glaze::describeException(std::current_exception())));
    }
}

}  // namespace korvid
