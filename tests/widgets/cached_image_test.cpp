// The image parts and the list delegate, offscreen, against a local HTTPS image host the test trusts.
#include "app/foundation/log/logger.h"
#include "app/foundation/records/provider_data.h"
#include "app/widgets/cached_image_delegate.h"
#include "app/widgets/cached_network_image.h"
#include "app/widgets/channel_logo.h"
#include "app/widgets/data_base64_image.h"
#include "app/widgets/get_cached_image.h"
#include "app/widgets/image_loader.h"
#include "app/widgets/image_requests.h"
#include "glaze/clock.h"
#include "glaze/ui/image_cache.h"
#include "glaze/ui/ui_kit.h"
#include "tests/support/flat_png.h"
#include "tests/peers/image_host.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QSslConfiguration>
#include <QStandardItemModel>
#include <QUuid>

#include <memory>

namespace korvid::widgets {
namespace {

// A PNG of one colour.
std::string png(int width, int height, QColor colour)
{
    return test::pngOf(colour, {width, height});
}

// Starts a host, makes its certificate acceptable to TLS and installs a loader in a 900 by 500
// window that the tests build their parts in. Members are destroyed in reverse order, so the
// window goes before the logger and clock its loader was given. Keep that order when adding
// members.
class CachedImageTest : public testing::Test {
protected:
    CachedImageTest()
    {
        QDir().mkpath(folder);
        host = std::make_unique<peers::ImageHost>(folder.toStdString());
        base = QString::fromStdString(host->start());
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // The host's certificate joins the process-wide default configuration, which only
        // connections set up afterwards pick up. It therefore has to be in place before a test
        // starts its first load.
        ssl.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(host->certificatePath())));
        QSslConfiguration::setDefaultConfiguration(ssl);
        view.resize(900, 500);
        loader = ImageLoader::install(&view, logger, clock);
    }

    glaze::ImageCache& cache() { return glaze::UiKit::of(&view)->imageCache(); }
    // The address in capitals, as playlists sometimes write it.
    QString shouting(const QString& path) const { return base.toUpper() + path; }

    // The UUID, written as 32 hex digits without braces or hyphens, gives each fixture object its
    // own folder, so files from one test cannot turn up in another.
    const QString folder =
        test::sandboxRoot() + QStringLiteral("/images-") + QUuid::createUuid().toString(QUuid::Id128);
    std::unique_ptr<peers::ImageHost> host;
    QString base;
    glaze::VirtualClock clock;
    Logger logger{clock};
    QWidget view;
    // Not deleted here. The tests use it to read a picture's load status and to hand it to the
    // list delegate.
    ImageLoader* loader = nullptr;
};

TEST_F(CachedImageTest, CapitalHttpsLoadsScaledOnDecodeIntoTheWindowsCache)
{
    host->set("/poster.png", png(400, 600, Qt::red));
    // Only the base is raised to capitals. The path keeps its case, so it still matches the host's
    // entry and is counted under "/poster.png".
    const QString url = shouting(QStringLiteral("/poster.png"));
    std::unique_ptr<QWidget> part(getCachedImage(&view, url, 200, 300));
    auto* image = qobject_cast<CachedNetworkImage*>(part.get());
    ASSERT_NE(image, nullptr) << "an HTTPS address in capitals goes to the network image";
    ASSERT_TRUE(test::waitUntil([&] { return !image->image().isNull(); }));
    EXPECT_EQ(image->image().size(), QSize(200, 300)) << "decoded at the requested size, not at 400x600";
    EXPECT_EQ(image->image().pixelColor(100, 150), QColor(Qt::red));
    EXPECT_TRUE(cache().contains(ImageLoader::cacheKey(image->provider())));

    // A second part of the same picture takes it from the window's cache without asking the host again.
    std::unique_ptr<QWidget> again(getCachedImage(&view, url, 200, 300));
    // Checked without waiting: the picture has to be in the part by the time getCachedImage
    // returns, which only a cache hit can do here.
    EXPECT_FALSE(qobject_cast<CachedNetworkImage*>(again.get())->image().isNull());
    EXPECT_EQ(host->requestCount("/poster.png"), 1U);
}

