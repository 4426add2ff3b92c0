#include "app/foundation/provider_details.h"
#include "app/foundation/provider_removal.h"

#include "tests/foundation/prefs_window.h"
#include "tests/foundation/stdout_capture.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace korvid {
namespace {

using test::PrefsWindowTest;

ProviderDetails source(const char* name, const char* user = "u")
{
    ProviderDetails d;
    d.name = QString::fromUtf8(name);
    d.url = QStringLiteral("http://panel.example");
    d.username = QString::fromUtf8(user);
    d.password = QStringLiteral("pw");
    return d;
}

std::vector<QString> storedNames(glaze::PreferencesStore& store)
{
    return decodeProviderRegistry(store.snapshot().at(QStringLiteral("providerDetails")).string()).keys();
}

class RegistrySavingTest : public PrefsWindowTest {
protected:
    test::StdoutCapture quiet;
};

// Window A loaded X and Y; B, loaded at the same time, adds Z while A deletes Y. Neither save loses the other's
// change, and later saves of either window keep it so.
TEST_F(RegistrySavingTest, TwoWindowsKeepEachOthersChanges)
{
    putProvider(globals->pds, source("X"));
    putProvider(globals->pds, source("Y"));
    ASSERT_TRUE(globals->saveProviderDetails());

    glaze::Preferences prefsB(store);
    Globals windowB(clock, prefsB);
    ASSERT_TRUE(windowB.loadProviderDetails());

    putProvider(windowB.pds, source("Z"));
    ASSERT_TRUE(windowB.saveProviderDetails());
    globals->pds.remove(QStringLiteral("Y"));
    ASSERT_TRUE(globals->saveProviderDetails());

    const std::vector<QString> expected{QStringLiteral("X"), QStringLiteral("Z")};
    EXPECT_EQ(storedNames(store), expected);
    EXPECT_EQ(globals->pds.keys(), expected) << "the saving window takes the merged registry";

    // B still holds Y in memory; saving a change to X must not bring Y back.
    putProvider(windowB.pds, source("X", "changed"));
    ASSERT_TRUE(windowB.saveProviderDetails());
    EXPECT_EQ(storedNames(store), expected);
    ASSERT_TRUE(globals->saveProviderDetails());
    EXPECT_EQ(storedNames(store), expected);
    const ProviderRegistry stored =
        decodeProviderRegistry(store.snapshot().at(QStringLiteral("providerDetails")).string());
    EXPECT_EQ(stored.find(QStringLiteral("X"))->details.username, QStringLiteral("changed"))
        << "A's unchanged X does not revert B's change";
}

TEST_F(RegistrySavingTest, UnreadableStoredRegistryIsKeptAsideBeforeTheSave)
{
    prefs.setString(QStringLiteral("providerDetails"), QStringLiteral("{not json"));
    EXPECT_FALSE(globals->loadProviderDetails());
    clock.setWallMs(1'800'000'000'000);
    putProvider(globals->pds, source("New"));
    ASSERT_TRUE(globals->saveProviderDetails());
    EXPECT_EQ(prefs.getString(QStringLiteral("providerDetails.bad-1800000000000")), QStringLiteral("{not json"));
    EXPECT_EQ(storedNames(store), std::vector<QString>{QStringLiteral("New")});
}

// A store that cannot write (its folder became a file): the save and the deletion say so instead of reporting
// success, and the window keeps its sources in memory.
TEST(RegistrySavingReadOnly, AFailedWriteIsToldToTheCaller)
{
    const QString folder = QDir(test::sandboxRoot()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    ASSERT_TRUE(QDir().mkpath(folder));
    glaze::VirtualClock clock;
    glaze::PreferencesStore store(folder + QStringLiteral("/preferences.json"));
    glaze::Preferences prefs(store);
    Globals globals(clock, prefs);
    test::StdoutCapture printed;
    putProvider(globals.pds, source("Kept"));
    ASSERT_TRUE(globals.saveProviderDetails());

    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    putProvider(globals.pds, source("Other"));
    EXPECT_FALSE(globals.saveProviderDetails());
    EXPECT_FALSE(test::runTask(deleteProvider(globals, QStringLiteral("Kept"), SourceRemovalServices{})));
    EXPECT_EQ(globals.pds.keys(), std::vector<QString>{QStringLiteral("Other")});
    const QString log = printed.take();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR saving provider details")));
    EXPECT_FALSE(log.contains(QStringLiteral("deleteProvider: Successfully deleted provider")));
    QFile::remove(folder);
}

TEST(RegistryMerge, AppliesOnlyThisWindowsChanges)
{
    ProviderRegistry base, mine, stored;
    for (const char* name : {"A", "B", "C"})
        putProvider(base, source(name));
    mine = base;
    mine.remove(QStringLiteral("B"));          // removed here
    putProvider(mine, source("C", "edited"));  // changed here
    putProvider(mine, source("D"));            // added here
    stored = base;
    stored.remove(QStringLiteral("A"));  // removed elsewhere
    putProvider(stored, source("E"));    // added elsewhere
    const ProviderRegistry merged = mergeRegistryChanges(base, mine, stored);
    EXPECT_EQ(merged.keys(), (std::vector<QString>{QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("D")}));
    EXPECT_EQ(merged.find(QStringLiteral("C"))->details.username, QStringLiteral("edited"));
}

}  // namespace
}  // namespace korvid
