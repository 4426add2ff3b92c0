// A window's replies end with its scope: a fetch waiting on a reply the server holds resumes with WaitAbandoned as
// soon as the window's scope ends, touches nothing after its wait and leaves no frame behind, also when the manager,
// and its replies, go right after the end; a fetch asked for after the end ends so without waiting for the server.
#include "app/caches/http_fetch.h"
#include "app/foundation/util/scoped_network.h"
#include "glaze/scope.h"
#include "tests/peers/http_origin.h"
#include "tests/support/case_names.h"
#include "tests/support/scope_trace.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QNetworkRequest>
#include <QUrl>

#include <memory>

namespace korvid::test {
namespace {

QCoro::Task<> fetchThenTouch(QNetworkAccessManager& network, QString url, Trace& trace)
{
    FrameWitness witness{trace.frameGone};
    auto fetching = fetchReply(network, QNetworkRequest(QUrl(url)), qint64{1} << 20);
    co_await std::move(fetching);
    trace.touched = true;
}

// scopeEnds: the scope ends, the manager stays; closes: the scope ends and the manager goes at once, as a closing
// window's do; managerGoes: a manager of no scope goes.
enum class Ending { scopeEnds, askedAfterEnd, closes, managerGoes };

struct EndingCase {
    const char* name;
    Ending ending;
};

class ScopedReplies : public testing::TestWithParam<EndingCase> {};

TEST_P(ScopedReplies, TheWaitingFetchEndsAndTouchesNothing)
{
    const Ending ending = GetParam().ending;
    peers::HttpOrigin origin;
    origin.start();
    origin.set("/guide.xml", peers::OriginResource::text("<tv/>"));
    origin.hold();
    glaze::VirtualClock engine;
    auto scope = std::make_shared<glaze::Scope>(engine);
    auto network = std::make_unique<ScopedNetwork>(ending == Ending::managerGoes ? nullptr : scope);
    if (ending == Ending::askedAfterEnd)
        scope->end();

    Trace trace;
    startTraced(fetchThenTouch(*network, QString::fromStdString(origin.url("/guide.xml")), trace), trace);
    if (ending != Ending::askedAfterEnd) {
        ASSERT_TRUE(waitUntil([&] { return origin.inFlight() == 1; }));
        EXPECT_FALSE(trace.frameGone);
        if (ending != Ending::managerGoes)
            scope->end();
        // The manager deletes its replies as it goes: the waits still resume.
        if (ending == Ending::closes || ending == Ending::managerGoes)
            network.reset();
    }
    // On the next turn of the event loop, while the server still holds the reply.
    EXPECT_TRUE(waitUntil([&] { return trace.frameGone; }));
    if (ending != Ending::askedAfterEnd) {
        EXPECT_EQ(origin.inFlight(), 1);
    }

    origin.release();
    waitUntil([&] { return origin.inFlight() == 0; }, 2000);
    EXPECT_FALSE(trace.touched);
    EXPECT_FALSE(trace.failed);
}

INSTANTIATE_TEST_SUITE_P(Endings, ScopedReplies,
                         testing::Values(EndingCase{"ScopeEnds", Ending::scopeEnds},
                                         EndingCase{"AskedAfterEnd", Ending::askedAfterEnd},
                                         EndingCase{"ScopeEndsAndTheManagerGoes", Ending::closes},
                                         EndingCase{"AManagerOfNoScopeGoes", Ending::managerGoes}),
                         CaseName());

}  // namespace
}  // namespace korvid::test
