// Test entry point: a QApplication on the offscreen platform, and XDG folders in a fresh temporary folder so no
// test reads or writes the user's own preferences or caches.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

// Ended with when every test that ran skipped itself (a tool the machine lacks): CTest reports the suite as skipped.
constexpr int kEverythingSkipped = 77;

// KORVID_TEST_EXCLUDE (gtest patterns joined by ':') leaves tests out of whatever the command line runs: CTest runs
// a whole suite per process, and a stage that cannot run one of its tests names it here.
void leaveOutExcludedTests()
{
    const std::string excluded = qEnvironmentVariable("KORVID_TEST_EXCLUDE").toStdString();
    if (excluded.empty())
        return;
    std::string filter = GTEST_FLAG_GET(filter);
    filter += filter.find('-') == std::string::npos ? '-' : ':';
    GTEST_FLAG_SET(filter, filter + excluded);
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    leaveOutExcludedTests();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Pinned so that formatted times and texts do not depend on the machine; tests that need a zone set their own.
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("TZ", "UTC");
    tzset();
    // Outside services the build names by default are never reached from a test: a page that fetches the
    // free-streams index without a local stand-in meets a refused connection at once.
    if (qEnvironmentVariableIsEmpty("KORVID_FREE_STREAMS_API"))
        qputenv("KORVID_FREE_STREAMS_API", "http://127.0.0.1:9");
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    const QByteArray root = QFile::encodeName(sandbox.path());
    qputenv("KORVID_TEST_SANDBOX", root);
    qputenv("HOME", root + "/home");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QDir().mkpath(sandbox.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(sandbox.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QApplication app(argc, argv);
    const int failed = RUN_ALL_TESTS();
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (failed == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        return kEverythingSkipped;
    return failed;
}
