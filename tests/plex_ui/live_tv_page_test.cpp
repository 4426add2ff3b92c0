// The live-TV page on a media server stand-in: loading and its failures, the guide line of the tiles, the channel
// sheet, and playing a channel (tune, hand-over, history, the page closing).
#include "app/foundation/channel_history.h"
#include "app/foundation/globals.h"
#include "app/plex_client/token_store.h"
#include "app/plex_ui/plex_live_tv_page.h"
#include "app/plex_ui/plex_live_tv_panel.h"
#include "tests/plex_ui/plex_ui_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace korvid::plex_ui::test {
namespace {

using peers::PlexLiveTvRoutes;

// Runs the live-TV page against a scripted media server whose guide times are relative to the test
// clock's start. LiveTvWindow sets up a complete working server, so a test changes only the reply
// or fault it is about, then calls open() and waits with loaded(). Results are read from the
// panel, from the recorded requests, and from `handedOver`, which collects the streams given to
// playback. The service is shared by the fixture, the page, an open sheet and running guide
// requests, so tests and the destructor let go of it in a deliberate order.
constexpr const char* kEpg = "tv.epg.example:1";
// The guide's address begins with the provider's identifier, so a DVR must be listed with kEpg as
// its epgIdentifier for this reply to be reached.
const std::string kGridPath = std::string("/") + kEpg + "/grid";
const std::string kChannelsPath = "/livetv/dvrs/1/channels";
const std::string kTunePath = "/livetv/dvrs/1/channels/ch-1/tune";
// The clock counts milliseconds, the guide's "start" and "end" count seconds.
constexpr qint64 kNowSeconds = korvid::test::WindowHarness::kDefaultStartMs / 1000;

// `identifier` is what ties a channel to its programmes: gridProgram() gives its entries "1.1",
// the identifier of channel ch-1.
PeerJson liveChannel(const char* key, const char* identifier, const char* title, const char* number)
{
    return PeerJson{{"key", key},     {"channelIdentifier", identifier}, {"title", title}, {"number", number},
                    {"enabled", "1"}, {"thumb", "/library/x.jpg"}};
}

// Times are minutes from the clock's start: (-30, 30) is a programme that began 1800 s ago and
// ends in 1800 s. The title doubles as the rating key, so a sheet card can be found as
// PlexProgram_ plus the title and a recording request by the title in its path.
PeerJson gridProgram(const char* title, qint64 startMinutes, qint64 endMinutes, bool scheduled = false)
{
    PeerJson made{{"title", title},
                  {"ratingKey", title},
                  {"start", kNowSeconds + startMinutes * 60},
                  {"end", kNowSeconds + endMinutes * 60},
                  {"channelIdentifier", "1.1"}};
    // The field is left out, not set to false, for a programme that is not scheduled.
    if (scheduled)
        made["hasRecording"] = true;
    return made;
}

std::string container(PeerJson inner)
{
    return PeerJson{{"MediaContainer", std::move(inner)}}.dump();
}

// The page of the stand-in's server, on one window with its history, and what was handed to playback.
class LiveTvWindow : public PlexUiFixture {
public:
    // Built on the fixture's own clock and preferences, so the history it saves is what
    // storedHistory() reads back.
    Globals globals{clock, prefs};
    // The fixture's own share of the service. A test that checks the release must reset it, or the
    // service would outlive the page because of this pointer.
    std::shared_ptr<plex::PlexService> service;
    plex::PlexServer server;
    // Turns null by itself when the page is destroyed, which is how tests see that it has gone.
    QPointer<PlexLiveTvPage> page;
    std::vector<plex::PlexStream> handedOver;
    // Makes playLive throw instead of recording the stream; it is read at the time of the call, so
    // it can be set after construction.
    bool playbackFails = false;

