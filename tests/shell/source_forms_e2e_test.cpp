// A source's life through the forms of a real window, against the local stand-ins: deleting it leaves none of its
// files in the cache folder and none of another source's go; a new source under its name with another guide address
// fetches its own guide at once; a rename leaves no catalogue, filter or processed file under the old name. A panel
// that lists no series categories still has its series shown.
#include "app/browse/browse_rows.h"
#include "app/caches/unified_chunk_cache.h"
#include "app/catalogue/uncategorized_items.h"
#include "app/epg/epg_cache_key.h"
#include "app/epg/epg_pipeline.h"
#include "app/filters/hidden_filters.h"
#include "app/foundation/globals.h"
#include "app/onboarding/form_model.h"
#include "app/onboarding/open_forms.h"
#include "app/onboarding/provider_form.h"
#include "app/onboarding/source_forms.h"
#include "glaze/directories.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/navigator.h"
#include "tests/peers/catalogue_generator.h"
#include "tests/peers/playlist_host.h"
#include "tests/peers/xtream_panel.h"
#include "tests/shell/main_screen_fixture.h"
#include "tests/support/case_names.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>

#include <set>

namespace {

using korvid::ProviderDetails;
using korvid::ProviderRegistry;

// Unix seconds, one hour before the harness's starting time, which is in milliseconds: a start of
// 7,200,000 ms would give 7,200 - 3,600 = 3,600.
constexpr std::int64_t kGuideStart = korvid::test::WindowHarness::kDefaultStartMs / 1000 - 3600;

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

korvid::peers::XtreamPanelOptions panelOptions()
{
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 4;
    options.sizes.categories = 2;
    options.sizes.movies = 3;
    options.sizes.series = 3;
    options.guideStartUnix = kGuideStart;
    options.guideProgrammes = 8;
    return options;
}

// The guide is made with the same 3 as the playlist's entries, and with the same 8 and start as
// the panel's guide.
korvid::peers::PlaylistHostOptions hostOptions()
{
    korvid::peers::PlaylistHostOptions options;
    options.entries = 3;
    options.groups = 2;
    options.guide = korvid::peers::xmltvGuide(3, 8, kGuideStart);
    return options;
}

class SourceFormsEndToEnd : public korvid::shell::test::MainScreenFixture {
protected:
    korvid::peers::XtreamPanel panel{panelOptions()};
    korvid::peers::PlaylistHost playlists{hostOptions()};
    ProviderDetails xtream;
    ProviderDetails m3u;
    // Read by the member initializer, before the constructor's body replaces the variable, so the
    // destructor can put the earlier value back.
    const QByteArray savedCacheHome = qgetenv("XDG_CACHE_HOME");

    SourceFormsEndToEnd()
    {
        // The servers start first, because the records below take their addresses from them.
        panel.start();
        playlists.start();
        xtream.name = QStringLiteral("Panel");
        xtream.url = text(panel.baseUrl());
        xtream.username = QStringLiteral("user");
        xtream.password = QStringLiteral("pass");
        m3u.name = QStringLiteral("List");
        m3u.m3uUrl = text(playlists.playlistUrl());
        m3u.epgUrl = text(playlists.guideUrl());
        useCacheFolder(QStringLiteral("shared"));
    }

    ~SourceFormsEndToEnd() override
    {
        // The window goes first, while its servers still run and its cache folder is still set.
        // Restoring the variable earlier could send a late write of the window to the folder
        // outside the test.
        app.reset();
        QCoreApplication::processEvents();
        qputenv("XDG_CACHE_HOME", savedCacheHome);
    }

    // A cache folder of this test's own, empty.
    void useCacheFolder(const QString& name)
    {
        // A parameterized test's name contains a slash, which would make a nested folder. With the
        // slash replaced, the "both" folder of the XtreamSource case ends in "_XtreamSource-both".
        const QString home =
            korvid::test::sandboxRoot() + QStringLiteral("/cache-") +
            QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name()).replace(u'/', u'_') +
            u'-' + name;
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        // Call this only while no window is open: a running window could otherwise have files in
        // two folders.
        qputenv("XDG_CACHE_HOME", home.toUtf8());
    }

