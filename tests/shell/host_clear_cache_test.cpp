// The host's "Clear Cache" menu item on a window's channel: that window's caches and catalogue are cleared with
// its toast; another window keeps its catalogue.
#include "app/foundation/globals.h"
#include "tests/shell/app_window.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

TEST(HostClearCache, ClearsTheWindowThatSentItAndNoOther)
{
    AppWindow first(true, true);
    AppWindow second(false, true);
    for (AppWindow* window : {&first, &second}) {
        ASSERT_TRUE(window->runUntil([&] { return window->app->homePage() != nullptr; })) << "no main screen";
        window->app->globals().emptyProviderData(QStringLiteral("Panel"));
    }
    ASSERT_NE(first.app->globals().p.cats.find(QStringLiteral("Panel")), nullptr);

    first.host.send(QStringLiteral("clearCache"));
    const QString cleared = QStringLiteral("All caches cleared. Reloading providers and guide...");
    ASSERT_TRUE(first.runUntil([&] {
        const QLabel* toast = first.app->toasts().current();
        return toast && toast->text() == cleared;
    })) << "no toast in the window that sent it";
    EXPECT_EQ(first.app->globals().p.cats.find(QStringLiteral("Panel")), nullptr);
    EXPECT_NE(second.app->globals().p.cats.find(QStringLiteral("Panel")), nullptr);
    const QLabel* other = second.app->toasts().current();
    EXPECT_TRUE(!other || other->text() != cleared);
    ASSERT_EQ(first.host.replies().size(), 1u);
}

}  // namespace
}  // namespace korvid::test
