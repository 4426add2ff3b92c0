// The bridge's channel dispatch: every name answered once, the simple commands and queries.
#include "tests/player/player_window.h"

#include "host/native_shared/native_channel.h"
#include "host/player/video_view.h"
#include "tests/support/test_environment.h"
#include "tests/support/case_names.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

using host::NativeMethodName;

// Each call is sent with its own name as the tag, so the replies can be counted per name whatever
// order they arrive in.
TEST(BridgeDispatch, EveryMethodNameGetsExactlyOneReplyAndNeverNotImplemented)
{
    PlayerWindow window;
    QStringList names;
    // The cast relies on the enum values running from 0 to kNativeMethodNameCount - 1 without
    // gaps.
    for (int i = 0; i < host::kNativeMethodNameCount; ++i)
        names << host::rawValue(static_cast<NativeMethodName>(i));
    // Names the app sends that the host does not know, and a name differing only in case.
    names << QStringLiteral("toggleFullscreen") << QStringLiteral("enableNativeWakelock")
          << QStringLiteral("disableNativeWakelock") << QStringLiteral("mvSetStreamVolume") << QStringLiteral("checkOS")
          << QStringLiteral("Play");
    // No arguments are sent, which is why setMedia and the seeks may answer with an error further
    // down.
    for (const QString& name : names)
        window.send(name, {}, name);
    // Waits for at least as many replies as names, so a surplus does not fail here but in the
    // count per name.
    ASSERT_TRUE(waitUntil([&] { return window.replies.size() >= static_cast<std::size_t>(names.size()); }));
    // Give any second reply the chance to arrive before counting.
    window.call(QStringLiteral("getVolume"));
    // The names in the list must differ from each other: a name listed twice would be counted as 2
    // and fail.
    std::map<QString, int> counts;
    for (const auto& [tag, reply] : window.replies) {
        ++counts[tag];
        EXPECT_NE(reply.kind, glaze::MethodReply::Kind::NotImplemented) << tag.toStdString();
        if (reply.kind == glaze::MethodReply::Kind::Error) {
            // Only set media and the seeks check their arguments.
            EXPECT_TRUE(tag == u"setMedia" || tag.startsWith(u"seek")) << tag.toStdString();
        }
    }
    // operator[] gives 0 for a name that was never answered, so a missing reply fails here as a
    // double one does, with the name in the message.
    for (const QString& name : names)
        EXPECT_EQ(counts[name], 1) << name.toStdString();
}

TEST(BridgeDispatch, WindowInfoIsStablePerWindowAndDistinctBetweenWindows)
{
    PlayerWindow main;
    PlayerWindow extra(false);
    const glaze::Value first = main.call(QStringLiteral("getWindowInfo")).result;
    // Compares the whole answer and not just the id, so no field may change between two calls.
    EXPECT_EQ(first, main.call(QStringLiteral("getWindowInfo")).result);
    EXPECT_TRUE(first[QStringLiteral("isMasterWindow")].toBool());
    const glaze::Value other = extra.call(QStringLiteral("getWindowInfo")).result;
    EXPECT_FALSE(other[QStringLiteral("isMasterWindow")].toBool());
    EXPECT_NE(first[QStringLiteral("windowId")].toInt(), other[QStringLiteral("windowId")].toInt());
    // 0 is ruled out as an id, so an absent or unset windowId, which may read as 0, cannot pass
    // for a real one.
    EXPECT_NE(first[QStringLiteral("windowId")].toInt(), 0);
}

TEST(BridgeDispatch, StateBeforeAnyMediaIsEmptyAndStopped)
{
    PlayerWindow window;
    const glaze::Value state = window.call(QStringLiteral("getPlayerState")).result;
    EXPECT_EQ(state[QStringLiteral("success")], glaze::Value(true));
    // The address is an empty string and not null, so the app gets a value of the same kind before
    // and after media is set.
    EXPECT_EQ(state[QStringLiteral("currentUrl")], glaze::Value(QString()));
    EXPECT_EQ(state[QStringLiteral("duration")], glaze::Value(0));
    EXPECT_EQ(state[QStringLiteral("state")], glaze::Value(0));
    EXPECT_EQ(window.call(QStringLiteral("getDuration")).result, glaze::Value(0));
    EXPECT_EQ(window.call(QStringLiteral("isPlaying")).result, glaze::Value(false));
    // No audio output before anything plays.
    EXPECT_EQ(window.call(QStringLiteral("getVolume")).result, glaze::Value(100));
    const glaze::Value tracks = window.call(QStringLiteral("getTracksInfo")).result;
    // The three keys must be present with empty lists; a missing key would not compare equal to an
    // empty list.
    for (const char16_t* key : {u"audioTracks", u"subtitleTracks", u"videoTracks"})
        EXPECT_EQ(tracks[QString::fromUtf16(key)], glaze::Value(glaze::ValueList{}));
    // Both names must give the same answer, so the empty lists checked above hold for
    // requestTracks too.
    EXPECT_EQ(window.call(QStringLiteral("requestTracks")).result, tracks);
}

