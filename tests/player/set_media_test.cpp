// setMedia's argument checks, its records and the host defaults it writes.
#include "tests/player/player_window.h"

#include "tests/peers/media_origin.h"
#include "tests/support/test_environment.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

// The arguments come from a function so that they are built when the test body runs. Building them
// in the table would start the media origin, with its slow generation, while the cases are still
// being listed.
struct SetMediaCase {
    const char* name;
    std::function<glaze::Value()> arguments;
    const char* errorCode;  // null: accepted
};

class SetMediaArguments : public testing::TestWithParam<SetMediaCase> {};

TEST_P(SetMediaArguments, AreCheckedBeforeAnythingIsQueued)
{
    PlayerWindow window;
    const glaze::MethodReply reply = window.call(QStringLiteral("setMedia"), GetParam().arguments());
    // An accepted case ends with the reply; whether the media then plays is not looked at.
    if (!GetParam().errorCode) {
        EXPECT_TRUE(reply.isSuccess());
        return;
    }
    // Stops here on another kind of reply, because the code and message below belong to an error.
    ASSERT_EQ(reply.kind, glaze::MethodReply::Kind::Error);
    EXPECT_EQ(reply.errorCode, QString::fromUtf8(GetParam().errorCode));
    EXPECT_FALSE(reply.errorMessage.isEmpty());
    // Nothing was recorded.
    EXPECT_FALSE(window.hostDefaults->snapshot().contains(QStringLiteral("currentUrl")));
}

// Builds a map with either spelling of the key. A null value leaves its key out, so a case can
// tell an absent address from one that is present but empty or of the wrong type.
glaze::Value urls(glaze::Value upper, glaze::Value lower)
{
    glaze::ValueMap map;
    if (!upper.isNull())
        map.insert(QStringLiteral("URL"), std::move(upper));
    if (!lower.isNull())
        map.insert(QStringLiteral("url"), std::move(lower));
    return map;
}

// An address on the test origin parses and has an accepted scheme, so a case that uses it fails
// for its shape or its neighbour, not for the address.
QString missing()
{
    return QString::fromStdString(mediaOrigin().url("/missing.ts"));
}

// Arguments that are no map give INVALID_ARGUMENTS; a map without a usable address gives
// INVALID_URL. The upper-case key wins whenever it holds text, even empty text, so a good
// lower-case address does not rescue it. A number there, such as 5, is passed over and the
// lower-case key is used. The file, screen and smb addresses are refused although they are well
// formed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetMediaArguments,
    testing::Values(
        SetMediaCase{"NoArguments", [] { return glaze::Value(); }, "INVALID_ARGUMENTS"},
        SetMediaCase{"List", [] { return glaze::Value(glaze::ValueList{missing()}); }, "INVALID_ARGUMENTS"},
        SetMediaCase{"Text", [] { return glaze::Value(missing()); }, "INVALID_ARGUMENTS"},
        SetMediaCase{"EmptyMap", [] { return glaze::Value(glaze::ValueMap{}); }, "INVALID_URL"},
        SetMediaCase{"EmptyUrlBesideGoodLowerCase", [] { return urls(QString(), missing()); }, "INVALID_URL"},
        SetMediaCase{"NumberUrlFallsBackToLowerCase", [] { return urls(5, missing()); }, nullptr},
        SetMediaCase{"LowerCaseOnly", [] { return urls({}, missing()); }, nullptr},
        SetMediaCase{"Unparseable", [] { return urls(QStringLiteral("http://a b/"), {}); }, "INVALID_URL"},
        SetMediaCase{"LocalFile", [] { return urls(QStringLiteral("file:///etc/passwd"), {}); }, "INVALID_URL"},
        SetMediaCase{"ScreenCapture", [] { return urls(QStringLiteral("screen://"), {}); }, "INVALID_URL"},
        SetMediaCase{"Share", [] { return urls(QStringLiteral("smb://nas.invalid/a.mkv"), {}); }, "INVALID_URL"}),
    test::CaseName());

