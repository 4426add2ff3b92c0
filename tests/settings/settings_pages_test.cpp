// The route names this room answers, and the update-check page.
#include "tests/settings/settings_fixture.h"

#include "app/settings/settings_pages.h"

#include <QLabel>

namespace korvid::settings::test {
namespace {

TEST(SettingsPages, TheRoomBuildsItsOwnPagesOnly)
{
    SettingsFixture f;
    for (const char* name : {"AppSettings", "DebugLogViewer", "DebugCachePage", "OtaUpdateDialog"}) {
        // The page is made without a parent, so the unique_ptr owns it and deletes it at the end
        // of each turn.
        std::unique_ptr<QWidget> page(makeSettingsPage(QString::fromLatin1(name), {}, f.services()));
        ASSERT_NE(page, nullptr) << name;
        EXPECT_EQ(page->objectName(), QString::fromLatin1(name));
    }
    // A route name belonging to none of these pages gives null, which lets the caller tell it
    // apart from a built page.
    EXPECT_EQ(makeSettingsPage(QStringLiteral("RemoteProvision"), {}, f.services()), nullptr);
}

TEST(SettingsPages, TheUpdateCheckPageOnlyTellsAndBackClosesIt)
{
    SettingsFixture f;
    QWidget* page = f.open(makeSettingsPage(QStringLiteral("OtaUpdateDialog"), {}, f.services()),
                           QStringLiteral("OtaUpdateDialog"));
    auto* text = page->findChild<QLabel*>(QStringLiteral("OtaUpdateText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("In-app updates are not supported on this platform."));
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    // Keys go to the focused widget, so the page needs the focus before Escape can reach it.
    page->setFocus();
    f.press(Qt::Key_Escape);
    f.settle();
    // Depth 1 means that only the home route is left after the pushed page has closed.
    EXPECT_EQ(f.depth(), 1);
}

}  // namespace
}  // namespace korvid::settings::test