    LiveTvWindow()
    {
        signedIn();
        media.setReply("/", PlexLiveTvRoutes::rootJson());
        setDvrs(PlexLiveTvRoutes::dvrsJson("dvr-1", "1", kEpg));
        // Listed neither in number order nor in text order. By number they sort to 2, 5-1, 10,
        // whereas a plain text sort would put "10" first.
        setChannels(
            PeerJson::array({liveChannel("ch-1", "1.1", "News One", "2"), liveChannel("ch-2", "2.1", "Sport", "10"),
                             liveChannel("ch-3", "3.1", "Films", "5-1")}));
        // The provider's line-up answers with no entries, so the channels seen in the tests come
        // from kChannelsPath.
        media.setReply(std::string("/") + kEpg + "/lineups/dvr/channels", container({{"size", 0}}));
        // One programme already over, one on air and one to follow, so that picking "now" and
        // "next" has something to skip.
        setGuide({gridProgram("Old News", -90, -30), gridProgram("Morning", -30, 30), gridProgram("Lunch", 30, 90)});
        media.liveTv().setTuneReply(PlexLiveTvRoutes::TuneReply::sessionVideo);
        server.name = QStringLiteral("Office");
        server.clientIdentifier = QStringLiteral("server-1");
        server.owned = true;
        plex::PlexConnection connection;
        connection.uri = QUrl(QString::fromStdString(media.baseUrl()));
        connection.local = true;
        server.connections = {connection};
    }
    ~LiveTvWindow() override
    {
        // The page goes first because it holds the service too. If it was destroyed earlier, the
        // pointer is null and delete does nothing.
        delete page;
        // Guide requests still on their way hold the service, whose client writes to this window's logger when
        // they end: let them end while the logger and the stand-ins are still here.
        const std::weak_ptr<plex::PlexService> held = service;
        // Released only after the weak reference was taken from it; that reference then tells when
        // the last holder has let go.
        service.reset();
        (void)settle([&] {
            deleteLaterNow();
            return held.expired();
        });
    }

    // The list is served under both addresses, so the outcome is the same whichever of them is
    // asked. A test that wants the listing to fail outright has to put its fault on both as well.
    void setDvrs(const std::string& json)
    {
        media.setReply("/livetv/dvrs", json);
        media.setReply("/livetv/servers/server-1/dvrs", json);
    }
    void setChannels(const PeerJson& channels)
    {
        media.setReply(kChannelsPath, container({{"size", channels.size()}, {"Channel", channels}}));
    }
    // Replaces the whole guide. The reply depends on the path alone, so requests for different
    // channels get the same programmes, each marked as belonging to 1.1.
    void setGuide(const std::vector<PeerJson>& programs)
    {
        media.setReply(kGridPath, container({{"Metadata", programs}}));
    }

    PlexUiServices liveServices()
    {
        PlexUiServices made = uiServices();
        made.globals = &globals;
        made.playLive = [this](plex::PlexChannel, QString, QString, plex::PlexServer,
                               std::shared_ptr<plex::PlexService>, plex::PlexStream stream) -> QCoro::Task<> {
            // Thrown inside the coroutine, the error reaches the caller where it awaits the task,
            // as a failure in the real player would.
            if (playbackFails)
                throw std::runtime_error("the player refused");
            handedOver.push_back(std::move(stream));
            co_return;
        };
        return made;
    }

    PlexLiveTvPanel* open()
    {
        service = plex::PlexService::bootstrap(context());
        // The page receives its own share of the service, so a test may reset the fixture's share
        // while the page is open.
        page = new PlexLiveTvPage(liveServices(), service, server, QStringLiteral("Office · Plex"));
        kit().navigator().pushPageRoute(page, plexLiveTvRoute(server.clientIdentifier));
        return page->panel();
    }

    // Says only that loading has ended, not that it succeeded: the failure tests wait with it too.
    bool loaded(PlexLiveTvPanel* panel)
    {
        return settle([&] { return !panel->isLoading(); });
    }

