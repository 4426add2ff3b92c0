// The series page's loading: the shared cache entry, the three attempts with their waits, bad replies, and the
// shared reader's owner check; its colours behind the texts.
#include "app/caches/json_metadata_cache.h"
#include "app/catalogue/series_cache.h"
#include "app/details/series_details.h"
#include "app/widgets/cached_network_image.h"
#include "glaze/scope.h"
#include "glaze/wait_abandoned.h"
#include "tests/details/details_fixture.h"
#include "tests/support/case_names.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace korvid::test {
namespace {

// Writes the seasons in the order given and the episodes from the highest number down, so any
// ordering a test sees is the page's work. Season "2" with two episodes gets the ids "22" and
// "21". The key also goes unquoted into the season field, so it must be a number.
QByteArray seriesReply(const QStringList& seasonKeys, int episodesPerSeason = 2)
{
    QByteArray episodes;
    for (const QString& key : seasonKeys) {
        if (!episodes.isEmpty())
            episodes += ',';
        episodes += '"' + key.toUtf8() + "\":[";
        for (int n = episodesPerSeason; n >= 1; --n) {
            episodes += QStringLiteral(R"({"id":"%1%2","episode_num":%2,"title":"Ep %2","container_extension":"mp4",)"
                                       R"("season":%1})")
                            .arg(key)
                            .arg(n)
                            .toUtf8();
            if (n > 1)
                episodes += ',';
        }
        episodes += ']';
    }
    return R"({"seasons":[],"info":{"name":"Show","series_id":"7"},"episodes":{)" + episodes + "}}";
}

class SeriesPage : public testing::Test, public DetailsWindow {
protected:
    // Tests may still change the series, for instance to add a backdrop, as long as they do it
    // before open().
    SeriesPage()
    {
        series.name = QStringLiteral("Show");
        series.seriesId = QStringLiteral("7");
        series.releaseDate = QStringLiteral("2019-05-01");
    }