TEST_F(CachedImageTest, ConcurrentPartsOfOnePictureShareOneLoad)
{
    host->set("/logo.png", png(64, 64, Qt::blue));
    const QString url = base + QStringLiteral("/logo.png");
    std::unique_ptr<CachedNetworkImage> a(wrappedCachedNetworkImage(&view, url, 64, 64));
    // The second part is made before the test first waits, so it asks while the first part's load
    // is still under way. Waiting between the two would test the cache instead of the sharing.
    std::unique_ptr<CachedNetworkImage> b(wrappedCachedNetworkImage(&view, url, 64, 64));
    ASSERT_TRUE(test::waitUntil([&] { return !a->image().isNull() && !b->image().isNull(); }));
    EXPECT_EQ(host->requestCount("/logo.png"), 1U);
}

TEST_F(CachedImageTest, WindowClosedMidLoadEndsTheLoadQuietly)
{
    host->set("/slow.png", png(50, 50, Qt::green), "image/png", 200, 300);
    const QString url = base + QStringLiteral("/slow.png");
    {
        // The whole window goes, its clock and logger too, while the host still holds the picture back.
        glaze::VirtualClock otherClock;
        Logger otherLogger{otherClock};
        QWidget other;
        ImageLoader::install(&other, otherLogger, otherClock);
        // At the closing brace the part goes first, then the window, the logger and the clock.
        // Whatever the load still does after that must not touch any of them.
        std::unique_ptr<CachedNetworkImage> part(wrappedCachedNetworkImage(&other, url, 50, 50));
        // Waits until the host has seen the request. Without this the window could close before
        // the load had really begun, and the test would prove nothing about one cut off midway.
        ASSERT_TRUE(test::waitUntil([&] { return host->requestCount("/slow.png") == 1; }));
    }
    // The closed window's load ends on its own; this window's part gets the picture.
    std::unique_ptr<CachedNetworkImage> part(wrappedCachedNetworkImage(&view, url, 50, 50));
    ASSERT_TRUE(test::waitUntil([&] { return !part->image().isNull(); }));
    EXPECT_EQ(part->image().pixelColor(25, 25), QColor(Qt::green));
}

// One way for a picture to fail, and whether the caller supplies a fallback. A status of 404 means
// the host is given no such file; another status is sent along with bytes that are no image.
struct FailureCase {
    const char* name;
    int status;
    bool withFallback;
};