    // Every file under the cache folder, by its path inside it.
    static std::set<QString> cacheFiles()
    {
        // The root is asked for anew on each call, so it follows the folder set last. The paths
        // are relative to it, which lets the sets of two different folders be compared.
        const QString root = glaze::StandardDirectories().cache();
        std::set<QString> files;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.insert(QDir(root).relativeFilePath(it.next()));
        return files;
    }

    // False without a window, for an unknown source, and for a source whose lists are all empty;
    // one non-empty list is enough.
    bool hasChannels(const QString& source) const
    {
        const auto* lists = app ? app->globals().p.chans.find(source) : nullptr;
        if (lists)
            for (const auto& entry : *lists)
                if (!entry.second.empty())
                    return true;
        return false;
    }
    // A background that has not begun its first pass is not running either, so the count of passes
    // has to be above zero too.
    bool guidePassDone() const { return app->epg().background.passesRun() > 0 && !app->epg().background.running(); }
    // Reads the registry from the preferences rather than from the window's globals, so a wait on
    // it ends only when the change has been stored.
    bool storedRegistryHas(const QString& name)
    {
        const auto values = plugins.preferences().snapshot();
        const auto it = values.find(QStringLiteral("providerDetails"));
        return it != values.end() && korvid::decodeProviderRegistry(it->second.toString()).contains(name);
    }

    // Starts a window over the seeded sources and waits until each has its catalogue and guide.
    void startAndLoad(const std::vector<ProviderDetails>& sources)
    {
        // The sources are seeded before the launch, so that the window finds them at start-up.
        seedSources(sources);
        show();
        launch();
        // Channels alone are not enough: a load or guide pass still going on could write files
        // after the caller has listed the cache folder.
        ASSERT_TRUE(runUntilReal([&] {
            for (const ProviderDetails& source : sources)
                if (!hasChannels(source.name))
                    return false;
            return app->startup().cacheLoadCompleted() && guidePassDone();
        }));
        settle();
    }
    void closeWindow()
    {
        app.reset();
        settle();
    }

    // A record opens the form for editing and no record opens it for a new source. The result is
    // null if the route's widget is not a provider form, which the callers assert against.
    korvid::onboarding::ProviderForm* openForm(std::optional<ProviderDetails> record, bool playlist)
    {
        glaze::Navigator& navigator = page()->navigator();
        korvid::onboarding::SourceForms& forms = app->sourceForms();
        glaze::Route* route = playlist ? korvid::onboarding::pushAddM3U(navigator, forms, record)
                                       : korvid::onboarding::pushAddXstream(navigator, forms, record);
        settle();
        return qobject_cast<korvid::onboarding::ProviderForm*>(route->widget());
    }

    // The edit form's Delete, answered OK by keys, as a user deletes a source; returns once the registry is stored
    // without it (the deletion's last step).
    void deleteThroughForm(const ProviderDetails& record)
    {
        korvid::onboarding::ProviderForm* form = openForm(record, record.isM3uProvider());
        ASSERT_NE(form, nullptr);
        form->row(QStringLiteral("delete"))->setFocus();
        tap(Qt::Key_Return);  // the question, "Cancel" focused
        tap(Qt::Key_Right);
        tap(Qt::Key_Return);  // "OK"
        ASSERT_TRUE(runUntilReal([&] { return !storedRegistryHas(record.name); }));
        settle();
    }

    // The M3U form filled and saved, as a user adds or edits a playlist source.
    void saveM3uThroughForm(std::optional<ProviderDetails> editing, const QString& name, const QString& guide)
    {
        korvid::onboarding::ProviderForm* form = openForm(editing, true);
        ASSERT_NE(form, nullptr);
        // The values go into the model after the form is open. The playlist address is that of
        // `m3u` in every call, so callers vary only the name and the guide.
        korvid::onboarding::FormModel& model = app->sourceForms().m3uAddMap;
        korvid::onboarding::setValue(model, QStringLiteral("name"), name);
        korvid::onboarding::setValue(model, QStringLiteral("m3uUrl"), m3u.m3uUrl);
        korvid::onboarding::setValue(model, QStringLiteral("xmltvUrl"), guide);
        bool done = false;
        // The lambda captures nothing and takes its data as parameters, because a coroutine keeps
        // its parameters while captures would go with the temporary lambda. `finished` refers to
        // the local `done`, so this method has to wait for it before returning. The QPointer
        // covers a form that closes before the save begins.
        glaze::startGuarded(
            [](QPointer<korvid::onboarding::ProviderForm> saving, bool& finished) -> QCoro::Task<> {
                if (saving)
                    co_await saving->handleSave();
                finished = true;
            }(form, done),
            {});
        // `done` is set even if the form was gone and nothing was saved, so the stored registry is
        // checked as well.
        ASSERT_TRUE(runUntilReal([&] { return done && storedRegistryHas(name); }));
    }
};

