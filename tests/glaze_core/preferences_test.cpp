/*
 * Checks that preference changes made through several windows, threads and background jobs reach
 * one JSON file without losing each other. A PreferencesStore holds the shared values and writes
 * the file, while each Preferences on it is a window with its own copy, which can lag behind the
 * store. Many tests close the store in an inner block and open a second one on the same path, so
 * what they read back must have come from disk. Windows refer to their store, so they are declared
 * after it and go first.
 */
#include "glaze/preferences.h"

#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Gives each test a path in an empty folder of its own. The whole folder is removed, not just the
// file, since files set aside or left by an earlier run would upset the tests that count or block
// them. The file itself is not created, so a store opened here starts with nothing stored.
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
        // No flush() in this block: the test also relies on the changes being on disk once the
        // store is destroyed.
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

namespace {

// A change of part of a list: appends one element to the stored list (none when absent).
std::function<glaze::Value(std::optional<glaze::Value>)> appending(const QString& element)
{
    // The element is captured by value because the change may run on another thread after
    // appending() has returned. An absent value gives ["x"] for "x", and ["x"] then gives ["x",
    // "y"] for "y"; a stored value that is not a list is replaced by a one-element list.
    return [element](std::optional<glaze::Value> stored) {
        glaze::ValueList list = stored && stored->isList() ? stored->list() : glaze::ValueList{};
        list.emplace_back(element);
        return glaze::Value(std::move(list));
    };
}

}  // namespace