// Joins the fixture's host and window with a parameter; WithParamInterface is what adds GetParam
// to a fixture that is already a Test.
class CachedImageFailure : public CachedImageTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(CachedImageFailure, ShowsTheFallbackOrNothing)
{
    const FailureCase& c = GetParam();
    // For 404 nothing is registered, and the host's own answer for an unknown path is used. With
    // 200 the fetch succeeds and the failure comes only from decoding.
    if (c.status != 404)
        host->set("/broken.png", "not an image", "image/png", c.status);
    // Stays empty in the cases without a fallback, which must leave errorWidget null.
    ImageErrorBuilder fallback;
    if (c.withFallback)
        fallback = [] {
            return new QLabel(QStringLiteral("no picture"));
        };
    std::unique_ptr<QWidget> part(getCachedImage(&view, base + QStringLiteral("/broken.png"), 120, 180, fallback));
    auto* image = qobject_cast<CachedNetworkImage*>(part.get());
    ASSERT_NE(image, nullptr);
    // Waits on the loader's status because a null image looks the same whether the load is pending
    // or has failed.
    ASSERT_TRUE(test::waitUntil([&] { return loader->status(image->provider()) == ImageLoader::Status::Failed; }));
    EXPECT_TRUE(image->image().isNull());
    if (c.withFallback) {
        ASSERT_NE(image->errorWidget(), nullptr) << "the fallback takes the place of the failed image";
        EXPECT_EQ(qobject_cast<QLabel*>(image->errorWidget())->text(), QStringLiteral("no picture"));
    } else {
        EXPECT_EQ(image->errorWidget(), nullptr);
    }
    // Rows that paint do not ask for a failed picture again; a part made anew (a page opened again) does.
    ImageRequests rows(&view, 120, 180);
    EXPECT_TRUE(rows.image(base + QStringLiteral("/broken.png")).isNull());
    EXPECT_TRUE(rows.failed(base + QStringLiteral("/broken.png")));
    EXPECT_EQ(host->requestCount("/broken.png"), 1U);
    // A missing picture is asked for again; an undecodable one the store kept is read from there again.
    std::unique_ptr<QWidget> again(getCachedImage(&view, base + QStringLiteral("/broken.png"), 120, 180, fallback));
    ASSERT_TRUE(test::waitUntil([&] {
        // The status alone could still be the Failed left by the first load, so the request count
        // is checked with it: 2 after a 404, since the host is asked again, and still 1 for the
        // undecodable reply.
        return loader->status(image->provider()) == ImageLoader::Status::Failed &&
               host->requestCount("/broken.png") == (c.status == 404 ? 2U : 1U);
    }));
    EXPECT_EQ(qobject_cast<CachedNetworkImage*>(again.get())->errorWidget() != nullptr, c.withFallback);
}

INSTANTIATE_TEST_SUITE_P(Replies, CachedImageFailure,
                         testing::Values(FailureCase{"NotFoundWithFallback", 404, true},
                                         FailureCase{"NotFoundWithoutFallback", 404, false},
                                         FailureCase{"UndecodableWithFallback", 200, true}),
                         test::CaseName());

// A fetch that answers at once, within the asking (a picture whose store and decoding need not wait): the part
// still shows the picture, or its fallback when there is none.
TEST(CachedImageAtOnce, APictureThatArrivesWhileThePartAsksIsShown)
{
    for (const bool decodable : {true, false}) {
        glaze::VirtualClock clock;
        Logger logger{clock};
        QWidget view;
        view.resize(400, 300);
        // This function takes the place of the network fetch, so the address below is never
        // contacted. A QCoro task starts running at once and this one awaits nothing, so its
        // result is ready before the call returns.
        ImageLoader::install(&view, logger, clock, [decodable](CachedImageProvider) -> QCoro::Task<QImage> {
            QImage image(40, 60, QImage::Format_RGB32);
            image.fill(Qt::magenta);
            co_return decodable ? image : QImage();
        });
        std::unique_ptr<QWidget> part(getCachedImage(&view, QStringLiteral("http://127.0.0.1:9/art.png"), 0, 150,
                                                     [] { return new QLabel(QStringLiteral("no picture")); }));
        auto* image = qobject_cast<CachedNetworkImage*>(part.get());
        ASSERT_NE(image, nullptr);
        // There is no wait before these checks. A part that only listened for results after asking
        // would miss this one and show neither picture nor fallback.
        EXPECT_EQ(image->image().isNull(), !decodable) << "decodable: " << decodable;
        EXPECT_EQ(image->errorWidget() != nullptr, !decodable) << "decodable: " << decodable;
    }
}

// An address, the box asked for, and the part expected from them.
struct AddressCase {
    const char* name;
    const char* address;
    QSize request;
    const char* kind;  // the class of the part
    QSize size;        // its size hint
};

class GetCachedImageAddress : public CachedImageTest, public testing::WithParamInterface<AddressCase> {};