    // Counts exact path matches, with failed and unanswered requests included.
    std::size_t requestsTo(const std::string& path) const
    {
        std::size_t count = 0;
        for (const peers::PeerRequest& request : media.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    QString errorShown(PlexLiveTvPanel* panel) const
    {
        const auto* label = panel->findChild<QLabel*>(QStringLiteral("PlexLiveTvErrorText"));
        // Visibility decides, because a hidden label may still hold the text of an earlier error.
        return label && label->isVisible() ? label->text() : QString();
    }

    // Asking for the line is not passive: when none is known, or a failure has grown old enough,
    // guideLine() starts a request and reports Loading. Polling therefore both triggers the guide
    // and waits for it. The result may also be Failed, so callers check the kind.
    GuideLine settledGuide(PlexLiveTvPanel* panel, int row = 0)
    {
        GuideLine line;
        settle([&] {
            line = panel->guideLine(panel->channels().at(static_cast<std::size_t>(row)));
            return line.kind != GuideLine::Kind::Loading;
        });
        return line;
    }

    // Waits until no channel's guide is still being asked for.
    bool allGuidesSettled(PlexLiveTvPanel* panel)
    {
        return settle([&] {
            return std::none_of(panel->channels().begin(), panel->channels().end(), [&](const plex::PlexChannel& c) {
                return panel->guideLine(c).kind == GuideLine::Kind::Loading;
            });
        });
    }

    std::vector<XChannelHistory> storedHistory()
    {
        // Saving may still be pending; without the flush the preferences could show an older
        // history. A key that was never written reads as "[]" and gives no entries.
        store.flush();
        std::vector<XChannelHistory> entries;
        const Json stored = Json::parse(prefs.getString(kChannelHistoryKey, QStringLiteral("[]")).toStdString());
        for (const Json& entry : stored)
            entries.push_back(XChannelHistory::fromJson(entry));
        return entries;
    }
};

// The window and the gtest base are kept apart so that a test can also create further LiveTvWindow
// objects as local variables, one for each case it loops over.
class LiveTvPage : public LiveTvWindow, public testing::Test {};

TEST_F(LiveTvPage, ChannelsComeSortedWithTheirGuideLine)
{
    PlexLiveTvPanel* panel = open();
    ASSERT_TRUE(loaded(panel));
    QStringList order;
    for (const plex::PlexChannel& channel : panel->channels())
        order << channel.number.value_or(QString());
    EXPECT_EQ(order, (QStringList{QStringLiteral("2"), QStringLiteral("5-1"), QStringLiteral("10")}));
    EXPECT_EQ(panel->selectedDvrId(), QStringLiteral("dvr-1"));
    EXPECT_TRUE(panel->grid()->hasFocus());
    // 1248 points of grid hold three tiles in a row.
    LiveChannelGrid* grid = panel->grid();
    ASSERT_EQ(grid->columns(), 3);
    EXPECT_EQ(grid->visualRect(grid->model()->index(2, 0)).top(), grid->visualRect(grid->model()->index(0, 0)).top());
    // Arrows walk the tiles; Up from the top row reaches the reload button, Down comes back.
    struct Step {
        Qt::Key key;
        const char* focus;
        int row;
    };
    // The grid's current row stays 0 while the reload button has the focus, so Down returns to the
    // tile that was left.
    for (const Step& step : {Step{Qt::Key_Right, "PlexLiveTvGrid", 1}, Step{Qt::Key_Left, "PlexLiveTvGrid", 0},
                             Step{Qt::Key_Up, "PlexLiveTvReload", 0}, Step{Qt::Key_Down, "PlexLiveTvGrid", 0}}) {
        press(step.key);
        ASSERT_NE(focused(), nullptr);
        EXPECT_EQ(focused()->objectName().toStdString(), step.focus) << step.key;
        EXPECT_EQ(grid->currentIndex().row(), step.row) << step.key;
    }

    const GuideLine line = settledGuide(panel);
    ASSERT_EQ(line.kind, GuideLine::Kind::Programs);
    // At the clock's start "Morning" (-30 to 30) is running and "Lunch" begins as it ends; "Old
    // News", over for 30 minutes, is passed by.
    EXPECT_EQ(line.nowNext.now->title, QStringLiteral("Morning"));
    EXPECT_EQ(line.nowNext.next->title, QStringLiteral("Lunch"));
    // Every tile of one load asks for the guide of one instant.
    for (const peers::PeerRequest& request : media.requests()) {
        if (request.path == kGridPath) {
            EXPECT_EQ(request.param("date"), "2023-11-14");
        }
    }
    EXPECT_TRUE(runUntil([&] { return requestsTo(kGridPath) >= 1; }, 100));
    screenshot(page, QStringLiteral("plex_live_tv_page"));
}

TEST_F(LiveTvPage, NothingOnAirShowsOnlyWhatComesNext)
{
    // Nothing covers the stretch from -30 to 30 minutes, so "now" must stay unset while "next" is
    // still found.
    setGuide({gridProgram("Old News", -90, -30), gridProgram("Later", 30, 90)});
    PlexLiveTvPanel* panel = open();
    ASSERT_TRUE(loaded(panel));
    const GuideLine line = settledGuide(panel);
    ASSERT_EQ(line.kind, GuideLine::Kind::Programs);
    EXPECT_FALSE(line.nowNext.now);
    EXPECT_EQ(line.nowNext.next->title, QStringLiteral("Later"));
}

TEST_F(LiveTvPage, AFailedGuideIsAskedAgainOnlyAfterThirtySeconds)
{
    peers::PeerFaults failing;
    failing.status = 500;
    media.setFaults(kGridPath, failing);
    PlexLiveTvPanel* panel = open();
    ASSERT_TRUE(loaded(panel));
    const plex::PlexChannel first = panel->channels().front();
    // Every tile is in view and asked for its guide: all of them must have failed before the count, or a request
    // still on its way (or a late failure) would be taken for one asked again.
    ASSERT_TRUE(allGuidesSettled(panel));
    EXPECT_EQ(panel->guideLine(first).kind, GuideLine::Kind::Failed);
    const std::size_t asked = requestsTo(kGridPath);
    // 29 s here and 1 s below add up to exactly 30 s, the first moment at which a failed guide is
    // asked for again.
    advance(29'000);
    EXPECT_EQ(panel->guideLine(first).kind, GuideLine::Kind::Failed);
    EXPECT_EQ(requestsTo(kGridPath), asked) << "a redraw within 30 s asks nothing";
    // The fault goes before the waiting time runs out, so the repeated request, which the next
    // guideLine() call sends, succeeds.
    media.clearFaults();
    advance(1'000);
    EXPECT_EQ(panel->guideLine(first).kind, GuideLine::Kind::Loading);
    EXPECT_EQ(settledGuide(panel).kind, GuideLine::Kind::Programs);
}

TEST_F(LiveTvPage, LoadFailuresAndTheirTexts)
{
    // `arrange` changes one reply of an otherwise working window and has to run before open(),
    // which starts the loading.
    struct Case {
        const char* name;
        std::function<void(LiveTvWindow&)> arrange;
        const char* text;
    };
    const std::vector<Case> cases{
        {"NoDvr",
         [](LiveTvWindow& f) {
             f.setDvrs(container({{"Dvr", PeerJson::array()}}));
         },
         "No Plex DVR tuners were detected for this server. Plex Pass with DVR is required."},
        {"NoTuners", [](LiveTvWindow& f) { f.media.setReply("/", PlexLiveTvRoutes::rootJson(false)); },
         "Live TV/DVR is disabled on this server.\nallowTuners=false, hasDirectory=true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case keeps replies, faults and recorded requests from carrying
        // over to the next.
        LiveTvWindow f;
        c.arrange(f);
        PlexLiveTvPanel* panel = f.open();
        ASSERT_TRUE(f.loaded(panel));
        EXPECT_EQ(f.errorShown(panel).toStdString(), c.text);
        EXPECT_TRUE(f.enabled(QStringLiteral("PlexLiveTvRetry")));
        // Without a usable DVR there is no name to show, unlike the 404 case in the next test,
        // where the header remains from the earlier load.
        EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("PlexDvrName"))->isVisible());
    }
}

TEST_F(LiveTvPage, AnEndpointFailureReplacesTheGridAndANetworkFailureKeepsIt)
{
    PlexLiveTvPanel* panel = open();
    ASSERT_TRUE(loaded(panel));
    ASSERT_EQ(panel->channels().size(), 3u);

    // The reload fails on the network: the channels stay and no error shows.
    peers::PeerFaults hung;
    hung.hang = true;
    media.setFaults("/livetv/dvrs", hung);
    panel->reload(true);
    // The hung request gets no answer and ends only when the client gives up, so this wait has a
    // wide limit.
    ASSERT_TRUE(runUntil([&] { return !panel->isLoading(); }, 60'000));
    EXPECT_EQ(panel->channels().size(), 3u);
    EXPECT_TRUE(panel->grid()->isVisible());
    EXPECT_TRUE(errorShown(panel).isEmpty());

    // Both DVR paths answer 404: the grid gives way to the error view, the DVR header stays.
    peers::PeerFaults missing;
    missing.status = 404;
    // The hang must be cleared before the new faults are set. Both addresses get the 404, since
    // either one answering normally would provide the DVR list.
    media.clearFaults();
    media.setFaults("/livetv/dvrs", missing);
    media.setFaults("/livetv/servers/server-1/dvrs", missing);
    panel->reload(true);
    ASSERT_TRUE(loaded(panel));
    // An answer of 404 says the endpoint is not there, so the old channels are dropped. A network
    // failure says nothing about them, which is why they were kept above.
    EXPECT_TRUE(panel->channels().empty());
    EXPECT_TRUE(errorShown(panel).startsWith(QStringLiteral("Unable to reach Plex Live TV (status 404).\nTried:\n")))
        << errorShown(panel).toStdString();
    EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("PlexDvrName"))->isVisible());
    screenshot(page, QStringLiteral("plex_live_tv_error"));
}

TEST_F(LiveTvPage, AnotherDvrLoadsItsChannelsAndAVanishedOneFallsBackToTheFirst)
{
    // "uuid" identifies the DVR in the selection, while "key" goes into request paths: choosing
    // dvr-2 asks for /livetv/dvrs/2/channels.
    const PeerJson first{{"uuid", "dvr-1"}, {"key", "1"}, {"epgIdentifier", kEpg}};
    const PeerJson second{{"uuid", "dvr-2"}, {"key", "2"}, {"epgIdentifier", kEpg}, {"name", "Attic"}};
    setDvrs(container({{"Dvr", PeerJson::array({first, second})}}));
    media.setReply(
        "/livetv/dvrs/2/channels",
        container({{"size", 1}, {"Channel", PeerJson::array({liveChannel("ch-9", "9.1", "Attic TV", "9")})}}));
    PlexLiveTvPanel* panel = open();
    ASSERT_TRUE(loaded(panel));
    ASSERT_TRUE(select(QStringLiteral("PlexDvrChoice")));
    ASSERT_TRUE(select(QStringLiteral("PlexDvr_dvr-2")));
    // Both conditions are needed: before the new load begins the panel is idle too, but still on
    // the first DVR.
    ASSERT_TRUE(settle([&] { return !panel->isLoading() && panel->selectedDvrId() == u"dvr-2"; }));
    ASSERT_EQ(panel->channels().size(), 1u);
    EXPECT_EQ(panel->channels().front().title, QStringLiteral("Attic TV"));

    // The selected dvr-2 is missing from this list, so the reload has to choose again and ends on
    // dvr-1 with its three channels.
    setDvrs(container({{"Dvr", PeerJson::array({first})}}));
    panel->reload(true);
    ASSERT_TRUE(loaded(panel));
    EXPECT_EQ(panel->selectedDvrId(), QStringLiteral("dvr-1"));
    EXPECT_EQ(panel->channels().size(), 3u);
}

TEST_F(LiveTvPage, TheSheetListsProgrammesAndAScheduledOneDisablesItsButtons)
{
    // "Recorded" runs from 30 to 170 minutes, which is 140 minutes or 2.33 hours and is shown as
    // "(2.3h)". "Ended Long Ago" finished 20 minutes before the start and must not get a card.
    setGuide({gridProgram("Ended Long Ago", -60, -20), gridProgram("Morning", -30, 30),
              gridProgram("Recorded", 30, 170, true)});
    PlexLiveTvPanel* panel = open();
    ASSERT_TRUE(loaded(panel));
    // The first tile has the focus after loading. It is channel number 2 with identifier 1.1, the
    // one the guide entries belong to.
    press(Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("PlexProgram_Recorded")) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("PlexProgram_Ended Long Ago")), nullptr);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("PlexChannelSheet_Play"));
    QWidget* recorded = find(QStringLiteral("PlexProgram_Recorded"));
    EXPECT_TRUE(recorded->findChild<QLabel*>(QStringLiteral("PlexProgramTimes"))->text().endsWith(u"(2.3h)"));
    EXPECT_EQ(recorded->findChild<QPushButton*>(QStringLiteral("PlexRecord"))->text(), QStringLiteral("✓ Scheduled"));
    EXPECT_FALSE(recorded->findChild<QPushButton*>(QStringLiteral("PlexRecord"))->isEnabled());
    EXPECT_FALSE(recorded->findChild<QPushButton*>(QStringLiteral("PlexRecordSeries"))->isEnabled());
    QWidget* morning = find(QStringLiteral("PlexProgram_Morning"));
    EXPECT_TRUE(morning->findChild<QPushButton*>(QStringLiteral("PlexRecord"))->isEnabled());
    // The new cards are laid out on the next turn of the event loop.
    EXPECT_TRUE(runUntil([&] { return recorded->isVisible(); }, 100));
    screenshot(find(QStringLiteral("PlexChannelSheet")), QStringLiteral("plex_live_tv_sheet"));
    // Every Record button, the one on air included, is lettered as Play.
    const int playLetters = find(QStringLiteral("PlexChannelSheet_Play"))->fontInfo().pixelSize();
    for (QWidget* card : {morning, recorded}) {
        for (const char* name : {"PlexRecord", "PlexRecordSeries"})
            EXPECT_EQ(card->findChild<QPushButton*>(QString::fromLatin1(name))->fontInfo().pixelSize(), playLetters)
                << card->objectName().toStdString() << " " << name;
    }