    // Builds a new page on every call, so a second open() has no loaded state to lean on and must
    // take its list from the cache or a request.
    details::SeriesDetails& open()
    {
        page = new details::SeriesDetails(services(), series, source);
        kit->navigator().pushPageRoute(page, QStringLiteral("/series_details"));
        idle(20);
        return *page;
    }
    bool loaded()
    {
        // The page is checked first because the pointer turns null once the page is deleted.
        return settle([this] { return page && !page->isLoading(); }, 20'000);
    }
    QStringList seasonKeys() const
    {
        // Keeps the order in which the model walks its seasons, since that order is what the tests
        // compare.
        QStringList keys;
        for (const auto& [key, episodes] : page->model().seasons)
            keys << key;
        return keys;
    }
    // Reads through a cache object of its own, under the same key the page uses, so it sees what
    // was really stored and not something the page still holds. Empty when there is no entry.
    std::optional<Json> cachedEntry()
    {
        json_metadata_cache::JsonMetadataCache metadata(globals.logger());
        return runTask(metadata.readJsonMetadata(parsedSeriesCacheKey(source, series.seriesId)));
    }
    void writeEntry(const Json& json)
    {
        json_metadata_cache::JsonMetadataCache metadata(globals.logger());
        // ASSERT_TRUE returns from this helper alone. A failed write is reported, but the calling
        // test goes on.
        ASSERT_TRUE(runTask(metadata.writeJsonMetadata(parsedSeriesCacheKey(source, series.seriesId), json)));
    }

    XSeriesInfo series;
    // Clears itself when the navigator's pop leads to the page being deleted, so no test is left
    // with a dangling pointer.
    QPointer<details::SeriesDetails> page;
};

// The keys arrive as 10, 2, 1. Sorted as text they would read 1, 10, 2, so the expected 1, 2, 10
// proves a sort by number. The request count stays at one over both visits, which shows that the
// second page read the entry the first one stored.
TEST_F(SeriesPage, AFetchedListIsSortedShownAndCachedForTheNextVisit)
{
    seriesReplies = {{seriesReply({QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("1")})}};
    open();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(seasonKeys(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10")}));
    ASSERT_TRUE(cachedEntry());
    kit->navigator().pop();
    idle(50);
    open();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(seasonKeys().size(), 3);
    EXPECT_EQ(seriesRequests, 1) << "the cached entry serves the second visit";
}

TEST_F(SeriesPage, IsBlackBehindItsTextsWithADarkGreyBoxForABackdropThatFailed)
{
    const QString backdropUrl = QStringLiteral("http://127.0.0.1:9/backdrop.jpg");
    series.backdropPath = {backdropUrl};
    seriesReplies = {{seriesReply({QStringLiteral("1")})}};
    open();
    ASSERT_TRUE(loaded());
    widgets::CachedNetworkImage* backdrop = nullptr;
    // The page can hold several images, so the backdrop is picked by its address. It counts only
    // once it has an error widget, which is the sign that its load has failed.
    ASSERT_TRUE(settle([&] {
        for (auto* image : page->findChildren<widgets::CachedNetworkImage*>())
            if (image->provider().url == backdropUrl && image->errorWidget())
                backdrop = image;
        return backdrop != nullptr;
    }));
    const QImage box = backdrop->errorWidget()->grab().toImage();
    // One pixel from the middle is enough: equal red, green and blue make it a grey, and the
    // limits on its value rule out both black and a light tone.
    const QColor grey = box.pixelColor(box.width() / 2, box.height() / 2);
    EXPECT_TRUE(grey.red() == grey.green() && grey.green() == grey.blue() && grey.value() > 20 && grey.value() < 100)
        << "the failed backdrop's box: " << grey.name().toStdString();
    // Beside the title in the header row of the page's top part, where nothing is written.
    const QImage list = page->list()->viewport()->grab().toImage();
    // Takes the first label in the list as the title. The sample lies one pixel to its right at
    // half its height, and at most at the list's width less 40, so a long title cannot push it out
    // of the picture. Widget coordinates serve as image pixels, which holds at a device pixel
    // ratio of 1.
    const QWidget* title = page->list()->viewport()->findChildren<QLabel*>().first();
    const QPoint beside = title->mapTo(page->list()->viewport(), QPoint(title->width() + 1, title->height() / 2));
    EXPECT_EQ(list.pixelColor(std::min(beside.x(), list.width() - 40), beside.y()), QColor(Qt::black));
}

// The entry is valid JSON with a number where the series information belongs, so it fails when it
// is turned into a series and not when it is read. Reading the stored entry again at the end
// without an exception proves that the fetched list replaced it.
TEST_F(SeriesPage, ACorruptEntryIsFetchedAndOverwritten)
{
    writeEntry(Json{{"seasons", Json::array()}, {"info", 5}, {"episodes", Json::object()}});
    seriesReplies = {{seriesReply({QStringLiteral("1")})}};
    open();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(seriesRequests, 1);
    const std::optional<Json> entry = cachedEntry();
    ASSERT_TRUE(entry);
    EXPECT_NO_THROW(XSeries::fromJson(*entry));
}

// An empty list is an answer and not a miss. If it were taken for a missing entry, the page would
// make a request and the count would not be zero.
TEST_F(SeriesPage, ACachedEmptyListIsShownWithoutARequest)
{
    XSeries empty;
    empty.info = series;
    writeEntry(empty.toJson());
    open();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(seriesRequests, 0);
    EXPECT_EQ(page->statusText(), QStringLiteral("No episodes found."));
}

// Each reply has an empty body and an error text. The wait doubles from 1000 to 2000 ms, the error
// appears after the third attempt and quotes only the last failure, and nothing is written to the
// cache.
TEST_F(SeriesPage, ThreeFailuresWaitOneAndTwoSecondsThenShowTheLastError)
{
    seriesReplies = {{{}, QStringLiteral("first")}, {{}, QStringLiteral("second")}, {{}, QStringLiteral("third")}};
    open();
    ASSERT_TRUE(settle([this] { return page->errorText().has_value(); }));
    ASSERT_EQ(seriesRequestTimes.size(), 3u);
    EXPECT_EQ(seriesRequestTimes[1] - seriesRequestTimes[0], 1000);
    EXPECT_EQ(seriesRequestTimes[2] - seriesRequestTimes[1], 2000);
    const QString error = *page->errorText();
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to load series data after 3 attempts.\n\nProvider: ")));
    EXPECT_TRUE(error.contains(QStringLiteral("Series: Show (ID: 7)")));
    EXPECT_TRUE(error.endsWith(QStringLiteral("Last error: Exception: third"))) << error.toStdString();
    EXPECT_TRUE(page->retryButton()->isVisible());
    idle(50);
    EXPECT_TRUE(page->retryButton()->hasFocus());
    EXPECT_FALSE(cachedEntry());

    // The new reply must be in place before the key, because Return goes to the focused retry
    // button and starts loading again. Success then has to clear the old error as well.
    seriesReplies = {{seriesReply({QStringLiteral("1")})}};
    KitWindow::key(Qt::Key_Return);
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(page->errorText());
    EXPECT_EQ(seasonKeys(), QStringList{QStringLiteral("1")});
}

// The check for a disabled provider comes before the request, so the page ends in its error text
// while the request count stays at zero.
TEST_F(SeriesPage, ADisabledSourceFailsEveryAttemptWithoutARequest)
{
    globals.pds.find(source)->details.enabled = false;
    open();
    ASSERT_TRUE(settle([this] { return page->errorText().has_value(); }));
    EXPECT_EQ(seriesRequests, 0);
    EXPECT_TRUE(
        page->errorText()->endsWith(QStringLiteral("Last error: Exception: Provider '%1' is disabled").arg(source)));
}

// The page is popped during the wait after the first failure. The 5000 ms that follow are longer
// than both waits together, 1000 and 2000 ms, so a retry that outlived its page would show up as a
// further request.
TEST_F(SeriesPage, APageClosedAfterAFailureAsksNoMore)
{
    seriesReplies = {{{}, QStringLiteral("down")}};
    open();
    ASSERT_TRUE(settle([this] { return seriesRequests == 1; }));
    kit->navigator().pop();
    idle(5000);
    EXPECT_EQ(seriesRequests, 1);
}

struct ShortRow {
    const char* name;
    QByteArray body;
    // Only the end of the page's error text, behind the lines that name the provider and the
    // series.
    const char* lastError;
};

class SeriesShortReply : public SeriesPage, public testing::WithParamInterface<ShortRow> {};

// The limit itself passes: nine bytes fail for their length and ten go on to the parser. Ten
// digits are a valid JSON number but no series, and they end in the same message as the HTML page.
TEST_P(SeriesShortReply, FailsOnlyBelowTenBytes)
{
    seriesReplies = {{GetParam().body}};
    open();
    ASSERT_TRUE(settle([this] { return page->errorText().has_value(); }));
    EXPECT_TRUE(page->errorText()->endsWith(QString::fromLatin1(GetParam().lastError)))
        << page->errorText()->toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SeriesShortReply,
    testing::Values(ShortRow{"NineBytes", "123456789", "Fetched Series info content is too short (length: 9)."},
                    ShortRow{"TenBytesGoToTheParser", "1234567890", "Parsing returned null - invalid JSON format."},
                    ShortRow{"HtmlPage", "<html><body>502</body></html>",
                             "Parsing returned null - invalid JSON format."}),
    CaseName());

// The reader the next-episode flow shares: once its window's scope has ended it touches neither the window's logger
// nor its state, even when the entry it read turns out corrupt (run under ASan, a use of the freed logger fails). The
// window closes as the read starts: a read of a small entry may end before the event loop turns.
TEST(SharedSeriesReader, AWindowClosedMidReadIsNotTouched)
{
    glaze::VirtualClock clock;
    // The cache gets a logger that lives through the whole test, so the window's logger is the
    // only thing gone when the read comes back.
    Logger cacheLogger(clock);
    json_metadata_cache::JsonMetadataCache metadata(cacheLogger);
    const QString key = parsedSeriesCacheKey(QStringLiteral("Reader"), QStringLiteral("1"));
    // The entry must be broken, because a corrupt entry is what gives the reader a reason to use
    // the logger it was handed.
    ASSERT_TRUE(runTask(metadata.writeJsonMetadata(key, Json{{"info", 5}})));
    auto windowLogger = std::make_unique<Logger>(clock);
    auto scope = std::make_shared<glaze::Scope>(clock);
    bool done = false;
    bool abandoned = false;
    // Starts out filled, so an answer of "nothing" would empty it. Still being filled at the end
    // means that the exception left the await before anything was assigned.
    std::optional<XSeries> result = XSeries{};
    // The coroutine reaches its captures through this closure, so the lambda is a named variable
    // that lives until the wait below is over. Calling a temporary one would leave the captures
    // dangling after the first suspension.
    auto read = [&]() -> QCoro::Task<> {
        try {
            result = co_await readCachedSeries(metadata, *windowLogger, key, BrokenEntry::Keep, scope);
        } catch (const glaze::WaitAbandoned&) {
            abandoned = true;
        }
        done = true;
    };
    // The order matters: the scope has ended before the read starts, and the logger is freed only
    // afterwards, because read() dereferences the pointer when it runs its first lines.
    scope->end();
    glaze::startGuarded(read(), {});
    windowLogger.reset();
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    EXPECT_TRUE(abandoned);
    EXPECT_TRUE(result) << "nothing was answered for the closed window";
}

}  // namespace
}  // namespace korvid::test
