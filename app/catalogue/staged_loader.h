#pragma once

#include "app/catalogue/source_downloads.h"
#include "app/foundation/ordered_map.h"
#include "app/foundation/provider_details.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace korvid {

class CatalogueUpdates;
class CategoryDataProcessor;
class Globals;

struct StagedLoaderOptions {
    int batchPauseMs = 100;
    int stagePauseMs = 250;
};

// Reloads the catalogue of a few sources on the GUI thread in three stages (live channels, then movies, then
// series), two sources at a time, reporting each stage's progress as load-progress events, and then refetches
// category lists that came back empty or mostly with placeholder names. Sources are fetched through the window's
// catalogue worker, so playlists and tuner lineups are read exactly as at start-up (a tuner only from an address
// that passes the tuner address rule). GUI thread only; a load whose window closes stops at its next step.
class StagedLoader : public QObject {
    Q_OBJECT
public:
    StagedLoader(Globals& globals, CategoryDataProcessor& catalogue, CatalogueUpdates& updates,
                 StagedLoaderOptions options = {}, QObject* parent = nullptr);
    ~StagedLoader() override;

    // Completes when the series stage has ended and its recoveries have started (they are not awaited). An empty
    // map does nothing.
    QCoro::Task<> processRemainingDataInStages(ProviderRegistry providers);

    // A category name that says something: not empty, not its id, not "Category ..." nor "Unknown...".
    static bool isMeaningfulCategoryName(const QString& categoryId, const QString& name);
    // The source's categories of the kind are missing, empty, or fewer than half of them meaningful.
    bool needsLiveCategoryRecovery(const QString& source);
    bool needsVodCategoryRecovery(const QString& source);
    bool needsSeriesCategoryRecovery(const QString& source);
    // Fetch the kind's category list from the server again and set each category read; never throw.
    QCoro::Task<> recoverLiveCategories(QString source, ProviderDetails details);
    QCoro::Task<> recoverVodCategories(QString source, ProviderDetails details);
    QCoro::Task<> recoverSeriesCategories(QString source, ProviderDetails details);

    enum class Stage { channels, vod, series };

private:
    QCoro::Task<> runStage(Stage stage, ProviderRegistry providers);
    // One source of a stage; false when its step failed.
    QCoro::Task<bool> runSourceStep(Stage stage, QString name, ProviderDetails details);
    void startRecoveries(Stage stage, const ProviderRegistry& providers);
    QCoro::Task<> recoverCategories(Stage stage, QString source, ProviderDetails details);
    QCoro::Task<> loadThroughWorker(QString name, Provider provider);
    void logI(const QString& text) const;

    Globals& _globals;
    CategoryDataProcessor& _catalogue;
    CatalogueUpdates& _updates;
    StagedLoaderOptions _options;
    SourceDownloads _downloads;
};

}  // namespace korvid