TEST_P(GetCachedImageAddress, PicksThePartByTheAddress)
{
    const AddressCase& c = GetParam();
    std::unique_ptr<QWidget> part(
        getCachedImage(&view, QString::fromUtf8(c.address), c.request.width(), c.request.height()));
    // Compares the exact class name, namespace included. A qobject_cast to QWidget would accept
    // each of these parts and could not tell the plain empty one from the rest.
    EXPECT_STREQ(part->metaObject()->className(), c.kind);
    // A plain QWidget without a layout has the invalid size hint (-1, -1). expandedTo raises it to
    // (0, 0), which is what the "Empty" case expects, and leaves valid hints unchanged.
    EXPECT_EQ(part->sizeHint().expandedTo(QSize(0, 0)), c.size) << "what a layout gives it";
    if (auto* icon = qobject_cast<MovieIcon*>(part.get())) {
        // The icon is half the shorter side of the box: 200 by 300 gives 100, and 80 by 40 gives
        // 20.
        EXPECT_EQ(icon->iconSize(), std::min(c.request.width(), c.request.height()) / 2);
    }
}

// Only http and https addresses reach the network part, whatever their capitals. Other schemes
// such as ftp and file get the movie icon at the requested size. The inline case is measured
// straight after it is made, when it takes no room.
INSTANTIATE_TEST_SUITE_P(
    Addresses, GetCachedImageAddress,
    testing::Values(
        AddressCase{"Empty", "", {200, 300}, "QWidget", {0, 0}},
        AddressCase{"Ftp", "ftp://127.0.0.1/poster.png", {200, 300}, "korvid::widgets::MovieIcon", {200, 300}},
        AddressCase{"LocalFile", "file:///etc/passwd", {80, 40}, "korvid::widgets::MovieIcon", {80, 40}},
        AddressCase{
            "InlineUndecodable", "data:image/png;base64,abcdef", {50, 50}, "korvid::widgets::DataBase64Image", {0, 0}},
        AddressCase{
            "HttpMixedCase", "Http://127.0.0.1:9/x.png", {60, 90}, "korvid::widgets::CachedNetworkImage", {60, 90}}),
    test::CaseName());

TEST(DataPayload, PadsToAMultipleOfFour)
{
    // Six characters leave a remainder of 2 when divided by 4, so two "=" are added. Seven leave 3
    // and get one, and four need none.
    EXPECT_EQ(dataPayload(QStringLiteral("data:image/png;base64,abcdef")), QStringLiteral("abcdef=="));
    EXPECT_EQ(dataPayload(QStringLiteral("data:image/png;base64,abcdefg")), QStringLiteral("abcdefg="));
    EXPECT_EQ(dataPayload(QStringLiteral("data:image/png;base64,abcd")), QStringLiteral("abcd"));
    EXPECT_EQ(dataPayload(QStringLiteral("abc")), QStringLiteral("abc=")) << "no comma: the whole text";
    EXPECT_EQ(dataPayload(QStringLiteral("data:a,b,cdefgh")), QStringLiteral("cdefgh==")) << "after the last comma";
}

TEST(DataBase64Image, DecodesInTheBackgroundScaledToTheBox)
{
    const QByteArray base64 = QByteArray::fromStdString(png(300, 150, Qt::green)).toBase64();
    QWidget holder;
    // The holder owns the part as its parent, so the test does not delete it.
    auto* part =
        new DataBase64Image(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(base64), 100, 100, &holder);
    ASSERT_TRUE(test::waitUntil([&] { return part->decoded(); }));
    // The 300 by 150 picture is scaled by a third to fit the 100 wide box, which gives 100 by 50
    // with its proportions kept. The part itself still takes the full 100 by 100.
    EXPECT_EQ(part->image().size(), QSize(100, 50)) << "scaled while decoding, never larger than the box";
    EXPECT_EQ(part->size(), QSize(100, 100));
    EXPECT_EQ(part->sizeHint(), QSize(100, 100));
}