    // Recording the programme on air: the server is asked, the snack bar tells.
    morning->findChild<QPushButton*>(QStringLiteral("PlexRecordSeries"))->setFocus();
    press(Qt::Key_Return);
    EXPECT_TRUE(snackShown(QStringLiteral("Series scheduled for recording.")));
    // The recording may be asked for under either address. The sum of 1 accepts both, but not a
    // request to each.
    EXPECT_EQ(requestsTo("/livetv/dvrs/1/programs/Morning/setRecording") +
                  requestsTo("/livetv/servers/server-1/dvrs/1/programs/Morning/setRecording"),
              1u);
    // The button found here may be a new widget after the redraw, so it is recognised by name and
    // not by pointer.
    EXPECT_EQ(focused()->objectName(), QStringLiteral("PlexRecordSeries")) << "focus stays on the redrawn card";
    press(Qt::Key_Escape);
    EXPECT_TRUE(settle([&] {
        const QWidget* sheet = find(QStringLiteral("PlexChannelSheet"));
        return !sheet || !sheet->isVisible();
    }));
}

// What the sheet's programme list shows for the guide a server answers: the guide provider's own reply (times and
// channel in each entry's Media) lists its programmes; a server without a guide, or one that fails, is told in words
// after the sheet's own prefix, never as the raw failure.
struct SheetGuideCase {
    const char* name;
    std::optional<int> gridStatus;  // the guide's address answers this status; none: the provider's reply
    QString shown;                  // the list's line; empty: programme cards
};

// LiveTvWindow is no gtest class, so TestWithParam can supply both the Test base and the
// parameter.
class SheetGuide : public LiveTvWindow, public testing::TestWithParam<SheetGuideCase> {};

TEST_P(SheetGuide, ListsOrSaysWhy)
{
    const SheetGuideCase& c = GetParam();
    // Channel 1.1's guide from a slot before now: the programme on air and the next ones.
    const qint64 firstSlot = kNowSeconds / PlexLiveTvRoutes::kGuideSlotSeconds * PlexLiveTvRoutes::kGuideSlotSeconds -
                             PlexLiveTvRoutes::kGuideSlotSeconds;
    media.setReply(kGridPath, PlexLiveTvRoutes::gridJson("1", firstSlot, 6, kNowSeconds));
    // A fault set on the path takes precedence over the reply set just before, so the failing
    // cases need not remove that reply.
    if (c.gridStatus) {
        peers::PeerFaults failing;
        failing.status = *c.gridStatus;
        media.setFaults(kGridPath, failing);
    }
    PlexLiveTvPanel* panel = open();
    ASSERT_TRUE(loaded(panel));
    press(Qt::Key_Return);
    // An empty `shown` selects the branch that expects cards. A card's name ends in the start of
    // its slot, so finding the first and the third slot shows that the list goes on past its first
    // entry.
    if (c.shown.isEmpty()) {
        ASSERT_TRUE(settle([&] { return find(QStringLiteral("PlexProgram_5f0c1a") + QString::number(firstSlot)); }));
        EXPECT_NE(find(QStringLiteral("PlexProgram_5f0c1a") +
                       QString::number(firstSlot + 2 * PlexLiveTvRoutes::kGuideSlotSeconds)),
                  nullptr);
        EXPECT_EQ(find(QStringLiteral("PlexProgramsFailed")), nullptr);
    } else {
        // Waits for the failure line to exist; a missing card alone could also mean that the guide
        // is still loading.
        ASSERT_TRUE(settle([&] { return find(QStringLiteral("PlexProgramsFailed")) != nullptr; }));
        const auto* line = qobject_cast<const QLabel*>(find(QStringLiteral("PlexProgramsFailed")));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), c.shown);
    }
    // The sheet holds the page's service: closed here, it lets the service go with the page.
    press(Qt::Key_Escape);
    EXPECT_TRUE(settle([&] {
        const QWidget* sheet = find(QStringLiteral("PlexChannelSheet"));
        return !sheet || !sheet->isVisible();
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SheetGuide,
    testing::Values(
        SheetGuideCase{"TheProvidersGuide", std::nullopt, {}},
        SheetGuideCase{"NoGuideOnTheServer", 404,
                       QStringLiteral("Failed to load program guide: this server has no guide for the channel "
                                      "(HTTP 404).")},
        SheetGuideCase{"AFailingServer", 500,
                       QStringLiteral("Failed to load program guide: the server answered HTTP 500 Internal Server "
                                      "Error.")}),
    [](const testing::TestParamInfo<SheetGuideCase>& row) { return std::string(row.param.name); });

TEST_F(LiveTvPage, TheSheetRisesFromTheBottomEdgeAndStaysDockedThereAcrossTheWindow)
{
    PlexLiveTvPanel* panel = open();
    ASSERT_TRUE(loaded(panel));
    press(Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("PlexChannelSheet")) != nullptr; }));
    const QWidget* sheet = find(QStringLiteral("PlexChannelSheet"));
    const QWidget* layer = sheet->parentWidget();
    // QRect::bottom() is top + height - 1, hence the extra 1. In a layer 700 high, a docked sheet
    // of 620 has top 80 and bottom 699, a gap of 0; placed just below the edge its top is 700 and
    // the gap is -620, minus its height.
    const auto bottomGap = [&] {
        return layer->height() - sheet->geometry().bottom() - 1;
    };
    EXPECT_EQ(bottomGap(), -sheet->height()) << "it starts just below the window's bottom edge";
    // Steps of 16 ms let the slide animation run frame by frame. Since the loop includes 0 and the
    // limit itself, the total passes the duration: 250 ms, for example, would take 16 steps, or
    // 256 ms.
    for (int ms = 0; ms <= glaze::kSheetSlideMs; ms += 16)
        advance(16);
    QCoreApplication::processEvents();
    EXPECT_EQ(bottomGap(), 0) << "docked at the bottom edge";
    EXPECT_EQ(sheet->geometry().left(), 0);
    EXPECT_EQ(sheet->width(), layer->width());
    // The height asked for is the smaller of nine tenths of the layer and 620: a layer of 720
    // gives 648, so 620 applies, while one of 600 gives 540.
    EXPECT_GE(sheet->height(), std::min(layer->height() * 9 / 10, 620));
    screenshot(&view, QStringLiteral("plex_live_tv_sheet_docked"));
    press(Qt::Key_Escape);
    EXPECT_TRUE(settle([&] {
        const QWidget* closed = find(QStringLiteral("PlexChannelSheet"));
        return !closed || !closed->isVisible();
    }));
}