TEST(SetMediaRecords, SourceAddressIsStoredMaskedAndTheProxyFlagPersisted)
{
    PlayerWindow window;
    // Differs from originalUrl on purpose, so the checks below show which of the two was stored.
    const QString played = QString::fromStdString(mediaOrigin().url("/missing.ts"));
    const glaze::Value arguments = glaze::ValueMap{
        {QStringLiteral("URL"), played},
        {QStringLiteral("originalUrl"), QStringLiteral("http://panel.invalid/movie/alice/s3cret/9.mp4")},
        {QStringLiteral("localVodProxyEnabled"), true},
        {QStringLiteral("title"), QStringLiteral("Film")},
    };
    ASSERT_TRUE(window.call(QStringLiteral("setMedia"), arguments).isSuccess());
    const auto defaults = window.hostDefaults->snapshot();
    // The two path segments after movie, here alice and s3cret, are each replaced by four
    // asterisks, while the host and the file name stay readable.
    const glaze::Value masked(QStringLiteral("http://panel.invalid/movie/****/****/9.mp4"));
    // Both keys hold the masked source address; the address actually played does not go into the
    // defaults.
    EXPECT_EQ(defaults.at(QStringLiteral("currentUrl")), masked);
    EXPECT_EQ(defaults.at(QStringLiteral("currentOriginalUrl")), masked);
    EXPECT_EQ(defaults.at(QStringLiteral("lastLocalProxyEnabled")), glaze::Value(true));
    EXPECT_EQ(defaults.at(QStringLiteral("currentTitle")), glaze::Value(QStringLiteral("Film")));
    // The played address is the one the player state reports.
    const glaze::Value state = window.call(QStringLiteral("getPlayerState")).result;
    EXPECT_EQ(state[QStringLiteral("currentUrl")], glaze::Value(played));
    EXPECT_EQ(state[QStringLiteral("currentTitle")], glaze::Value(QStringLiteral("Film")));
}

// A localProxy map holding just a mediaId does not make the call fail, and the stored flag reads
// false afterwards.
TEST(SetMediaRecords, AnUnparsedDescriptorLeavesTheFlagAlone)
{
    PlayerWindow window;
    const glaze::Value arguments = glaze::ValueMap{
        {QStringLiteral("URL"), QString::fromStdString(mediaOrigin().url("/missing.ts"))},
        {QStringLiteral("localProxy"), glaze::ValueMap{{QStringLiteral("mediaId"), QStringLiteral("m")}}},
    };
    ASSERT_TRUE(window.call(QStringLiteral("setMedia"), arguments).isSuccess());
    EXPECT_EQ(window.hostDefaults->snapshot().at(QStringLiteral("lastLocalProxyEnabled")), glaze::Value(false));
}

// Builds the bridge by hand instead of using PlayerWindow, whose constructor creates the store and
// the bridge together and leaves no moment to put an agent in between.
TEST(SetMediaRecords, TheStoredAgentGoesIntoEveryMediaOfALaterBridge)
{
    // The messengers and the store are declared before the bridge because it gets raw pointers to
    // them; locals are destroyed in reverse order, so both outlive it.
    glaze::LinkedMessengers messengers;
    glaze::PreferencesStore defaults(sandboxRoot() + QStringLiteral("/later_bridge_defaults.json"));
    defaults.set(QStringLiteral("userAgent"), QStringLiteral("Stored/1"));
    host::MacPlayerBridge bridge(host::PlayerBridgeSetup{&messengers.host(), nullptr, true, &defaults, nullptr});
    glaze::MethodChannel app(messengers.app(), QStringLiteral("org.korvid.player/communicate"));
    const glaze::Value arguments =
        glaze::ValueMap{{QStringLiteral("URL"), QString::fromStdString(mediaOrigin().url("/agent.ts"))}};
    EXPECT_TRUE(runTask(app.call(QStringLiteral("setMedia"), arguments)).isSuccess());
    // The reply to setMedia can come before the player has asked the origin for the media, so the
    // test waits for the request. The origin is shared and looked up by path, which is why each
    // agent test uses a path of its own.
    ASSERT_TRUE(waitUntil([] { return !mediaOrigin().lastUserAgent("/agent.ts").empty(); }));
    // With a start position of 0, rfind can match just at the beginning, so this checks a prefix
    // and accepts further text after the agent.
    EXPECT_EQ(mediaOrigin().lastUserAgent("/agent.ts").rfind("Stored/1", 0), 0U)
        << mediaOrigin().lastUserAgent("/agent.ts");
}

TEST(SetMediaRecords, SetUserAgentChangesTheAgentOfTheNextMedia)
{
    PlayerWindow window;
    // call waits for the reply, so the new agent is in place before setMedia is sent.
    window.call(QStringLiteral("setUserAgent"), glaze::ValueMap{{QStringLiteral("UA"), QStringLiteral("Agent/2")}});
    window.call(QStringLiteral("setMedia"), mediaArguments(mediaOrigin().url("/agent2.ts")));
    ASSERT_TRUE(waitUntil([] { return !mediaOrigin().lastUserAgent("/agent2.ts").empty(); }));
    EXPECT_EQ(mediaOrigin().lastUserAgent("/agent2.ts").rfind("Agent/2", 0), 0U)
        << mediaOrigin().lastUserAgent("/agent2.ts");
}

}  // namespace
}  // namespace korvid::test