// Deleting one source through its form: the cache folder afterwards holds what the other source alone makes and
// nothing more.
struct DeletionCase {
    std::string name;
    // True deletes the playlist source and keeps the panel; false does the reverse.
    bool deletePlaylist;
};

class DeletionThroughTheForm : public SourceFormsEndToEnd, public testing::WithParamInterface<DeletionCase> {};

// The expected files are not listed by hand. A first run with only the kept source shows what it
// stores, and a second run with both sources, followed by the deletion, has to end with the same
// set of paths.
TEST_P(DeletionThroughTheForm, LeavesNoFileOfTheSourceAndEveryFileOfTheOther)
{
    const ProviderDetails gone = GetParam().deletePlaylist ? m3u : xtream;
    const ProviderDetails kept = GetParam().deletePlaylist ? xtream : m3u;

    useCacheFolder(QStringLiteral("alone"));
    startAndLoad({kept});
    // Closed before the listing, so that the set is final, and before the next folder is set.
    closeWindow();
    const std::set<QString> keptAlone = cacheFiles();
    ASSERT_FALSE(keptAlone.empty());

    useCacheFolder(QStringLiteral("both"));
    startAndLoad({kept, gone});
    // Taken before the deletion, so that the size check below can show that files really went.
    // Otherwise a source that had stored nothing would pass.
    const std::set<QString> both = cacheFiles();
    deleteThroughForm(gone);
    const std::set<QString> after = cacheFiles();

    // std::set_difference needs sorted ranges, which std::set provides. If the kept source alone
    // makes {a, b} and {a, b, c} remains after the deletion, `leftOver` is {c} and `lost` is
    // empty.
    std::vector<QString> leftOver;
    std::set_difference(after.begin(), after.end(), keptAlone.begin(), keptAlone.end(), std::back_inserter(leftOver));
    // Comparing joined text with an empty string makes a failure print the paths themselves.
    EXPECT_EQ(QStringList(leftOver.begin(), leftOver.end()).join(u'\n').toStdString(), "")
        << "files the deleted source left";
    std::vector<QString> lost;
    std::set_difference(keptAlone.begin(), keptAlone.end(), after.begin(), after.end(), std::back_inserter(lost));
    EXPECT_EQ(QStringList(lost.begin(), lost.end()).join(u'\n').toStdString(), "")
        << "files of the remaining source that went";
    EXPECT_GT(both.size(), after.size());
    EXPECT_TRUE(hasChannels(kept.name));
    // The browser's counts may leave an empty entry under a name; no list of the deleted source may come back.
    EXPECT_FALSE(hasChannels(gone.name));
}

INSTANTIATE_TEST_SUITE_P(Sources, DeletionThroughTheForm,
                         testing::Values(DeletionCase{"XtreamSource", false}, DeletionCase{"PlaylistSource", true}),
                         korvid::test::CaseName());

TEST_F(SourceFormsEndToEnd, ANewSourceUnderADeletedNameWithAnotherGuideFetchesItsOwnGuideAtOnce)
{
    // The second guide has the same content as the first, so only its address can show which of
    // the two was fetched and processed.
    playlists.setDocument("/other.xml", korvid::peers::xmltvGuide(3, 8, kGuideStart), "application/xml");
    startAndLoad({xtream, m3u});
    // One fetch is the baseline; the same count after the new source has loaded shows that the old
    // address was left alone.
    ASSERT_EQ(playlists.countRequests("guide"), 1u);
    deleteThroughForm(m3u);

    saveM3uThroughForm(std::nullopt, m3u.name, text(playlists.baseUrl() + "/other.xml"));
    ASSERT_TRUE(runUntilReal([&] { return playlists.countRequests("/other.xml") > 0 && hasChannels(m3u.name); }));
    EXPECT_EQ(playlists.countRequests("guide"), 1u) << "the deleted source's guide is not fetched again";
    // The request seen above means that the new guide's fetch has begun, and this waits until no
    // pass is running, so that the metadata read next is complete.
    ASSERT_TRUE(runUntilReal([&] { return guidePassDone(); }));
    // The cache key depends on the name alone, so the deleted and the new source share it. Only
    // the stored source tag tells whose guide this is.
    const auto metadata = korvid::test::runTask(app->epg().chunks.getMetadata(korvid::getEpgCacheKey(m3u.name)));
    ASSERT_TRUE(metadata && metadata->isComplete());
    // A missing field yields an empty string here and so fails the comparison instead of throwing.
    EXPECT_EQ(metadata->additionalInfo.value(korvid::kGuideSourceField, std::string()),
              korvid::guideSourceTag(text(playlists.baseUrl() + "/other.xml")).toStdString())
        << "the processed guide is the new address's";
}

