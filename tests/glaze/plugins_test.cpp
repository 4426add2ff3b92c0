/*
 * Checks the desktop services behind glaze: stored preferences, keeping the screen awake, opening
 * addresses, shared folder budgets and facts about the machine. The preferences tests clear the
 * config folder, write through a PluginRegistry and read the resulting file back as JSON. The kill
 * test starts this same program again as a child that writes without end, and kills it during its
 * work. The other tests call one service each and compare its answer.
 */
#include "glaze/folder_budget.h"
#include "glaze/plugins/plugin_registry.h"
#include "tests/support/test_environment.h"
#include "tests/support/case_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <sys/stat.h>

namespace {

// XDG_CONFIG_HOME has to point at a folder kept for the tests, because removeConfig() deletes the
// korvid folder inside it.
QString configFile()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/korvid/preferences.json");
}

// The whole folder goes, not just the file, so bad-* files set aside by an earlier run cannot
// spoil a count.
void removeConfig()
{
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/korvid")).removeRecursively();
}

// A file that cannot be opened gives null, and broken JSON gives a discarded value instead of an
// exception. Neither is an object, so callers test is_object() first.
nlohmann::ordered_json readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
}

TEST(PluginRegistry, PreferencesLiveInTheConfigFolderAndTwoWindowsKeepTheirKeys)
{
    removeConfig();
    {
        glaze::PluginRegistry plugins;
        EXPECT_EQ(plugins.preferences().filePath(), configFile());
        // Two views of one store stand for two windows. Their writes alternate, so a view that
        // saved just its own copy would lose the other's keys.
        glaze::Preferences first(plugins.preferences());
        glaze::Preferences second(plugins.preferences());
        first.setString(QStringLiteral("window_one"), QStringLiteral("a"));
        second.setInt(QStringLiteral("window_two"), 2);
        first.setBool(QStringLiteral("window_one_flag"), true);
        // Puts the pending values on disk before the file is read below.
        plugins.preferences().flush();
    }
    const auto json = readJson(configFile());
    ASSERT_TRUE(json.is_object());
    // Each fallback differs from the expected value, so a missing key fails the check.
    EXPECT_EQ(json.value("window_one", ""), "a");
    EXPECT_EQ(json.value("window_two", 0), 2);
    EXPECT_EQ(json.value("window_one_flag", false), true);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(configFile()).constData(), &info), 0);
    // Owner may read and write, nobody else has access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(PluginRegistry, UnreadableFileIsSetAsideWithOneErrorLine)
{
    removeConfig();
    QDir().mkpath(QFileInfo(configFile()).absolutePath());
    QFile bad(configFile());
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("[1, 2");
    bad.close();
    // Capturing starts before the registry is built, because the error line is printed while it is
    // being constructed.
    testing::internal::CaptureStdout();
    glaze::PluginRegistry plugins;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(plugins.preferences().snapshot().empty());
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("ERROR"), std::string::npos);
    // The broken file is kept under another name, so its content is not lost when new preferences
    // are saved.
    EXPECT_EQ(QFileInfo(configFile()).dir().entryList({QStringLiteral("preferences.json.bad-*")}).size(), 1);
}

