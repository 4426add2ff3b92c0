// Each shared screen part shown in a window of its own, driven by keys, checked by its pixels and saved as a
// picture for a person to look at when KORVID_SCREENSHOT_DIR is set (the end-to-end run sets it under Xvfb).
#include "app/widgets/alert_box.h"
#include "app/widgets/data_base64_image.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/get_cached_image.h"
#include "app/widgets/image_loader.h"
#include "app/widgets/small_app_bar_header.h"
#include "tests/peers/image_host.h"
#include "tests/support/case_names.h"
#include "tests/support/kit_window.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSslConfiguration>
#include <QStyle>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include <optional>

namespace korvid::widgets {
namespace {

// Puts widget parts into a window and checks what they paint and, for dialogs, what their
// coroutines return. The header and image tests fill a layout on home and then call showAt, while
// the dialog tests show the window first and open the dialog over it. Keys go to whatever has
// focus, so the dialog tests check focus or the top alert before pressing on. A dialog's answer
// arrives in an optional that is empty until the coroutine ends, so it is waited for before it is
// read.
class WidgetScreens : public testing::Test, protected test::KitWindow {
protected:
    WidgetScreens()
    {
        view.setWindowTitle(QStringLiteral("Korvid widgets"));
        QPalette dark = view.palette();
        // Must differ from the header's 0x161B22, or the header test could not tell where the
        // header ends.
        dark.setColor(QPalette::Window, QColor(0x0D, 0x11, 0x17));
        dark.setColor(QPalette::WindowText, Qt::white);
        view.setPalette(dark);
        view.setAutoFillBackground(true);
    }

    void showAt(int width, int height)
    {
        KitWindow::showAt(QSize(width, height));
        // A failed ASSERT here returns from showAt only; the calling test is marked failed but
        // runs on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // What the window shows now. Under a real X server the picture comes from the server, as a person sees it.
    QImage frame(const char* name)
    {
        // Lets pending layout and paint events run, so the grab reflects the keys just sent.
        QCoreApplication::processEvents();
        QImage image = view.grab().toImage();
        const QByteArray folder = qgetenv("KORVID_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(folder));
            const QImage shown = QGuiApplication::platformName() == QStringLiteral("xcb")
                                     ? view.screen()->grabWindow(view.winId()).toImage()
                                     : image;
            shown.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QString::fromUtf8(name) +
                       QStringLiteral(".png"));
        }
        // Always the widget's own grab, even when the saved picture came from the server, so pixel
        // checks do not depend on KORVID_SCREENSHOT_DIR.
        return image;
    }

    AlertBox* topAlert() const { return top<AlertBox>(); }
};

// One window size with the header height expected in it. The name becomes the picture's file name,
// so two rows sharing one would overwrite each other.
struct HeaderScreen {
    const char* name;
    int width;
    int height;
    int headerHeight;
};

class WidgetScreensHeader : public WidgetScreens, public testing::WithParamInterface<HeaderScreen> {};

TEST_P(WidgetScreensHeader, FillsItsHeightWithItsBackground)
{
    const HeaderScreen& c = GetParam();
    auto* column = new QVBoxLayout(home);
    // With no margins the header starts at row 0, so headerHeight is also the first row below it.
    column->setContentsMargins(0, 0, 0, 0);
    auto* settings = new QLabel(QStringLiteral("Save"));
    column->addWidget(new SmallAppBarHeader(QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView), {},
                                            QStringLiteral("Settings and a title long enough to be cut"), {settings}));
    // Takes the spare height, so the column does not spread it onto the header.
    column->addStretch(1);
    showAt(c.width, c.height);
    const QImage image = frame(c.name);
    const QColor background(0x16, 0x1B, 0x22);
    // For the 900x500 window this reads column 450, row 43, the header's last row; the next check
    // reads row 45, just past its end.
    EXPECT_EQ(image.pixelColor(c.width / 2, c.headerHeight - 1), background);
    EXPECT_NE(image.pixelColor(c.width / 2, c.headerHeight + 1), background);
}

INSTANTIATE_TEST_SUITE_P(Windows, WidgetScreensHeader,
                         testing::Values(HeaderScreen{"header_900x500", 900, 500, 44},
                                         HeaderScreen{"header_1280x720", 1280, 720, 56}),
                         test::CaseName());

TEST_F(WidgetScreens, TextDialogAndItsDiscardQuestion)
{
    showAt(900, 500);
    // Declared before run, so it is destroyed after the task that fills it.
    std::optional<QString> result;
    QCoro::Task<> run = test::storeResult(
        openTextDialog(home, logger, QStringLiteral("Playlist address"), QStringLiteral("http://..."), {}, false),
        result);
    // Read with no wait in between, so the dialog must have opened and focused its field by the
    // time the call above returns.
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    // Typing first means Escape meets a changed field and brings up the question instead of simply
    // closing.
    QTest::keyClicks(field, QStringLiteral("http://lists.example/tv.m3u"));
    const QImage typed = frame("text_dialog");
    key(Qt::Key_Escape);
    AlertBox* confirm = topAlert();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(confirm->button(0)));
    EXPECT_NE(frame("text_dialog_discard"), typed) << "the question shows over the dialog";
    // Focus starts on button 0, so Right moves off it and Return presses the next button.
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    // A null and an empty QString compare equal, so either passes as the discarded answer.
    EXPECT_EQ(*result, QString());
}

