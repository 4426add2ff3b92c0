// The request readers' fuzzing harness over its seeds, so that a compiler without libFuzzer still runs it: a
// broken promise in the harness stops this test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(RequestFuzzSeeds, PassTheHarness)
{
    const QDir seeds(QStringLiteral(WEB_SERVER_FUZZ_SEEDS));
    const QStringList names = seeds.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile seed(seeds.filePath(name));
        ASSERT_TRUE(seed.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = seed.readAll();
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                         static_cast<std::size_t>(bytes.size())),
                  0)
            << name.toStdString();
    }
}

}  // namespace