TEST(BridgeDispatch, TitleIsRecordedAndRequested)
{
    PlayerWindow window;
    // Before a title is set the two queries differ: requestTitle answers null, while
    // getCurrentMediaTitle answers an empty string.
    EXPECT_TRUE(window.call(QStringLiteral("requestTitle")).result.isNull());
    EXPECT_EQ(window.call(QStringLiteral("getCurrentMediaTitle")).result, glaze::Value(QString()));
    window.call(QStringLiteral("setMediaTitle"), glaze::ValueMap{{QStringLiteral("title"), QStringLiteral("News")}});
    EXPECT_EQ(window.call(QStringLiteral("requestTitle")).result, glaze::Value(QStringLiteral("News")));
    // A title of the wrong kind changes nothing.
    window.call(QStringLiteral("setMediaTitle"), glaze::ValueMap{{QStringLiteral("title"), 5}});
    // The call with the number 5 must neither clear the title nor turn it into "5".
    EXPECT_EQ(window.call(QStringLiteral("getCurrentMediaTitle")).result, glaze::Value(QStringLiteral("News")));
}

TEST(BridgeDispatch, UserAgentIsStoredForLaterBridges)
{
    PlayerWindow window;
    window.call(QStringLiteral("setUserAgent"), glaze::ValueMap{{QStringLiteral("UA"), QStringLiteral("Agent/2")}});
    // The argument is called "UA" but is stored as "userAgent", in the defaults object that the
    // window holds outside its bridge.
    EXPECT_EQ(window.hostDefaults->snapshot().at(QStringLiteral("userAgent")), glaze::Value(QStringLiteral("Agent/2")));
}

TEST(BridgeDispatch, VolumeStepWithNothingPlayingStartsFromFiftyAndSetsNothing)
{
    PlayerWindow window;
    // The delta is a glaze::Value so that the same helper can also send a text.
    const auto step = [&](const glaze::Value& delta) {
        return window.call(QStringLiteral("adjustVolumeCatalyst"), glaze::ValueMap{{QStringLiteral("delta"), delta}})
            .result;
    };
    // 50 + 10 gives 60. The next step would give a negative number from 50 as well as from 60 (-30
    // or -20), so it is held at 0. A delta sent as text is answered with null.
    EXPECT_EQ(step(10), glaze::Value(60));
    EXPECT_EQ(step(-80), glaze::Value(0));
    EXPECT_TRUE(step(QStringLiteral("10")).isNull());
    // Still 100, the answer when there is no audio output: the 60 and 0 above were only returned
    // and not kept as the volume.
    EXPECT_EQ(window.call(QStringLiteral("getVolume")).result, glaze::Value(100));
}

struct AlphaCase {
    const char* name;
    // A glaze::Value, so a row can send an integer, a fraction or a text, as the channel could.
    glaze::Value level;
    std::optional<double> opacity;  // none: no opacity effect (fully opaque)
};

class BridgeGlazeAlpha : public testing::TestWithParam<AlphaCase> {};

// A fresh window for each row, so a level that is ignored shows as no effect at all. The call must
// succeed even for a level that is not a number.
TEST_P(BridgeGlazeAlpha, ClampsAndKeepsTheUiViewVisible)
{
    PlayerWindow window;
    EXPECT_TRUE(
        window.call(QStringLiteral("setAlphaGlazeView"), glaze::ValueMap{{QStringLiteral("level"), GetParam().level}})
            .isSuccess());
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(window.uiView->graphicsEffect());
    // Full opacity is expected as the absence of an effect, not as an effect of 1.0.
    if (!GetParam().opacity) {
        EXPECT_EQ(effect, nullptr);
        return;
    }
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), *GetParam().opacity);
}

// 2 is held to fully opaque, so no effect remains; 0 and -1.0 are raised to 0.05, which keeps the
// view from vanishing completely; a text changes nothing on a new window.
INSTANTIATE_TEST_SUITE_P(Cases, BridgeGlazeAlpha,
                         testing::Values(AlphaCase{"Above", 2, std::nullopt}, AlphaCase{"Half", 0.5, 0.5},
                                         AlphaCase{"Zero", 0, 0.05}, AlphaCase{"Negative", -1.0, 0.05},
                                         AlphaCase{"NotANumber", QStringLiteral("x"), std::nullopt}),
                         test::CaseName());

TEST(BridgeDispatch, HidingTheUiViewLowersItToTheLeastOpacityAndShowingRestoresIt)
{
    PlayerWindow window;
    // Starts from 0.5 and not from full opacity, so showing the view must bring back the level
    // that was set and not simply remove the effect.
    window.call(QStringLiteral("setAlphaGlazeView"), glaze::ValueMap{{QStringLiteral("level"), 0.5}});
    window.call(QStringLiteral("hideGlazeView"));
    // The new opacity is waited for and not read at once, and the null check covers the time in
    // which no effect is set.
    ASSERT_TRUE(waitUntil([&] {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(window.uiView->graphicsEffect());
        return effect && effect->opacity() == 0.05;
    }));
    window.call(QStringLiteral("showGlazeView"));
    ASSERT_TRUE(waitUntil([&] {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(window.uiView->graphicsEffect());
        return effect && effect->opacity() == 0.5;
    }));
}