TEST_F(LiveTvPage, PlayLiveTunesOnceRecordsTheChannelAndClosesThePage)
{
    PlexLiveTvPanel* panel = open();
    ASSERT_TRUE(loaded(panel));
    press(Qt::Key_Return);
    ASSERT_TRUE(select(QStringLiteral("PlexChannelSheet_Play")));
    // A second press while the tune runs is ignored.
    panel->playChannel(panel->channels().front());
    EXPECT_TRUE(toasts.contains(QStringLiteral("Loading News One…")));
    // Either sign will do: the page leaves the navigator first and may be destroyed only on a
    // later turn of the event loop.
    ASSERT_TRUE(settle([&] { return page.isNull() || !kit().navigator().routeOf(page); }));
    EXPECT_EQ(requestsTo(kTunePath), 1u);
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(prefs.getString(QStringLiteral("plex.selected.server")), QStringLiteral("server-1"));
    ASSERT_EQ(globals.channelHistory.size(), 1u);
    const XChannelHistory entry = globals.channelHistory.front();
    EXPECT_EQ(entry.providerName, QStringLiteral("Office · Plex"));
    // The identifiers stored in the history carry what is needed to find the channel again: server
    // and DVR in the category, channel key and channel identifier in the guide id.
    EXPECT_EQ(entry.channel.categoryId, QStringLiteral("plex_live|server-1|dvr-1"));
    EXPECT_EQ(entry.channel.epgChannelId, QStringLiteral("plex|ch-1|1.1"));
    // Compared with the entry in memory above, this shows that the history was also written to the
    // preferences.
    EXPECT_EQ(storedHistory().size(), 1u);
}

