// "Clear All Cache Files" over real folders: only the app's own cache entries go.
#include "app/menu/cache_files_cleanup.h"
#include "app/menu/main_menu_actions.h"
#include "glaze/directories.h"
#include "glaze/guarded_task.h"
#include "tests/menu/menu_window.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace korvid::menu {
namespace {

// Runs the clearing of all cache files over real folders in a scratch directory and checks what is
// left on disk, then checks the naming rules alone from a table. The scratch home is built first,
// so that the paths used afterwards are resolved under its variables. Files are planted inside and
// outside the app's folders, the action runs through the event loop, and the checks read the disk,
// the catalogue, the toasts and the recorded calls.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed assertion returns from this helper only, so the calling test reports it and still
    // goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// XDG folders, HOME and TMPDIR inside one scratch folder for the test's length.
class ScratchHome {
public:
    ScratchHome()
    {
        for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "HOME", "TMPDIR"}) {
            // The old value is read before the next line overwrites it, as the destructor has no
            // other source for it.
            _saved.emplace_back(name, qgetenv(name));
            qputenv(name, _root.filePath(QString::fromLatin1(name)).toUtf8());
            QDir().mkpath(_root.filePath(QString::fromLatin1(name)));
        }
    }
    // The body runs before the members are destroyed, so the variables stop pointing at the
    // scratch folder before it is deleted.
    ~ScratchHome()
    {
        for (const auto& [name, value] : _saved)
            qputenv(name, value);
    }
    // Reads the variable at call time, so "TMPDIR" with "shared.json" gives the scratch root's
    // TMPDIR/shared.json.
    [[nodiscard]] QString path(const char* variable, const QString& inside) const
    {
        return QString::fromUtf8(qgetenv(variable)) + u'/' + inside;
    }

private:
    QTemporaryDir _root;
    // Holds bare pointers to the names, which is enough because they are string literals.
    std::vector<std::pair<const char*, QByteArray>> _saved;
};

TEST(CacheFilesCleanup, RemovesOnlyTheAppsCacheEntriesAndNeverFollowsLinks)
{
    ScratchHome home;
    test::MenuWindow window;
    const glaze::StandardDirectories dirs;
    const QString temporary = dirs.temporary();
    for (const char* file : {"CCacheImages/a.png", "epg_store/guide.bin", "Logs/today.log"})
        touch(temporary + u'/' + QString::fromLatin1(file));
    touch(temporary + QStringLiteral("/list.m3u"));
    touch(temporary + QStringLiteral("/photo.png"));
    touch(home.path("TMPDIR", QStringLiteral("shared.json")));
    // The folder is called "cache" but lies outside the app's folders, so a matching name alone
    // must not remove it.
    touch(home.path("HOME", QStringLiteral("Documents/cache/keep.txt")));
    touch(home.path("HOME", QStringLiteral("outside/target.txt")));
    // Asserted, because without a link in place the later check that it is gone would pass for
    // nothing.
    ASSERT_TRUE(QFile::link(home.path("HOME", QStringLiteral("outside")), dirs.cache() + QStringLiteral("/cachelink")));
    touch(dirs.applicationSupport() + QStringLiteral("/cache/old.bin"));
    window.addSource(QStringLiteral("Box"), true, 3);

    glaze::startGuarded(MainMenuActions::deleteCacheFiles(window.services()), {});
    QCoreApplication::processEvents();

    // Two entries go as whole folders with their contents, the playlist as a single file.
    for (const char* gone : {"CCacheImages", "epg_store", "list.m3u"})
        EXPECT_FALSE(QFileInfo::exists(temporary + u'/' + QString::fromLatin1(gone))) << gone;
    for (const char* kept : {"Logs/today.log", "photo.png"})
        EXPECT_TRUE(QFileInfo::exists(temporary + u'/' + QString::fromLatin1(kept))) << kept;
    EXPECT_TRUE(QFileInfo::exists(home.path("TMPDIR", QStringLiteral("shared.json"))));
    EXPECT_TRUE(QFileInfo::exists(home.path("HOME", QStringLiteral("Documents/cache/keep.txt"))));
    EXPECT_TRUE(QFileInfo::exists(home.path("HOME", QStringLiteral("outside/target.txt"))));
    // Asks about the link itself, since an existence check follows it to its target.
    EXPECT_FALSE(QFileInfo(dirs.cache() + QStringLiteral("/cachelink")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dirs.applicationSupport() + QStringLiteral("/cache")));
    EXPECT_TRUE(window.globals.p.chans.empty());
    EXPECT_EQ(window.toasts.back().first, QStringLiteral("All cache files cleared! Restarting data load..."));
    EXPECT_TRUE(window.calls.contains(QStringLiteral("reloadSources")));
}

struct NameCase {
    const char* name;
    const char* entry;
    bool folder;
    bool removed;
};

class CacheNames : public testing::TestWithParam<NameCase> {};

TEST_P(CacheNames, MarkCacheEntriesByTheirLowerCasedName)
{
    const QString entry = QString::fromUtf8(GetParam().entry);
    // Folders and files have separate rules, so each case says which one judges its entry.
    const bool marked =
        GetParam().folder ? CacheFilesCleanup::isCacheDirectoryName(entry) : CacheFilesCleanup::isCacheFileName(entry);
    EXPECT_EQ(marked, GetParam().removed);
}

// "epg_store" holds no "cache" and is still removed, and "part.chunk7" matches although a digit
// follows the word.
INSTANTIATE_TEST_SUITE_P(Entries, CacheNames,
                         testing::Values(NameCase{"ImageFolder", "CCacheImages", true, true},
                                         NameCase{"GuideFolder", "epg_store", true, true},
                                         NameCase{"KeyFolder", "thumbsCacheKey", true, true},
                                         NameCase{"LibraryFolder", "libCachedImageData", true, true},
                                         NameCase{"LogsFolder", "Logs", true, false},
                                         NameCase{"Playlist", "list.m3u", false, true},
                                         NameCase{"Chunk", "part.chunk7", false, true},
                                         NameCase{"Photo", "photo.png", false, false}),
                         test::CaseName());

}  // namespace
}  // namespace korvid::menu