TEST(DataBase64Image, UndecodablePayloadShowsNothing)
{
    // Six characters: padded to "abcdef==", which decodes to bytes that are no image.
    QWidget holder;
    auto* part = new DataBase64Image(QStringLiteral("data:image/png;base64,abcdef"), 100, 100, &holder);
    ASSERT_TRUE(test::waitUntil([&] { return part->decoded(); }));
    EXPECT_TRUE(part->image().isNull());
    // A payload that fails to decode gives up its room in the layout, although 100 by 100 was
    // asked for.
    EXPECT_EQ(part->size(), QSize(0, 0));
    // "@" is outside the base64 alphabet. The decoder has to answer with a null image, not fail in
    // some other way.
    EXPECT_TRUE(decodeBase64Image({QStringLiteral("@@@@"), 10, 10}).isNull());
}

TEST_F(CachedImageTest, ListDelegateLoadsOnlyTheRowsShownWithoutWidgets)
{
    constexpr int kRows = 400;
    constexpr int kUrlRole = Qt::UserRole + 1;
    QStandardItemModel model;
    for (int row = 0; row < kRows; ++row) {
        const std::string path = "/logo/" + std::to_string(row) + ".png";
        // Each row has its own path, so requests can be counted per row. Even rows are blue and
        // odd ones red, which lets a painted pixel be traced to its row.
        host->set(path, png(40, 40, row % 2 ? Qt::red : Qt::blue));
        auto* item = new QStandardItem(QStringLiteral("Channel %1").arg(row));
        item->setData(base + QString::fromStdString(path), kUrlRole);
        model.appendRow(item);
    }
    auto* list = new QListView(&view);
    // With uniform sizes the view takes one row's height for all of them, so the height of row 0
    // can be used below to work out how many rows fit.
    list->setUniformItemSizes(true);
    list->setModel(&model);
    list->setItemDelegate(new CachedImageDelegate(*loader, *list, kUrlRole, QSize(40, 40)));
    list->setGeometry(0, 0, 400, 240);
    // The window has to be shown for the list to be laid out and painted; the rows ask for their
    // pictures as they are painted.
    view.show();

    // The extra row allows for one that is cut off at the bottom edge. Rows of 48 in a viewport of
    // 240, for example, would give 5 + 1 = 6.
    const int shown = list->viewport()->height() / list->sizeHintForRow(0) + 1;
    // Guards the test itself: if nearly all 400 rows fitted, the request limits below would show
    // nothing.
    ASSERT_LT(shown, 20);
    const auto visibleLoaded = [&] {
        // Stops one short of the count, as the last row may be only partly in view or not in view
        // at all.
        for (int row = 0; row < shown - 1; ++row) {
            // The key is found only if the delegate asks with matching values, so the 40 by 40
            // here must follow the size given to the delegate above.
            const CachedImageProvider provider{model.item(row)->data(kUrlRole).toString(), 40, 40, 1.0};
            if (!cache().contains(ImageLoader::cacheKey(provider)))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(test::waitUntil(visibleLoaded));
    EXPECT_LE(host->totalRequests(), static_cast<std::size_t>(shown)) << "only the rows shown ask for images";
    EXPECT_TRUE(list->findChildren<CachedNetworkImage*>().isEmpty()) << "no widget per row";

    // The arrived image is painted in its row.
    test::waitUntil([] { return false; }, 50);
    const QImage frame = list->viewport()->grab().toImage();
    const QRect firstRow = list->visualRect(model.index(0, 0));
    // The point 20 in from the left lies inside the 40 wide logo, and row 0 is even, so it must be
    // blue.
    EXPECT_EQ(frame.pixelColor(firstRow.left() + 20, firstRow.center().y()), QColor(Qt::blue));

    list->scrollToBottom();
    const QString lastKey = ImageLoader::cacheKey({model.item(kRows - 1)->data(kUrlRole).toString(), 40, 40, 1.0});
    ASSERT_TRUE(test::waitUntil([&] { return cache().contains(lastKey); }));
    // Allows one screenful for the top and one for the bottom.
    EXPECT_LE(host->totalRequests(), static_cast<std::size_t>(2 * shown));
    // Row 200 lies halfway down, far from both ends, so a request for it would mean that rows
    // jumped over were painted or fetched ahead.
    EXPECT_EQ(host->requestCount("/logo/200.png"), 0U) << "rows scrolled past are not loaded";
}

// A channel row (the browser's and the search's) shows the guide channel's icon first, else the channel's own.
TEST(ChannelLogo, TheRowLogoIsTheGuideIconElseTheChannelsOwn)
{
    ProviderData catalogue;
    catalogue.epgChans.insertOrAssign(QStringLiteral("g1"),
                                      EpgChan{QStringLiteral("G"), QStringLiteral("http://guide/icon.png")});
    // This guide channel exists but has no icon. It must fall back to the channel's own logo just
    // as an id missing from the guide does.
    catalogue.epgChans.insertOrAssign(QStringLiteral("g2"), EpgChan{QStringLiteral("G2"), {}});
    const QString own = QStringLiteral("http://i/own.png");
    EXPECT_EQ(channelRowLogo(catalogue, XChannel{QStringLiteral("N"), 1, own, QStringLiteral("g1")}),
              QStringLiteral("http://guide/icon.png"));
    EXPECT_EQ(channelRowLogo(catalogue, XChannel{QStringLiteral("N"), 1, own, QStringLiteral("g2")}), own);
    EXPECT_EQ(channelRowLogo(catalogue, XChannel{QStringLiteral("N"), 1, own, QStringLiteral("missing")}), own);
    // With neither icon the answer is empty. QString treats null and empty as equal, so either
    // would pass.
    EXPECT_EQ(channelRowLogo(catalogue, XChannel{QStringLiteral("N"), 1, {}, QStringLiteral("g2")}), QString());
}

// The logo box of a channel's row: nothing for a channel without a logo, the logo once loaded, and the grey movie
// icon for a logo that fails to load or whose address is refused.
TEST(ChannelLogo, NothingWithoutALogoTheLogoOnceLoadedAndTheStandInWhenItCannotLoad)
{
    enum class Shown { Nothing, Logo, StandIn };
    struct Case {
        const char* name;
        QString address;
        Shown shown;
    };
    const Case cases[] = {{"NoAddress", {}, Shown::Nothing},
                          {"Loaded", QStringLiteral("http://127.0.0.1:9/logo.png"), Shown::Logo},
                          {"Broken", QStringLiteral("http://127.0.0.1:9/broken.png"), Shown::StandIn},
                          {"Refused", QStringLiteral("ftp://127.0.0.1/logo.png"), Shown::StandIn}};
    for (const Case& c : cases) {
        glaze::VirtualClock clock;
        Logger logger{clock};
        QWidget view;
        view.resize(400, 300);
        ImageLoader::install(&view, logger, clock, [](CachedImageProvider provider) -> QCoro::Task<QImage> {
            QImage image(40, 40, QImage::Format_RGB32);
            image.fill(Qt::magenta);
            co_return provider.url.endsWith(u"broken.png") ? QImage() : image;
        });
        ImageRequests logos(&view, 200, 200);
        QImage canvas(50, 50, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        for (int pass = 0; pass < 2; ++pass) {  // the first asks, the second paints what came
            // The painter lives for one pass only, so painting on the canvas has ended before its
            // pixels are compared.
            QPainter painter(&canvas);
            paintChannelLogo(painter, canvas.rect(), c.address, logos);
            QCoreApplication::processEvents();
        }
        // Compares with a blank image of the same size and format, since QImage counts images of
        // different formats as unequal. A single changed pixel is enough to count as painted.
        const bool painted = canvas != [] {
            QImage blank(50, 50, QImage::Format_ARGB32);
            blank.fill(Qt::transparent);
            return blank;
        }();
        EXPECT_EQ(painted, c.shown != Shown::Nothing) << c.name;
        EXPECT_EQ(canvas.pixelColor(25, 25) == QColor(Qt::magenta), c.shown == Shown::Logo) << c.name;
    }
}

}  // namespace
}  // namespace korvid::widgets