TEST_F(LiveTvPage, AFailedTuneLeavesThePageOpenAndNoHistory)
{
    for (const bool tuneFails : {true, false}) {
        SCOPED_TRACE(tuneFails ? "tune" : "playback");
        LiveTvWindow f;
        peers::PeerFaults refused;
        refused.status = 500;
        if (tuneFails)
            f.media.setFaults(kTunePath, refused);
        // Exactly one stage fails per round: either the tune is refused, or it succeeds and the
        // hand-over to playback throws.
        f.playbackFails = !tuneFails;
        PlexLiveTvPanel* panel = f.open();
        ASSERT_TRUE(f.loaded(panel));
        panel->playChannel(panel->channels().front());
        // Only the beginning of the message is fixed; the reason after the colon differs between
        // the two rounds.
        ASSERT_TRUE(f.runUntil([&] { return f.snackText().startsWith(u"Failed to start News One: "); }, 60'000))
            << f.snackText().toStdString();
        // The tuning mark has to be cleared on failure as well, because a call to playChannel()
        // while it is set is ignored.
        EXPECT_FALSE(panel->isTuning());
        EXPECT_TRUE(f.page && f.kit().navigator().routeOf(f.page));
        EXPECT_TRUE(f.globals.channelHistory.empty());
        EXPECT_TRUE(f.storedHistory().empty());
    }
}

TEST_F(LiveTvPage, PlayWithoutADvrTellsSo)
{
    setDvrs(container({{"Dvr", PeerJson::array()}}));
    PlexLiveTvPanel* panel = open();
    ASSERT_TRUE(loaded(panel));
    // Made by hand, since a panel without a DVR has no channels to take one from.
    plex::PlexChannel channel;
    channel.title = QStringLiteral("News One");
    panel->playChannel(channel);
    // No waiting is needed: the refusal comes before the first request, so the text is there when
    // playChannel() returns.
    EXPECT_EQ(snackText(), QStringLiteral("No DVR/tuner available to play this channel."));
    EXPECT_EQ(requestsTo(kTunePath), 0u);
}

TEST_F(LiveTvPage, BackClosesThePageAndReleasesItsService)
{
    open();
    std::weak_ptr<plex::PlexService> held = service;
    // From here on the page and its requests are the only holders. The weak reference must be
    // taken first, because the pointer is empty afterwards.
    service.reset();
    ASSERT_TRUE(loaded(page->panel()));
    press(Qt::Key_Escape);
    // Guide requests still in flight hold it until they end.
    EXPECT_TRUE(settle([&] {
        deleteLaterNow();
        return page.isNull() && held.expired();
    }));
}

TEST_F(LiveTvPage, TheBrowsersWayPinsAConnectionAndPushesThePage)
{
    // This way in looks the server up in the account's listing, so the listing has to be set,
    // whereas open() works from the server made by hand.
    listServers(PeerJson::array({device({&media})}));
    start(openPlexLiveTv(home, liveServices(), QStringLiteral("server-1"), QStringLiteral("Office · Plex")));
    ASSERT_TRUE(settle([&] { return kit().navigator().currentRouteName() == u"/plex/server-1/live"; }));
    // The fixture's `page` stays null here because openPlexLiveTv() creates the page itself; it is
    // fetched from the current route instead.
    auto* livePage = qobject_cast<PlexLiveTvPage*>(kit().navigator().current()->widget());
    ASSERT_NE(livePage, nullptr);
    const QWidget* opening = find(QStringLiteral("PlexLiveTvOpening"));
    EXPECT_TRUE(!opening || !opening->isVisible()) << "the progress dialog has closed";
    ASSERT_TRUE(loaded(livePage->panel()));
    EXPECT_EQ(livePage->panel()->channels().size(), 3u);
    // Leaves the first page so that the failing attempt starts from the home route.
    kit().navigator().pop();

    start(openPlexLiveTv(home, liveServices(), QStringLiteral("gone"), QStringLiteral("Gone · Plex")));
    ASSERT_TRUE(settle([&] { return find(QStringLiteral("PlexLiveTvOpenError")) != nullptr; }));
    // The log names the available servers by name ("Office"), and the count of 1 also rules out
    // the same failure being logged twice.
    EXPECT_TRUE(
        lines.filter(QStringLiteral("ERROR opening Plex Live TV: Server gone not found. Available: Office")).size() ==
        1);
}

}  // namespace
}  // namespace korvid::plex_ui::test