TEST(BridgeDispatch, AWindowsOwnOverlayChangesLeaveTheKeysWhereTheUserIs)
{
    PlayerWindow background;
    PlayerWindow typing(false);
    // The UI view is the parent and so deletes the field, which is why nothing here does.
    auto* field = new QLineEdit(typing.uiView);
    field->show();
    QApplication::setActiveWindow(typing.window.get());
    field->setFocus();
    // Makes sure the field has the focus before the other window acts; otherwise the last check
    // could fail for an unrelated reason.
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));

    // The background window's movie ends: its app hides the UI view, then shows it again, at a new opacity.
    background.call(QStringLiteral("hideGlazeView"));
    background.call(QStringLiteral("showGlazeView"));
    // The 0.5 marks the end of the sequence: hiding gives 0.05, so seeing 0.5 shows that the last
    // change has been applied.
    background.call(QStringLiteral("setAlphaGlazeView"), glaze::ValueMap{{QStringLiteral("level"), 0.5}});
    ASSERT_TRUE(waitUntil([&] {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(background.uiView->graphicsEffect());
        return effect && effect->opacity() == 0.5;
    }));
    // Lets a focus or activation change that is still queued take effect before it is checked.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), typing.window.get());
    EXPECT_TRUE(field->hasFocus()) << "the keys stay with the window the user types in";
}

TEST(BridgeDispatch, ResizeTakesIntegersWithTheOriginAtTheBottomLeft)
{
    PlayerWindow window;
    // Only the width varies; x, y and height stay the same, so a change of geometry can come only
    // from the width.
    const auto resize = [&](const glaze::Value& width) {
        return window.call(QStringLiteral("resizeVLC"), glaze::ValueMap{{QStringLiteral("x"), 0.0},
                                                                        {QStringLiteral("y"), 10},
                                                                        {QStringLiteral("width"), width},
                                                                        {QStringLiteral("height"), 100}});
    };
    EXPECT_TRUE(resize(200).isSuccess());
    // y counts from the bottom while Qt counts from the top: in a host 360 high, 10 from the
    // bottom with a height of 100 puts the top edge at 360 - 10 - 100 = 250.
    EXPECT_EQ(window.bridge->videoView()->geometry(), QRect(0, 360 - 10 - 100, 200, 100));
    EXPECT_TRUE(resize(640.5).isSuccess());
    // A width of 640.5 is answered with success but not applied: the rectangle is still the one
    // from the call before.
    EXPECT_EQ(window.bridge->videoView()->geometry(), QRect(0, 250, 200, 100));
    // Ends the fixed rectangle as well as filling the host once, which the resize to 500 x 300
    // below shows.
    window.call(QStringLiteral("resizeVLCFull"));
    EXPECT_EQ(window.bridge->videoView()->geometry(), window.videoHost->rect());
    // Back to following the host's size.
    window.videoHost->resize(500, 300);
    EXPECT_EQ(window.bridge->videoView()->geometry(), QRect(0, 0, 500, 300));
}

TEST(BridgeDispatch, SearchQueryRelaysTextsOnly)
{
    PlayerWindow window;
    // The map is sent before the text, so if it were relayed, it would be counted by the time the
    // text arrives; a count of 1 rules that out.
    window.call(QStringLiteral("handleSearchQuery"), glaze::ValueMap{{QStringLiteral("q"), QStringLiteral("x")}});
    window.call(QStringLiteral("handleSearchQuery"), QStringLiteral("news"));
    ASSERT_TRUE(waitUntil([&] { return window.appMethods().contains(u"onSearchQuery"); }));
    EXPECT_EQ(window.appMethods().count(u"onSearchQuery"), 1);
}

TEST(BridgeDispatch, ABridgeWithoutVideoHostStillServesTheChannel)
{
    glaze::LinkedMessengers messengers;
    // Declared after the messengers and so destroyed before them, since the bridge is set up with
    // a pointer to the host end.
    host::MacPlayerBridge bridge(host::PlayerBridgeSetup{&messengers.host(), nullptr, true, nullptr, nullptr});
    glaze::MethodChannel app(messengers.app(), QStringLiteral("org.korvid.player/communicate"));
    EXPECT_EQ(bridge.videoView(), nullptr);
    // With no video view there is nothing to resize, yet the call must still be answered with
    // success.
    EXPECT_TRUE(runTask(app.call(QStringLiteral("resizeVLCFull"))).isSuccess());
    EXPECT_TRUE(runTask(app.call(QStringLiteral("getWindowInfo"))).isSuccess());
}

}  // namespace
}  // namespace korvid::test
