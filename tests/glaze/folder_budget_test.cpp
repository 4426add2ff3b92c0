/*
 * Runs glaze::FolderBudget against real files in a temporary folder and checks which of them it
 * deletes and what total it keeps. Each test lays out files of chosen size and age, builds a
 * budget over the root, and then protects, reports or renews some of them. Where makeRoom() is
 * asked for space, the outcome is read both from the returned Trim and from the disk. A file
 * written after the total was first taken is reported through noteFile().
 */
#include "glaze/folder_budget.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A budget over a fresh folder whose files are written with a given size and age.
class FolderBudgetTest : public testing::Test {
protected:
    // The age is made by setting the modification time back, and makeRoom() picks its victims by
    // that time. Parent folders come first, because opening a file for writing does not create
    // them.
    QString write(const QString& relative, qint64 size, qint64 ageSeconds) const
    {
        const QString path = _root.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(static_cast<int>(size), 'x'));
        file.flush();  // else closing writes the bytes, and the time, later
        EXPECT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        return path;
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(_root.path() + u'/' + relative); }

    // gtest builds a new fixture for each test, so no test sees another's files; the folder is
    // removed with the fixture.
    QTemporaryDir _root;
};

constexpr qint64 kDay = 24 * 3600;

TEST_F(FolderBudgetTest, TheOldestUnprotectedFilesGoFirstDownToTheBudget)
{
    // Four files of 300 make 1200 bytes. Asking for 300 more under a limit of 1000 means 1500,
    // then 1200 after one.bin goes, then 900 after two.bin goes, which fits with 600 in use.
    const QString playing = write(QStringLiteral("mp4_a/chunks/first.bin"), 300, 5 * kDay);
    write(QStringLiteral("mp4_b/chunks/one.bin"), 300, 4 * kDay);
    write(QStringLiteral("mp4_b/chunks/two.bin"), 300, 3 * kDay);
    write(QStringLiteral("mp4_c/meta.json"), 300, 2 * kDay);
    glaze::FolderBudget budget(_root.path(), 1000);
    // Just the address serves as the owner's identity; the value is never looked at.
    const int owner = 0;
    budget.protect(&owner, {playing});
    QStringList told;
    budget.watchRemovals(&owner, [&told](const QStringList& paths) { told += paths; });

    // The Trim is kept in a variable because the promised room lasts as long as it does.
    glaze::FolderBudget::Trim trim = budget.makeRoom(300);
    EXPECT_TRUE(trim.fits);
    EXPECT_EQ(trim.deletedFiles, 2);
    // Sorted so that the check does not depend on the order in which the deletions were reported.
    told.sort();
    EXPECT_EQ(told, QStringList({_root.path() + QStringLiteral("/mp4_b/chunks/one.bin"),
                                 _root.path() + QStringLiteral("/mp4_b/chunks/two.bin")}))
        << "whoever keeps a view of the files learns which went";
    // An empty function ends the watch for this owner.
    budget.watchRemovals(&owner, {});
    EXPECT_EQ(trim.usedBytes, 600);
    EXPECT_TRUE(exists(QStringLiteral("mp4_a/chunks/first.bin"))) << "protected, though the oldest";
    EXPECT_FALSE(exists(QStringLiteral("mp4_b/chunks/one.bin")));
    EXPECT_FALSE(exists(QStringLiteral("mp4_b/chunks/two.bin")));
    EXPECT_TRUE(exists(QStringLiteral("mp4_c/meta.json"))) << "the budget was reached before it";

    // The room stays promised while the download runs: a second download cannot take it too.
    EXPECT_FALSE(budget.makeRoom(500).fits);
    // Deleting meta.json leaves 300 in use. With 500 more that would be 800 and fit, but the 300
    // still promised to the first download makes it 1100.
    EXPECT_TRUE(exists(QStringLiteral("mp4_a/chunks/first.bin")));
    trim = {};  // the first download ended
    EXPECT_TRUE(budget.makeRoom(100).fits);
    // With 600 in use, a request for 100 would have fitted without deleting anything, so meta.json
    // already went during the refused request for 500.
    EXPECT_EQ(budget.usedBytes(), 0 + 300) << "only the protected file is left";
    EXPECT_EQ(told.size(), 2) << "a listener that left hears nothing more";
}