TEST_F(WidgetScreens, DeleteConfirmation)
{
    showAt(900, 500);
    const QImage before = frame("alert_dialog_before");
    // The outer optional says whether the dialog has finished, the inner one is its answer. After
    // Return the outer holds an inner "Cancel".
    std::optional<std::optional<QString>> result;
    QCoro::Task<> run = test::storeResult(showAlertDialog(home), result);
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_NE(frame("alert_dialog"), before);
    // Pressed without moving focus, so this also checks that the button focused at the start is
    // Cancel, not the one that deletes.
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::optional<QString>(QStringLiteral("Cancel")));
}

TEST_F(WidgetScreens, ImageParts)
{
    const QString folder =
        test::sandboxRoot() + QStringLiteral("/screen-images-") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(folder);
    peers::ImageHost host(folder.toStdString());
    const QString base = QString::fromStdString(host.start());
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // The host's certificate joins the process-wide default before any image is requested, so that
    // HTTPS connections to it can be verified.
    ssl.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(host.certificatePath())));
    QSslConfiguration::setDefaultConfiguration(ssl);
    QImage poster(400, 600, QImage::Format_RGB32);
    poster.fill(QColor(0xE5, 0x39, 0x35));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so the red can be compared exactly after decoding.
    poster.save(&buffer, "PNG");
    host.set("/poster.png", bytes.toStdString());
    ImageLoader::install(&view, logger, clock);

    auto* row = new QHBoxLayout(home);
    const QString inlineImage = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
    // Only base is upper-cased, which checks that the scheme and host are matched without regard
    // to case; the path keeps the spelling given to the host.
    QWidget* network = getCachedImage(home, base.toUpper() + QStringLiteral("/poster.png"), 200, 300);
    QWidget* missing = getCachedImage(home, base + QStringLiteral("/missing.png"), 200, 300, [] {
        auto* label = new QLabel(QStringLiteral("No poster"));
        label->setAlignment(Qt::AlignCenter);
        return label;
    });
    // Only laid out and pictured: the wait below leaves it out and no pixel of it is checked.
    QWidget* ftp = getCachedImage(home, QStringLiteral("ftp://127.0.0.1/poster.png"), 200, 300);
    QWidget* data = getCachedImage(home, inlineImage, 200, 300);
    for (QWidget* part : {network, missing, ftp, data}) {
        part->setMinimumSize(200, 300);
        row->addWidget(part);
    }
    showAt(1280, 720);
    ASSERT_TRUE(test::waitUntil([&] {
        // The casts are unchecked, so they hold only while getCachedImage returns these types for
        // these addresses. The missing poster counts as settled once its error widget exists.
        return !static_cast<CachedNetworkImage*>(network)->image().isNull() &&
               static_cast<CachedNetworkImage*>(missing)->errorWidget() &&
               static_cast<DataBase64Image*>(data)->decoded();
    }));
    // The condition is never true, so this runs to its limit and gives the loaded parts time to
    // paint; the result is ignored on purpose.
    test::waitUntil([] { return false; }, 100);
    const QImage image = frame("image_parts");
    const QColor red(0xE5, 0x39, 0x35);
    // geometry() is relative to home while the image is of view, so the two agree only with home
    // at the window's top left corner.
    EXPECT_EQ(image.pixelColor(network->geometry().center()), red);
    EXPECT_EQ(image.pixelColor(data->geometry().center()), red);
    EXPECT_NE(image.pixelColor(missing->geometry().center()), red);
}

}  // namespace
}  // namespace korvid::widgets