// The child half of the kill test: writes ever-changing values until it is killed.
TEST(PreferencesKill, ChildWriter)
{
    // In a normal run the variable is unset and the test skips itself; otherwise the endless loop
    // below would hang the whole run.
    const QString path = qEnvironmentVariable("KORVID_PREFS_KILL_CHILD");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of KillDuringWritesLeavesAReadableFile";
    glaze::PreferencesStore store(path);
    const QString payload(20'000, u'x');
    for (std::int64_t i = 0;; ++i) {
        store.set(QStringLiteral("counter"), i);
        // The keys repeat after 50 rounds, so the file levels off at about 50 x 20,000 = 1,000,000
        // characters: large enough for a write to take time, without growing for ever.
        store.set(QStringLiteral("key%1").arg(i % 50), payload + QString::number(i));
        store.flush();
    }
}

TEST(PreferencesKill, KillDuringWritesLeavesAReadableFile)
{
    const QString path = korvid::test::sandboxRoot() + QStringLiteral("/kill/preferences.json");
    for (int round = 0; round < 5; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVID_PREFS_KILL_CHILD"), path);
        child.setProcessEnvironment(env);
        // The filter limits the child to the writer test, so it does not start the kill test in
        // turn.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=PreferencesKill.ChildWriter")});
        ASSERT_TRUE(child.waitForStarted());
        // Let it get well into its writes; each round kills it at a different point.
        ASSERT_TRUE(korvid::test::waitUntil([&] { return QFileInfo(path).size() > 100'000; }, 20000));
        // The condition is never true, so this is a plain pause: 20, 57, 94, 131 and 168 over the
        // five rounds.
        korvid::test::waitUntil([] { return false; }, 20 + round * 37);
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        // SIGKILL cannot be caught, so the child gets no chance to finish a write. Once it has
        // ended, the file no longer changes and can be read.
        child.waitForFinished();
        const auto json = readJson(path);
        ASSERT_TRUE(json.is_object()) << "round " << round;
        EXPECT_TRUE(json.contains("counter"));
    }
}

TEST(KeepAwake, WithoutASessionBusItDoesNothing)
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "a session bus is present";
    glaze::KeepAwake keepAwake;
    EXPECT_FALSE(keepAwake.enable(QStringLiteral("playing")));
    EXPECT_FALSE(keepAwake.isEnabled());
    // Disabling after a failed enable() has to be accepted too.
    keepAwake.disable();
}

struct UrlCase {
    const char* name;
    const char* url;
    bool launchable;
};

class UrlLauncherScheme : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlLauncherScheme, OnlyWebAndMailAddressesAreOpened)
{
    EXPECT_EQ(glaze::UrlLauncher::canLaunch(QUrl(QString::fromUtf8(GetParam().url))), GetParam().launchable);
}

// NoHost has an allowed scheme but is refused, while Mail has no host and is accepted: the host
// matters for web addresses only.
INSTANTIATE_TEST_SUITE_P(Addresses, UrlLauncherScheme,
                         testing::Values(UrlCase{"Https", "https://example.org/osx_support/", true},
                                         UrlCase{"Http", "http://example.org", true},
                                         UrlCase{"Mail", "mailto:help@example.org", true},
                                         UrlCase{"LocalFile", "file:///etc/passwd", false},
                                         UrlCase{"NoHost", "http:///x", false},
                                         UrlCase{"Script", "javascript:alert(1)", false}, UrlCase{"Empty", "", false}),
                         korvid::test::CaseName());

TEST(UrlLauncher, RefusedAddressIsNotLaunched)
{
    glaze::UrlLauncher launcher;
    // launch() checks the address itself, so a caller that skipped canLaunch() is refused as well.
    EXPECT_FALSE(launcher.launch(QUrl(QStringLiteral("file:///tmp"))));
}

TEST(PluginRegistry, EveryWindowOfTheProcessGetsTheSameBudgetOfAFolder)
{
    glaze::PluginRegistry plugins;
    const QString root = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/korvid/vod_cache");
    const std::shared_ptr<glaze::FolderBudget> first = plugins.folderBudget(root, 1000);
    // The limit of 2000 is ignored: the first caller's budget is returned with its 1000. Separate
    // budgets for one folder would not know of each other's promises and protected files.
    EXPECT_EQ(plugins.folderBudget(root + QStringLiteral("/"), 2000), first) << "the same folder, spelt otherwise";
    EXPECT_EQ(first->maxBytes(), 1000);
    EXPECT_NE(plugins.folderBudget(root + QStringLiteral("_other"), 1000), first);
}

TEST(PlatformInfo, SnapshotsDescribeThisMachine)
{
    const glaze::DeviceInfo device = glaze::DeviceInfo::current();
    EXPECT_FALSE(device.kernelVersion.isEmpty());
    EXPECT_FALSE(device.architecture.isEmpty());
    // Loopback addresses are left out. A machine without a network may give an empty list, which
    // passes.
    for (const QString& address : glaze::NetworkInfo::current().ipv4Addresses)
        EXPECT_FALSE(address.startsWith(QStringLiteral("127.")));
}

}  // namespace
