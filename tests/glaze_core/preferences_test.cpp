#include "glaze/preferences.h"

#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

QString freshPath(const char* name)
{
    const QString folder = korvid::test::sandboxRoot() + QStringLiteral("/prefs-") + QString::fromLatin1(name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder + QStringLiteral("/preferences.json");
}

}  // namespace

TEST(Preferences, TwoWindowsWritingDifferentKeysBothLand)
{
    const QString path = freshPath("two");
    {
        glaze::PreferencesStore store(path);
        glaze::Preferences first(store);
        glaze::Preferences second(store);
        first.setString(QStringLiteral("a"), QStringLiteral("one"));
        second.setInt(QStringLiteral("b"), 2);
        // A window keeps its own copy: it does not see the other's later write.
        EXPECT_FALSE(first.contains(QStringLiteral("b")));
    }
    glaze::PreferencesStore reopened(path);
    glaze::Preferences window(reopened);
    EXPECT_EQ(window.getString(QStringLiteral("a")), QStringLiteral("one"));
    EXPECT_EQ(window.getInt(QStringLiteral("b")), 2);
}

TEST(Preferences, TypesSurviveAndFileIsPrivate)
{
    const QString path = freshPath("types");
    {
        glaze::PreferencesStore store(path);
        glaze::Preferences prefs(store);
        prefs.setBool(QStringLiteral("flag"), true);
        prefs.setDouble(QStringLiteral("ratio"), 2.0);
        prefs.setStringList(QStringLiteral("list"), {QStringLiteral("x"), QStringLiteral("y")});
        prefs.setInt(QStringLiteral("gone"), 1);
        prefs.remove(QStringLiteral("gone"));
        store.flush();
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    glaze::PreferencesStore store(path);
    glaze::Preferences prefs(store);
    EXPECT_TRUE(prefs.getBool(QStringLiteral("flag")));
    ASSERT_TRUE(prefs.get(QStringLiteral("ratio")).has_value());
    EXPECT_TRUE(prefs.get(QStringLiteral("ratio"))->isDouble());
    EXPECT_EQ(prefs.getStringList(QStringLiteral("list")), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_FALSE(prefs.contains(QStringLiteral("gone")));
}

TEST(Preferences, UnreadableFileIsSetAsideAndStoreStartsEmpty)
{
    const QString path = freshPath("bad");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    testing::internal::CaptureStdout();
    glaze::PreferencesStore store(path);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(store.snapshot().empty());
    EXPECT_NE(output.find("ERROR [preferences]"), std::string::npos);
    const QStringList aside = QFileInfo(path).dir().entryList({QStringLiteral("preferences.json.bad-*")});
    EXPECT_EQ(aside.size(), 1);
}

// A write that fails is logged, not counted as written: flush() says so, the change stays pending and lands once
// the file can be written again.
TEST(Preferences, AFailedWriteIsLoggedKeptAndRetried)
{
    const QString path = freshPath("retry");
    const QString blocker = path + QStringLiteral(".tmp");  // a folder where the temporary file must go
    {
        glaze::PreferencesStore store(path);
        glaze::Preferences prefs(store);
        ASSERT_TRUE(QDir().mkpath(blocker));
        testing::internal::CaptureStdout();
        prefs.setString(QStringLiteral("a"), QStringLiteral("kept"));
        EXPECT_FALSE(store.flush());
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("ERROR [preferences] could not write preferences.json: cannot create the temporary "
                              "file"),
                  std::string::npos)
            << output;
        EXPECT_FALSE(QFile::exists(path));

        ASSERT_TRUE(QDir(blocker).removeRecursively());
        EXPECT_TRUE(store.flush());
    }
    glaze::PreferencesStore reopened(path);
    EXPECT_EQ(glaze::Preferences(reopened).getString(QStringLiteral("a")), QStringLiteral("kept"));
}