// Two windows that each loaded the list before either changed it: both changes land, where a whole write from
// either window's copy would drop the other's.
TEST(Preferences, AnUpdateStartsFromTheStoredValueNotTheWindowsCopy)
{
    const QString path = freshPath("update");
    const QString key = QStringLiteral("list");
    {
        glaze::PreferencesStore store(path);
        glaze::Preferences first(store);
        glaze::Preferences second(store);
        first.update(key, appending(QStringLiteral("x")));
        // The second window loaded no list, yet its change is handed the stored ["x"] and gives
        // ["x", "y"]. Its own copy takes that result, while the first window's copy stays at
        // ["x"], and its writeCount() covers its own write alone.
        second.update(key, appending(QStringLiteral("y")));
        const QStringList both{QStringLiteral("x"), QStringLiteral("y")};
        EXPECT_EQ(second.getStringList(key), both);
        EXPECT_EQ(first.getStringList(key), QStringList{QStringLiteral("x")});
        EXPECT_EQ(first.writeCount(), 1u);
    }
    glaze::PreferencesStore reopened(path);
    EXPECT_EQ(glaze::Preferences(reopened).getStringList(key), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
}

// No update of one thread falls between another thread's read and write of the same key.
TEST(Preferences, UpdatesFromManyThreadsAreAllKept)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    glaze::PreferencesStore store(freshPath("threads"));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it; the store is shared by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&store, t] {
            for (int i = 0; i < kEach; ++i)
                store.update(QStringLiteral("list"), appending(QStringLiteral("%1.%2").arg(t).arg(i)));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const glaze::Value stored = store.snapshot().at(QStringLiteral("list"));
    ASSERT_TRUE(stored.isList());
    // 4 threads times 200 updates give 800 elements. An update that read the list before another's
    // write and stored after it would drop that element and leave fewer.
    EXPECT_EQ(stored.list().size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(Preferences, TypesSurviveAndFileIsPrivate)
{
    const QString path = freshPath("types");
    {
        glaze::PreferencesStore store(path);
        glaze::Preferences prefs(store);
        prefs.setBool(QStringLiteral("flag"), true);
        // A whole number on purpose: written as plain 2 it would come back as an integer, and
        // isDouble() below would fail.
        prefs.setDouble(QStringLiteral("ratio"), 2.0);
        prefs.setStringList(QStringLiteral("list"), {QStringLiteral("x"), QStringLiteral("y")});
        prefs.setInt(QStringLiteral("gone"), 1);
        prefs.remove(QStringLiteral("gone"));
        store.flush();
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: read and write for the owner,
    // nothing for group and others.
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
    // Capture starts before the store is built, because the constructor reads the file and logs
    // the error.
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
        // Capture starts before the change, so the error is caught whether the write is tried at
        // once or in flush().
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
        // Nothing was set since the failed flush, so what this one writes is the change kept from
        // then.
        EXPECT_TRUE(store.flush());
    }
    glaze::PreferencesStore reopened(path);
    EXPECT_EQ(glaze::Preferences(reopened).getString(QStringLiteral("a")), QStringLiteral("kept"));
}

// Background changes of one list from two windows: each runs off the caller's thread, from what the one before
// stored, and a window reading the key afterwards sees the stored result.
TEST(Preferences, BackgroundChangesRunOffTheCallersThreadInTheOrderAsked)
{
    const QString path = freshPath("background");
    const QString key = QStringLiteral("list");
    const QStringList both{QStringLiteral("x"), QStringLiteral("y")};
    {
        glaze::PreferencesStore store(path);
        glaze::Preferences first(store);
        glaze::Preferences second(store);
        const std::thread::id caller = std::this_thread::get_id();
        // Atomic because the change sets it from another thread. The change holds it by reference,
        // so it must have run before this block ends; the read of the key below waits for that.
        std::atomic<bool> ranOnCaller = false;
        first.updateInBackground(key, [&](std::optional<glaze::Value> stored) {
            ranOnCaller = ranOnCaller || std::this_thread::get_id() == caller;
            return appending(QStringLiteral("x"))(std::move(stored));
        });
        second.updateInBackground(key, appending(QStringLiteral("y")));
        // Unlike after a plain update(), the first window sees the second's change too: reading a
        // key with background changes pending takes the stored result.
        EXPECT_EQ(first.getStringList(key), both);
        EXPECT_FALSE(ranOnCaller);
        EXPECT_EQ(first.writeCount(), 1u);
        EXPECT_TRUE(store.flush());
    }
    glaze::PreferencesStore reopened(path);
    EXPECT_EQ(glaze::Preferences(reopened).getStringList(key), both);
}

// A write of a key asked for after a background change of it comes after that change, whatever thread runs first.
TEST(Preferences, WritesAfterABackgroundChangeKeepTheirOrder)
{
    // One kind of write made right after a background append of "b" to ["a"]. Run in the wrong
    // order, the append would leave its mark: Set would end as ["z", "b"] and Remove as ["b"].
    struct Case {
        const char* name;
        std::function<void(glaze::Preferences&, const QString&)> thenWrite;
        std::optional<QStringList> expected;  // the key's stored list, none when absent
    };
    const std::vector<Case> cases{
        {"Set", [](glaze::Preferences& prefs, const QString& key) { prefs.setStringList(key, {QStringLiteral("z")}); },
         QStringList{QStringLiteral("z")}},
        {"Update",
         [](glaze::Preferences& prefs, const QString& key) { prefs.update(key, appending(QStringLiteral("z"))); },
         QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("z")}},
        {"Remove", [](glaze::Preferences& prefs, const QString& key) { prefs.remove(key); }, std::nullopt},
        {"Clear", [](glaze::Preferences& prefs, const QString&) { prefs.clear(); }, std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const QString key = QStringLiteral("list");
        glaze::PreferencesStore store(freshPath(each.name));
        glaze::Preferences prefs(store);
        prefs.setStringList(key, {QStringLiteral("a")});
        prefs.updateInBackground(key, appending(QStringLiteral("b")));
        each.thenWrite(prefs, key);
        ASSERT_TRUE(store.flush());
        // A new window loads from the store, so the answer does not come from the copy prefs
        // holds.
        EXPECT_EQ(glaze::Preferences(store).getStringList(key), each.expected);
    }
}

TEST(Preferences, ABackgroundChangeThatThrowsIsLoggedAndLeavesTheStoredValue)
{
    const QString key = QStringLiteral("list");
    glaze::PreferencesStore store(freshPath("throwing"));
    glaze::Preferences prefs(store);
    prefs.setStringList(key, {QStringLiteral("a")});
    testing::internal::CaptureStdout();
    prefs.updateInBackground(
        key, [](std::optional<glaze::Value>) -> glaze::Value { throw std::runtime_error("unreadable"); });
    // Queued behind the failing change to show that the queue goes on and that "a" was left in
    // place: appending to it gives ["a", "b"].
    prefs.updateInBackground(key, appending(QStringLiteral("b")));
    // A change that throws is not a failed write, so flush() still reports success.
    EXPECT_TRUE(store.flush());
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("ERROR [preferences] could not change list: unreadable"), std::string::npos) << output;
    EXPECT_EQ(prefs.getStringList(key), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}
