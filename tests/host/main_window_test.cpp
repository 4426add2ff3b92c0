/*
 * Checks the main window's start in three parts: the channel's answers before a window has its
 * real handler, the stacking of title bar, video host and UI view, and the delegate's launch. The
 * channel cases join a host end and an app end through a linked pair of messengers, with no
 * engine. The layout cases build the layers inside a plain widget and process events before
 * reading sizes, because layouts settle only then. The delegate is launched with a library path
 * that does not exist, and both its log and its state are read.
 */
#include "glaze/linked_messenger.h"
#include "host/app_delegate.h"
#include "host/container_view_controller.h"
#include "host/custom_title_bar_view.h"
#include "host/native_shared/native_channel.h"
#include "host/provisional_channel_handler.h"
#include "host/window_content.h"
#include "tests/support/test_environment.h"
#include "tests/support/case_names.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using korvid::host::AppDelegate;

namespace {

// One call and the full reply expected for it; a default value stands for a reply that carries no
// result.
struct ProvisionalCase {
    const char* name;
    const char16_t* method;
    glaze::MethodReply::Kind kind;
    glaze::Value result;
};

class ProvisionalHandler : public testing::TestWithParam<ProvisionalCase> {};

TEST_P(ProvisionalHandler, AnswersTheAppsFirstCalls)
{
    // Declared before the two channels so that it is destroyed after them, as both use its ends.
    glaze::LinkedMessengers pipe;
    glaze::MethodChannel host(pipe.host(), korvid::host::NativeChannel::method());
    glaze::MethodChannel app(pipe.app(), korvid::host::NativeChannel::method());
    host.setMethodCallHandler(korvid::host::provisionalChannelHandler);
    // The same argument map goes with each call, so a method that takes no arguments has to put up
    // with it.
    const glaze::MethodReply reply = korvid::test::runTask(
        app.call(QString::fromUtf16(GetParam().method), glaze::ValueMap{{QStringLiteral("enabled"), true}}));
    EXPECT_EQ(reply.kind, GetParam().kind);
    EXPECT_EQ(reply.result, GetParam().result);
}

// Names are matched by exact case, so GetWindowInfo is not implemented although getWindowInfo is.
// The windowId of 0 marks the answer as provisional; SetMedia shows that player calls are turned
// away at this stage.
INSTANTIATE_TEST_SUITE_P(
    Calls, ProvisionalHandler,
    testing::Values(ProvisionalCase{"IsMacCatalyst", u"isMacCatalyst", glaze::MethodReply::Kind::Success, false},
                    ProvisionalCase{
                        "GetWindowInfo", u"getWindowInfo", glaze::MethodReply::Kind::Success,
                        glaze::ValueMap{{QStringLiteral("isMasterWindow"), true}, {QStringLiteral("windowId"), 0}}},
                    ProvisionalCase{"SetAllowPiP", u"setAllowPiP", glaze::MethodReply::Kind::Success, {}},
                    ProvisionalCase{"SetMedia", u"setMedia", glaze::MethodReply::Kind::NotImplemented, {}},
                    ProvisionalCase{"WrongCase", u"GetWindowInfo", glaze::MethodReply::Kind::NotImplemented, {}}),
    korvid::test::CaseName());

TEST(WindowContent, TitleBarOverContainerWithTheUiViewInFrontOfTheVideoHost)
{
    QWidget window;
    auto* glazeView = new QWidget;
    const korvid::host::WindowComposition layers = korvid::host::configureWindowContent(&window, glazeView, true);
    window.resize(1280, 720);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(layers.titleBar->geometry(), QRect(0, 0, 1280, korvid::host::CustomTitleBarView::kHeight));
    // The container starts under the 30 pixel bar and takes the rest: 720 - 30 = 690.
    EXPECT_EQ(layers.contentContainer->geometry(), QRect(0, 30, 1280, 690));
    EXPECT_EQ(glazeView->parentWidget(), layers.container);
    EXPECT_EQ(glazeView->geometry(), QRect(0, 0, 1280, 690));
    EXPECT_EQ(layers.container->videoHost()->geometry(), QRect(0, 0, 1280, 690));
    // Qt draws siblings in the order of the child list, so the last child is the one in front.
    // Behind the video host the UI could not be seen.
    EXPECT_EQ(layers.container->children().last(), glazeView);
    EXPECT_TRUE(glazeView->testAttribute(Qt::WA_TranslucentBackground));

    // The bar keeps its 30 pixels when the window shrinks and the views give up the difference:
    // 360 - 30 = 330.
    window.resize(640, 360);
    QCoreApplication::processEvents();
    EXPECT_EQ(layers.titleBar->height(), 30);
    EXPECT_EQ(glazeView->geometry(), QRect(0, 0, 640, 330));
}

TEST(WindowContent, BringGlazeToFrontReEmbedsAndIsRepeatable)
{
    QWidget window;
    auto* glazeView = new QWidget;
    const auto layers = korvid::host::configureWindowContent(&window, glazeView, true);
    // Takes the view out of the container, which also leaves it without an owner until it is
    // embedded again.
    glazeView->setParent(nullptr);
    // Capture starts after the window is composed, so the log holds the output of the two calls
    // below only: the first finds the view missing and embeds it, the second finds it in place.
    testing::internal::CaptureStdout();
    layers.container->bringGlazeToFront();
    layers.container->bringGlazeToFront();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(glazeView->parentWidget(), layers.container);
    EXPECT_EQ(layers.container->children().last(), glazeView);
    EXPECT_NE(out.find("🔄 ContainerVC.bringGlazeToFront: glazeView.superview=NO"), std::string::npos);
    EXPECT_NE(out.find("🔄 ContainerVC: Glaze view not in container, re-embedding"), std::string::npos);
    EXPECT_NE(out.find("🔄 ContainerVC.bringGlazeToFront: glazeView.superview=YES"), std::string::npos);
}

// A failed engine must not stop the launch. The log has to name the failure and still reach the
// line about the visible window, and the absent method channel is what callers have to allow for.
TEST(AppDelegate, WithoutAnAppLibraryTheWindowStillOpensEmpty)
{
    AppDelegate delegate(QStringLiteral("/nonexistent/libApp.so"),
                         korvid::test::sandboxRoot() + QStringLiteral("/host_defaults.json"));
    testing::internal::CaptureStdout();
    delegate.applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* line : {"🎯 Korvid starting...", "🎯 Initializing Glaze engine...", "Failed to create Glaze engine",
                             "Glaze view controller was not initialized", "🎯 Korvid window created and visible"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    EXPECT_EQ(out.find("🎯 Glaze engine initialized successfully"), std::string::npos);
    ASSERT_TRUE(delegate.window());
    EXPECT_FALSE(delegate.methodChannel());
    EXPECT_TRUE(delegate.window()->isVisible());
    EXPECT_EQ(delegate.window()->windowTitle(), QStringLiteral("Korvid"));
    EXPECT_EQ(delegate.window()->size(), QSize(1280, 720));
    EXPECT_EQ(delegate.window()->minimumSize(), QSize(640, 360));
    EXPECT_TRUE(delegate.updaterController().automaticallyChecksForUpdates());
}

TEST(AppDelegate, MainWindowIsCentredOnTheScreenEvenWhenLarger)
{
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect rect = AppDelegate::mainWindowRect();
    EXPECT_EQ(rect.size(), QSize(1280, 720));
    // One pixel of slack, because the centres are whole numbers and halves can round either way.
    // The size is not reduced to fit: on an 800 × 600 screen at 0, 0 the window would start at
    // about -240, -60.
    EXPECT_LE(std::abs(rect.center().x() - visible.center().x()), 1);
    EXPECT_LE(std::abs(rect.center().y() - visible.center().y()), 1);
}

}  // namespace
