// The guide part of a streamed refresh: handed to the window's guide pipeline, which brings the source's guide
// anew and keeps the processed guide when the new one cannot be read.
#include "app/catalogue/catalogue_pipeline.h"
#include "tests/epg/guide_pass_fixture.h"

#include <gtest/gtest.h>

namespace korvid {
namespace {

// Adds the catalogue side to the guide fixture. Both pipelines work on the same globals, so a
// source made by addSource is visible to the streamed refresh.
class StreamedGuideTest : public test::GuidePassFixture {
protected:
    StreamedGuideTest()
    {
        // Connects the two pipelines. The name is ignored, and the pass is started with true where
        // runPass uses the default argument.
        catalogue.streaming.setGuideRefresh(
            [this](const QString&) { glaze::startGuarded(pipeline.background.loadEpgInBackground(true), {}); });
    }

    void refreshGuide(const QString& name)
    {
        // Taken before the refresh starts, so that a pass from an earlier call cannot satisfy the
        // wait below.
        const int before = pipeline.background.passesRun();
        bool done = false;
        // The lambda captures nothing and gets what it needs as parameters. The details come by
        // value, so the coroutine owns its copy across suspensions.
        auto run = [](StreamingDataProcessor& s, ProviderDetails d, bool& flag) -> QCoro::Task<> {
            const QList<DataType> types{DataType::epg};
            co_await s.processProviderDataStreaming(d.name, d, types);
            flag = true;
        }(catalogue.streaming, globals.pds.find(name)->details, done);
        // Both halves are awaited, since the guide pass is started on its own and may still be
        // running when the streaming call has returned.
        ASSERT_TRUE(runUntil(
            [&] { return done && pipeline.background.passesRun() > before && !pipeline.background.running(); }));
    }

    // Collects the stored chunk texts in the order they are handed over, so two results can be
    // compared byte for byte.
    std::vector<QByteArray> processedGuide(const QString& name)
    {
        std::vector<QByteArray> texts;
        test::runTask(pipeline.chunks.forEachChunkText(getEpgCacheKey(name),
                                                       [&texts](QByteArray text, int) -> QCoro::Task<void> {
                                                           texts.push_back(std::move(text));
                                                           co_return;
                                                       }),
                      30'000);
        return texts;
    }

    CataloguePipeline catalogue{globals};
};

TEST_F(StreamedGuideTest, TheGuideArrivesAndAGuideThatCannotBeReadLeavesTheProcessedOneAsItWas)
{
    const QString name = addSource(QStringLiteral("a"), "/g1.xml");
    refreshGuide(name);
    EXPECT_EQ(host.countRequests("/g1.xml"), 1u);
    ASSERT_TRUE(pipeline.cache.getCurrentProgram(QStringLiteral("ch2.tv")).has_value());
    const std::vector<QByteArray> processed = processedGuide(name);
    // An empty baseline would let the comparisons below pass without proving anything.
    ASSERT_FALSE(processed.empty());

    struct BadGuide {
        const char* label;
        peers::PeerFaults faults;
    };
    // Three ways to get no guide: a failing host, an empty answer, and an answer that is JSON
    // instead of XML. They run one after another against the same stored guide, which must survive
    // them all.
    peers::PeerFaults failing;
    failing.failTimes = 100;
    peers::PeerFaults empty;
    empty.body = "";
    peers::PeerFaults json;
    json.body = R"({"epg_listings":[]})";
    for (const BadGuide& bad : {BadGuide{"500", failing}, BadGuide{"empty", empty}, BadGuide{"json", json}}) {
        host.setFaults("/g1.xml", bad.faults);
        refreshGuide(name);
        EXPECT_EQ(processedGuide(name), processed) << bad.label;
        EXPECT_TRUE(pipeline.cache.getCurrentProgram(QStringLiteral("ch2.tv")).has_value()) << bad.label;
    }
    for (const QByteArray& text : processedGuide(name))
        EXPECT_FALSE(text.contains(R"("epg_chans":{})")) << "no empty guide is written";
}

}  // namespace
}  // namespace korvid