TEST_F(FolderBudgetTest, AnotherOwnersFilesAndRunningDownloadsStayUntilReleased)
{
    const QString mine = write(QStringLiteral("mp4_a/chunks/first.bin"), 100, 3 * kDay);
    const QString otherWindows = write(QStringLiteral("mp4_b/chunks/first.bin"), 100, 4 * kDay);
    write(QStringLiteral("mp4_b/chunks/next.bin.k3.tmp"), 100, 10);    // being written now
    write(QStringLiteral("mp4_b/chunks/lost.bin.x1.tmp"), 100, kDay);  // left by a run that ended
    glaze::FolderBudget budget(_root.path(), 250);
    // Both hold 0, yet they are separate objects with separate addresses, so they count as two
    // owners.
    const int windowA = 0;
    const int windowB = 0;
    budget.protect(&windowA, {mine});
    budget.protect(&windowB, {otherWindows});

    // Of 400 bytes only the abandoned .tmp may go, which leaves 300, still above 250. The other
    // .tmp is spared for its recent time.
    const glaze::FolderBudget::Trim trim = budget.makeRoom(0);
    EXPECT_FALSE(trim.fits) << "what is protected alone is over the budget";
    EXPECT_EQ(trim.deletedFiles, 1);
    EXPECT_FALSE(exists(QStringLiteral("mp4_b/chunks/lost.bin.x1.tmp")));
    EXPECT_TRUE(exists(QStringLiteral("mp4_b/chunks/next.bin.k3.tmp")));
    EXPECT_TRUE(exists(QStringLiteral("mp4_b/chunks/first.bin")));
    EXPECT_TRUE(exists(QStringLiteral("mp4_a/chunks/first.bin")));

    // An empty list drops this owner's protection and leaves the other owner's alone. The freed
    // file then goes, and 200 bytes fit into 250.
    budget.protect(&windowB, {});  // the other window stopped playing
    EXPECT_TRUE(budget.makeRoom(0).fits);
    EXPECT_FALSE(exists(QStringLiteral("mp4_b/chunks/first.bin")));
    EXPECT_TRUE(exists(QStringLiteral("mp4_a/chunks/first.bin")));
}

TEST_F(FolderBudgetTest, ReportsKeepTheTotalAfterTheOneListing)
{
    write(QStringLiteral("mp4_a/chunks/one.bin"), 100, kDay);
    glaze::FolderBudget budget(_root.path(), 1000);
    // The total is taken before two.bin exists; otherwise the listing would already hold it, and
    // 350 would not show what noteFile() adds.
    EXPECT_EQ(budget.usedBytes(), 100);

    const QString added = write(QStringLiteral("mp4_a/chunks/two.bin"), 250, 0);
    budget.noteFile(added);
    EXPECT_EQ(budget.usedBytes(), 350);
    budget.noteFile(added);
    EXPECT_EQ(budget.usedBytes(), 350) << "a file reported twice counts once";
    QFile::remove(added);
    // Reporting a path that no longer exists takes its size off again: 350 - 250 = 100.
    budget.noteFile(added);
    EXPECT_EQ(budget.usedBytes(), 100);

    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/x.bin");
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("outside");
    file.close();
    budget.noteFile(outside);
    // This spelling begins with the root's own path and leaves it through "..", so comparing
    // prefixes alone would take the file for one inside.
    budget.noteFile(_root.path() + QStringLiteral("/../") + QFileInfo(elsewhere.path()).fileName() +
                    QStringLiteral("/x.bin"));
    EXPECT_EQ(budget.usedBytes(), 100) << "nothing outside the root is ever counted, so never deleted";
}

TEST_F(FolderBudgetTest, RenewingSetsTheTimeAndCopiesNothing)
{
    const QString older = write(QStringLiteral("hls_a/seg_older.ts"), 100, 2 * kDay);
    const QString renewed = write(QStringLiteral("hls_a/seg_used.ts"), 100, 3 * kDay);
    struct stat before {};
    ASSERT_EQ(::stat(renewed.toLocal8Bit().constData(), &before), 0);
    // Two files of 100 exceed 150 by one file, so exactly one has to go, and without renew() it
    // would be seg_used.ts.
    glaze::FolderBudget budget(_root.path(), 150);

    budget.renew(renewed);
    struct stat after {};
    ASSERT_EQ(::stat(renewed.toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a copy renamed over it";
    EXPECT_EQ(after.st_size, 100);
    EXPECT_GT(QFileInfo(renewed).lastModified(), QDateTime::currentDateTime().addSecs(-kDay));

    EXPECT_TRUE(budget.makeRoom(0).fits);
    EXPECT_TRUE(QFileInfo::exists(renewed));
    EXPECT_FALSE(QFileInfo::exists(older)) << "once renewed, the other file is the oldest";
}

}  // namespace
