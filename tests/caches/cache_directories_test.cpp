/*
 * Puts the caches side by side on one logger and checks what they leave on disk. The folders they
 * report must lie under the app's temporary folder, and a walk of that whole tree must find no
 * directory open to group or others.
 */
#include "app/caches/file_cache_manager.h"
#include "app/caches/http_cache.h"
#include "app/caches/json_metadata_cache.h"
#include "app/caches/unified_chunk_cache.h"
#include "tests/caches/cache_test_fixture.h"

#include <QDirIterator>
#include <QFileInfo>

namespace korvid::test {
namespace {

class CacheDirectoriesTest : public CacheTest {};

TEST_F(CacheDirectoriesTest, EveryCacheFolderIsPrivateAndUnderTheUsersCacheDirectory)
{
    const QString root = QDir(qEnvironmentVariable("XDG_CACHE_HOME")).filePath(QStringLiteral("korvid/tmp"));
    UnifiedChunkCache chunks{logger, clock};
    json_metadata_cache::JsonMetadataCache metadata{logger};
    simple_http_cache::HttpCache http{logger, clock, network};
    CCacheManager general{logger, clock, network};
    NoCachePlainManager fresh{logger, clock, network};
    ImgCachePlainManager images{logger, clock, network};
    // Starting a write makes the folder for the chunk key, one of those the count at the end
    // expects.
    const auto session = runTask(chunks.beginIncrementalWrite(QStringLiteral("k"), DataType::vod));
    ASSERT_TRUE(session);

    const QStringList made = {*chunks.baseDirectory(), *metadata.directory(), http.directory(),
                              general.directory(),     fresh.directory(),     images.directory()};
    // The added slash keeps a sibling such as korvid/tmp2 from passing as a folder inside the
    // root.
    for (const QString& dir : made)
        EXPECT_TRUE(dir.startsWith(root + u'/')) << dir.toStdString();

    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    int folders = 0;
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        ++folders;
        // Owner bits are masked out: 0700 leaves an empty set, while 0750 leaves ReadGroup and
        // ExeGroup and fails.
        EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                  QFileDevice::Permissions())
            << info.filePath().toStdString();
    }
    // The lower bound also stops the loop from passing on an empty tree.
    EXPECT_GE(folders, 8);  // CCache, its three caches, the chunk key folder, file_stores and its three stores
}

}  // namespace
}  // namespace korvid::test