TEST_F(SourceFormsEndToEnd, ARenameLeavesNoCatalogueFilterOrProcessedGuideUnderTheOldName)
{
    startAndLoad({xtream, m3u});
    korvid::Globals& globals = app->globals();
    // Hides one group under the old name before the rename, so that there is a filter to carry
    // over.
    korvid::filters::saveSourceFilters(globals, m3u.name, {QStringLiteral("Group 1")}, {});
    const QString renamed = QStringLiteral("Renamed List");

    saveM3uThroughForm(m3u, renamed, m3u.epgUrl);
    ASSERT_TRUE(runUntilReal([&] { return hasChannels(renamed); }));
    // Waited for separately, since the new name's channels can be there before the old name's
    // processed guide is gone.
    ASSERT_TRUE(runUntilReal(
        [&] { return !korvid::test::runTask(app->epg().chunks.hasChunkedData(korvid::getEpgCacheKey(m3u.name))); }));

    // Stricter than hasChannels: even an empty entry under the old name fails.
    for (const auto* part : {&globals.p.cats, &globals.p.vodCats, &globals.p.seriesCats})
        EXPECT_FALSE(part->contains(m3u.name));
    EXPECT_FALSE(globals.p.chans.contains(m3u.name));
    EXPECT_EQ(korvid::filters::hiddenCategoryNames(globals.hiddenCategories, renamed),
              QStringList{QStringLiteral("Group 1")});
    plugins.preferences().flush();
    const auto stored = plugins.preferences().snapshot();
    // at() throws when the key is absent, so the test also fails if no filters were stored at all.
    const korvid::Json categories =
        korvid::Json::parse(stored.at(korvid::filters::kHiddenCategoriesKey).toString().toStdString());
    const korvid::Json channels =
        korvid::Json::parse(stored.at(korvid::filters::kHiddenChannelsKey).toString().toStdString());
    EXPECT_FALSE(categories.contains(m3u.name.toStdString())) << categories.dump();
    EXPECT_FALSE(channels.contains(m3u.name.toStdString())) << channels.dump();
    EXPECT_TRUE(categories.contains(renamed.toStdString())) << categories.dump();
    EXPECT_TRUE(hasChannels(xtream.name));
}

// Three series filed alternately under categories 1, 2 and 1 give the expected counts: two under
// id 1 and one under the unknown id 2.
TEST_F(SourceFormsEndToEnd, APanelWithoutSeriesCategoriesHasItsSeriesUnderUncategorized)
{
    // The panel answers with a valid but empty list, not with an error. It is set before the
    // launch, so the first load already meets it.
    korvid::peers::PeerFaults emptyList;
    emptyList.body = "[]";
    panel.setFaults("get_series_categories", emptyList);
    startAndLoad({xtream});
    ASSERT_TRUE(runUntilReal([&] { return app->globals().p.seriesStreams.find(xtream.name) != nullptr; }));

    const std::vector<korvid::browse::ListItemData> rows =
        korvid::browse::movieSeriesRows(app->globals(), xtream.name, korvid::ListType::Series);
    QStringList titles;
    for (const auto& row : rows)
        titles << row.title;
    // The stand-in files its three series under categories 1 and 2; the empty list leaves the parser's "Default"
    // category with id 1, so only category 2 is unknown.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Default (2)"), QStringLiteral("Uncategorized (1)")}));
}

}  // namespace
