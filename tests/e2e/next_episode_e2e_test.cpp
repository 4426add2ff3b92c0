// The next-episode dialog on a real X display (the Xvfb the runner starts): a window's App with the stand-in panel
// as its source offers the episode after the one playing; the dialog sits in the window's UI view over the page,
// not in a window of its own, is saved as a screenshot and is closed by keys.
#include "app/widgets/cached_network_image.h"
#include "tests/playback/next_episode_window.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

int visibleTopLevelWindows()
{
    int count = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        count += widget->isVisible() ? 1 : 0;
    return count;
}

TEST(NextEpisodeEndToEnd, TheDialogShowsOverTheWindowAndClosesByKeys)
{
    NextEpisodeWindow window;
    window.serve(
        seriesInfoBody("77", seasons("77", {{1, 10}, {2, 8}}), window.panelUrl.toStdString() + "/covers/missing.jpg"));
    window.playEpisode(QStringLiteral("77"), 1, 10);
    ASSERT_TRUE(waitUntil([&] { return window.view.isVisible() && window.view.windowHandle()->isExposed(); }));

    NextEpisodeDialog* dialog = window.offer();
    ASSERT_NE(dialog, nullptr);
    auto* cover = dialog->findChild<widgets::CachedNetworkImage*>();
    ASSERT_NE(cover, nullptr);
    ASSERT_TRUE(window.pumpUntil([&] { return cover->errorWidget() != nullptr; }));
    window.tick(2);
    EXPECT_TRUE(window.dialogTexts().contains(QStringLiteral("Playing next episode in 8 seconds...")));

    EXPECT_EQ(visibleTopLevelWindows(), 1);
    EXPECT_TRUE(window.view.isAncestorOf(dialog));
    const QImage shot = window.view.grab().toImage();
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    ASSERT_TRUE(shot.save(QStringLiteral(E2E_ARTIFACT_DIR "/next_episode_dialog.png")));
    // The dialog's dark panel is drawn centred in the view.
    const QRect box(dialog->mapTo(&window.view, QPoint(0, 0)), dialog->size());
    EXPECT_TRUE(window.view.rect().contains(box));
    EXPECT_LT(std::abs(box.center().x() - window.view.rect().center().x()), 4);
    const QColor fill = shot.pixelColor(box.left() + 12, box.bottom() - 6);
    EXPECT_LT(fill.red() + fill.green() + fill.blue(), 3 * 40) << fill.name().toStdString();

    window.pressOnDialog(Qt::Key_Left);
    EXPECT_EQ(dialog->selectedButton(), 0);
    window.pressOnDialog(Qt::Key_Escape);
    EXPECT_EQ(window.dialogCount(), 0);
    EXPECT_TRUE(window.flow().cooldownStartMs.has_value());
}

}  // namespace
}  // namespace korvid::test
