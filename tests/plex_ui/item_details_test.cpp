// A chosen library item on a stand-in media server: the details with Resume and Play, the children lists from a
// show down to an episode, the messages of failed and empty loads, what a play hands to the window, and the
// artwork addresses with the token only where it may go.
#include "app/plex_client/plex_artwork.h"
#include "app/plex_ui/plex_children_dialog.h"
#include "app/plex_ui/plex_item_details.h"
#include "app/plex_ui/plex_item_text.h"
#include "app/widgets/cached_network_image.h"
#include "app/widgets/image_loader.h"
#include "app/widgets/image_requests.h"
#include "tests/plex_ui/plex_ui_fixture.h"
#include "tests/support/flat_png.h"

#include <QPushButton>

#include <httplib.h>

#include <gtest/gtest.h>

namespace korvid::plex_ui::test {
namespace {

// 7,200,000 ms, which the details write as "2h 0m" and a children row as "2h".
constexpr qint64 kTwoHoursMs = 2LL * 60 * 60 * 1000;

// One item as the server describes it under "Metadata".
PeerJson movie(const std::string& ratingKey, const std::string& title)
{
    // The part's path carries the rating key, so a planned address tells which item it came from:
    // key 7 gives /library/parts/7/file.mp4. Tests that need another kind of item overwrite or
    // erase fields of this one.
    return PeerJson{
        {"ratingKey", ratingKey},
        {"key", "/library/metadata/" + ratingKey},
        {"type", "movie"},
        {"title", title},
        {"summary", "A summary of " + title},
        {"year", 2019},
        {"duration", kTwoHoursMs},
        {"originallyAvailableAt", "2019-03-07"},
        {"Media",
         PeerJson::array({{{"Part", PeerJson::array({{{"key", "/library/parts/" + ratingKey + "/file.mp4"}}})}}})}};
}

peers::PeerFaults answering(int status)
{
    peers::PeerFaults faults;
    faults.status = status;
    return faults;
}

// Takes an array even for a single item, because size() of a JSON object would count its fields
// instead of the items.
PeerJson metadataContainer(const PeerJson& metadata)
{
    return PeerJson{{"MediaContainer", {{"size", metadata.size()}, {"Metadata", metadata}}}};
}

// What the window's playback was handed.
struct PlayCall {
    QString ratingKey;
    QUrl address;
    QString providerName;
    // The Resume button hands over the item's view offset, the Play button an explicit 0.
    std::optional<qint64> resumeMs;
    std::optional<QString> category;
};

// Opens an item with choose(), drives the window by key presses and reads the outcome from two
// members: plays, which recordPlay fills, and done, which turns true once the opening coroutine
// has run to its end. A test with several cases has to reset done before each choose(), or its
// wait would be over at once.
class ItemDetails : public PlexUiFixture, public testing::Test {
public:
    std::shared_ptr<plex::PlexService> service;
    plex::PlexServer server;
    std::vector<PlayCall> plays;
    bool playFails = false;
    bool done = false;

    ItemDetails()
    {
        signedIn();
        service = plex::PlexService::bootstrap(context());
        server = plex::PlexServer::fromJson(Json::parse(device({&media}).dump()));
    }

    PlexUiServices detailsServices()
    {
        PlexUiServices made = uiServices();
        // A plain lambda that forwards to a static coroutine. Were it a coroutine itself, its
        // captured pointer would live in the lambda object and not in the coroutine's frame, and
        // would be gone if the services were destroyed while the play was suspended.
        made.playPlexItem = [this](plex::PlexItem item, plex::PlexPlayPlan plan, QString providerName,
                                   std::optional<qint64> resumeMs, std::optional<QString> category,
                                   std::shared_ptr<plex::PlexService>) -> QCoro::Task<> {
            return recordPlay(this, std::move(item), std::move(plan), std::move(providerName), resumeMs,
                              std::move(category));
        };
        return made;
    }

    static QCoro::Task<> recordPlay(ItemDetails* self, plex::PlexItem item, plex::PlexPlayPlan plan, QString provider,
                                    std::optional<qint64> resumeMs, std::optional<QString> category)
    {
        // Thrown inside a coroutine, so the error reaches the caller where it awaits the task and
        // not where it makes the call.
        if (self->playFails)
            throw std::runtime_error("the player refused it");
        self->plays.push_back({item.ratingKey, plan.uri, provider, resumeMs, category});
        co_return;
    }

    // The item as the grid holds it: read from the same reply shape, attached to the pinned server.
    plex::PlexItem gridItem(const PeerJson& json)
    {
        return plex::PlexItem::fromJson(Json::parse(json.dump()), std::make_shared<plex::PlexServer>(server));
    }

    // Returns without waiting for the details to close. The lambda captures nothing and gets its
    // pointer and its own copy of the item as parameters, which live in the coroutine's frame, so
    // a temporary item may be passed. An exception leaving openPlexItemDetails would skip the line
    // that sets done.
    void choose(const plex::PlexItem& item)
    {
        start([](ItemDetails* self, plex::PlexItem chosen) -> QCoro::Task<> {
            co_await openPlexItemDetails(self->home, self->detailsServices(), self->service, self->server,
                                         std::move(chosen), QStringLiteral("Office · Plex"), QStringLiteral("Films"));
            self->done = true;
        }(this, item));
    }

    // Looks the widget up afresh on every pass, since it may be created only after a reply has
    // come. The result of settle is not used: if the wait runs out, the last line gives null and
    // the caller's assertion reports it.
    template <typename T = QWidget>
    T* shown(const QString& name)
    {
        T* found = nullptr;
        settle([&] {
            found = find<T>(name);
            return found && found->isVisible();
        });
        return found && found->isVisible() ? found : nullptr;
    }

    // Empty when there is no such button, so a missing one fails the text comparison and is not
    // dereferenced.
    QString buttonText(const QString& name) const
    {
        const auto* button = find<QPushButton>(name);
        return button ? button->text() : QString();
    }

    // Takes visible labels only, so the chips of a dialog that has closed but still awaits its
    // deletion do not mix with those of the one on screen.
    QStringList chips() const
    {
        QStringList texts;
        for (const QLabel* label : view.findChildren<QLabel*>(QStringLiteral("PlexChip"))) {
            if (label->isVisible())
                texts << label->text();
        }
        return texts;
    }

    // The rows of the children list shown now: primary line, then secondary.
    QStringList rows()
    {
        // Stays empty both when no list comes up and when the list has no rows. It waits through
        // shown() on its own, also when called from within a settle condition.
        QStringList texts;
        if (auto* list = shown<PlexChildrenList>(QStringLiteral("PlexChildrenList"))) {
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QModelIndex index = list->model()->index(row, 0);
                texts << index.data().toString() + QStringLiteral(" | ") +
                             index.data(PlexChildrenList::SecondaryRole).toString();
            }
        }
        return texts;
    }
};

TEST(PlexItemText, DurationsCodesAndDates)
{
    struct Case {
        const char* name;
        qint64 ms;
        const char* details;
        const char* row;
    };
    // Seconds are cut off and not rounded, so 59,000 ms is still "0m". The two forms differ when
    // no minutes are left over: two hours keep their "0m" in the details and lose it in a row,
    // while 3,900,000 ms is "1h 5m" in both.
    const Case cases[] = {
        {"zero", 0, "0m", "0m"},
        {"underAMinute", 59'000, "0m", "0m"},
        {"fortyFiveMinutes", 45 * 60'000, "45m", "45m"},
        {"twoHours", kTwoHoursMs, "2h 0m", "2h"},
        {"hourAndFive", 65 * 60'000, "1h 5m", "1h 5m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detailsDuration(c.ms), QString::fromUtf8(c.details)) << c.name;
        EXPECT_EQ(rowDuration(c.ms), QString::fromUtf8(c.row)) << c.name;
    }
    EXPECT_EQ(seasonEpisodeCode(1, 5), u"S01E05");
    // Two digits are a minimum width, so episode 100 keeps all three.
    EXPECT_EQ(seasonEpisodeCode(10, 100), u"S10E100");
    // A season of 0 counts as missing: the code is left out as a whole, even though the episode
    // number is known.
    EXPECT_EQ(seasonEpisodeCode(0, 5), QString());
    EXPECT_EQ(seasonEpisodeCode(std::nullopt, 5), QString());
    EXPECT_EQ(releasedText(QDateTime(QDate(2019, 3, 7), QTime(12, 0))), u"Released: Mar 7, 2019");
}

// A search result's line under its title: the year when above 0, the kind's word, the show's title else the
// season's.
TEST(PlexItemText, Subtitles)
{
    struct Case {
        const char* name;
        plex::PlexItemType type;
        std::optional<qint64> year;
        std::optional<QString> grandparent;
        std::optional<QString> parent;
        const char* subtitle;
    };
    using Type = plex::PlexItemType;
    // The season's grandparent title is present but empty, which must count as missing for the
    // parent's title to be used. The episode has both titles, and there the grandparent's wins.
    const Case cases[] = {
        {"filmWithItsYear", Type::movie, 1979, {}, {}, "1979 • Movie"},
        {"yearZeroLeftOut", Type::movie, 0, {}, {}, "Movie"},
        {"episodeNamesItsShow", Type::episode, 2002, QStringLiteral("Firefly"), QStringLiteral("Season 1"),
         "2002 • Episode • Firefly"},
        {"seasonNamesItsShowFromTheParent", Type::season, {}, QString(), QStringLiteral("Firefly"), "Season • Firefly"},
        {"trackCapitalised", Type::track, {}, {}, {}, "Track"},
        {"photoInLowerCase", Type::photo, {}, {}, {}, "photo"},
        {"collectionInLowerCase", Type::collection, {}, {}, {}, "collection"},
        {"unknownKind", Type::unknown, {}, {}, {}, "unknown"},
    };
    for (const Case& c : cases) {
        plex::PlexItem item;
        item.type = c.type;
        item.year = c.year;
        item.grandparentTitle = c.grandparent;
        item.parentTitle = c.parent;
        EXPECT_EQ(plexSubtitle(item), QString::fromUtf8(c.subtitle)) << c.name;
    }
}

TEST_F(ItemDetails, ResumeFromElevenSecondsPlayFromTenAndWhatPlaysIsHandedOver)
{
    struct Case {
        const char* name;
        qint64 viewOffsetMs;
        bool resumeShown;
        const char* playLabel;
    };
    // The two offsets lie on either side of the limit: ten seconds exactly must offer no Resume,
    // eleven seconds must.
    const Case cases[] = {
        {"tenSecondsIsNoResume", 10'000, false, "▶ Play"},
        {"elevenSecondsResumes", 11'000, true, "↺ Play from Beginning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerJson film = movie("7", "Heat");
        film["viewOffset"] = c.viewOffsetMs;
        // The details fetch the item again, so the server has to give the same view offset as the
        // grid's copy.
        media.setReply("/library/metadata/7", metadataContainer(PeerJson::array({film})).dump());
        // Left over from the case before, an old play would spoil the count of one and an old done
        // would end the wait before this dialog had closed.
        plays.clear();
        done = false;
        choose(gridItem(film));
        ASSERT_NE(shown(QStringLiteral("PlexItemDetailsDialog")), nullptr);
        EXPECT_EQ(find<QPushButton>(QStringLiteral("PlexResumeButton")) != nullptr, c.resumeShown);
        EXPECT_EQ(buttonText(QStringLiteral("PlexPlayButton")), QString::fromUtf8(c.playLabel));
        // The first button must hold the focus without any arrow key, because the Return key
        // pressed below goes to whatever is focused: Resume when it is offered, otherwise Play.
        const QString first = c.resumeShown ? QStringLiteral("PlexResumeButton") : QStringLiteral("PlexPlayButton");
        ASSERT_NE(focused(), nullptr);
        EXPECT_EQ(focused()->objectName(), first);
        if (c.resumeShown) {
            // Eleven seconds are less than a minute, so the label says 0m although the play
            // resumes at 11,000 ms.
            EXPECT_EQ(buttonText(first), u"▶ Resume (0m)");
            screenshot(&view, QStringLiteral("plex_item_details"));
        }
        press(Qt::Key_Return);
        ASSERT_TRUE(settle([&] { return done; }));
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].ratingKey, u"7");
        // In the first case the item has an offset of 10,000 ms, yet 0 must be handed over. An
        // empty value would not do, since it leaves the start to the item's own offset.
        EXPECT_EQ(plays[0].resumeMs, c.resumeShown ? c.viewOffsetMs : 0);
        EXPECT_EQ(plays[0].providerName, u"Office · Plex");
        EXPECT_EQ(plays[0].category, QStringLiteral("Films"));
        EXPECT_EQ(plays[0].address.path(), u"/library/parts/7/file.mp4");
        // Carries out the pending deletion now, so that the next case cannot find this dialog in
        // place of its own.
        deleteLaterNow();
        EXPECT_EQ(find(QStringLiteral("PlexItemDetailsDialog")), nullptr);
    }
}

TEST_F(ItemDetails, DetailsShowTheServersFactsAndLeftRightMovesBetweenButtons)
{
    PeerJson film = movie("7", "Heat");
    film["viewOffset"] = 30 * 60'000;
    film["viewCount"] = 1;
    media.setReply("/library/metadata/7", metadataContainer(PeerJson::array({film})).dump());
    // The grid's copy has another title, no summary, no view offset and no view count. The title,
    // the summary, the Watched chip and the Resume button can therefore only come from the
    // server's reply.
    PeerJson thin = movie("7", "Heat (grid copy)");
    thin.erase("summary");
    choose(gridItem(thin));
    ASSERT_NE(shown(QStringLiteral("PlexItemDetailsDialog")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("PlexDetailsTitle"))->text(), u"Heat");
    EXPECT_EQ(chips(), QStringList({QStringLiteral("2019"), QStringLiteral("2h 0m"), QStringLiteral("MOVIE"),
                                    QStringLiteral("✓ Watched")}));
    EXPECT_EQ(find<QLabel>(QStringLiteral("PlexDetailsSummary"))->text(), u"A summary of Heat");
    EXPECT_EQ(find<QLabel>(QStringLiteral("PlexDetailsReleased"))->text(), u"Released: Mar 7, 2019");
    // The offset of 30 * 60'000 ms is half an hour.
    EXPECT_EQ(buttonText(QStringLiteral("PlexResumeButton")), u"▶ Resume (30m)");
    press(Qt::Key_Right);
    EXPECT_EQ(focused()->objectName(), u"PlexPlayButton");
    press(Qt::Key_Left);
    EXPECT_EQ(focused()->objectName(), u"PlexResumeButton");
    // Leaving by Escape must end the opening coroutine as a play does, but with nothing handed to
    // the player.
    press(Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_TRUE(plays.empty());
}

TEST_F(ItemDetails, AFailedDetailsRequestShowsTheGridsCopy)
{
    // With the request refused, the dialog still opens from what the grid already knew, and the
    // failure goes to the log in a single line. The erased summary shows that the placeholder text
    // serves this path too.
    media.setFaults("/library/metadata/7", answering(500));
    PeerJson thin = movie("7", "Heat (grid copy)");
    thin.erase("summary");
    choose(gridItem(thin));
    ASSERT_NE(shown(QStringLiteral("PlexItemDetailsDialog")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("PlexDetailsTitle"))->text(), u"Heat (grid copy)");
    EXPECT_EQ(find<QLabel>(QStringLiteral("PlexDetailsSummary"))->text(), u"No description available.");
    EXPECT_TRUE(lines.filter(QStringLiteral("Failed to fetch item details: ")).size() == 1);
}

TEST_F(ItemDetails, AShowLeadsThroughItsSeasonsToAnEpisodesDetails)
{
    PeerJson show{{"ratingKey", "100"}, {"type", "show"}, {"title", "Firefly"}, {"year", 2002}};
    PeerJson season{{"ratingKey", "101"}, {"type", "season"}, {"title", "Season 1"}, {"index", 1}};
    PeerJson episode = movie("105", "Out of Gas");
    episode["type"] = "episode";
    episode["grandparentTitle"] = "Firefly";
    episode["parentTitle"] = "Season 1";
    episode["parentIndex"] = 1;
    episode["index"] = 5;
    // Has no show title and no season or episode number, so its row can build no code and falls
    // back to the title on both lines.
    PeerJson bare = movie("106", "Unnumbered");
    bare["type"] = "episode";
    bare.erase("Media");
    PeerJson film = movie("107", "Serenity");
    media.setReply("/library/metadata/100", metadataContainer(PeerJson::array({show})).dump());
    media.setReply("/library/metadata/100/children", metadataContainer(PeerJson::array({season})).dump());
    media.setReply("/library/metadata/101", metadataContainer(PeerJson::array({season})).dump());
    // Three kinds of row in one list: a numbered episode, an episode without numbers and a film.
    // Each takes another path through the row text.
    media.setReply("/library/metadata/101/children", metadataContainer(PeerJson::array({episode, bare, film})).dump());
    media.setReply("/library/metadata/105", metadataContainer(PeerJson::array({episode})).dump());

    choose(gridItem(show));
    ASSERT_NE(shown(QStringLiteral("PlexChildrenDialog")), nullptr);
    EXPECT_EQ(rows(), QStringList({QStringLiteral("Season 1 | season • Collection")}));
    EXPECT_EQ(chips(), QStringList({QStringLiteral("📂 SHOW"), QStringLiteral("2002"), QStringLiteral("1 item")}));
    press(Qt::Key_Return);

    // The list of seasons may still be on screen after the key press. It has one row, so waiting
    // for three makes sure that the season's own children are read.
    ASSERT_TRUE(settle([&] { return rows().size() == 3; }));
    // Season 1 and episode 5 give S01E05 behind the show's title, with the episode's title moved
    // to the second line. The film's second line is built from its kind, year and length.
    EXPECT_EQ(rows(),
              QStringList({QStringLiteral("Firefly • S01E05 | Out of Gas"), QStringLiteral("Unnumbered | Unnumbered"),
                           QStringLiteral("Serenity | movie • 2019 • 2h")}));
    EXPECT_EQ(chips(), QStringList({QStringLiteral("📂 SEASON"), QStringLiteral("3 items")}));
    screenshot(&view, QStringLiteral("plex_item_children"));
    // Return opens the focused first row, the episode with key 105, whose details were set up
    // above.
    press(Qt::Key_Return);

    ASSERT_NE(shown(QStringLiteral("PlexItemDetailsDialog")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("PlexDetailsTitle"))->text(), u"Out of Gas");
    EXPECT_EQ(find<QLabel>(QStringLiteral("PlexDetailsParents"))->text(), u"Firefly • Season 1");
    // Opening a playable child closes the children list, so the details do not lie on top of it.
    deleteLaterNow();
    EXPECT_EQ(find(QStringLiteral("PlexChildrenDialog")), nullptr);
}

TEST_F(ItemDetails, ChildrenLoadsThatFailOrFindNothingSayWhy)
{
    struct Case {
        const char* name;
        std::optional<peers::PeerFaults> faults;
        int childCount;
        qint64 waitMs;
        const char* snack;
    };
    const Case cases[] = {
        {"none", std::nullopt, 0, 0, "No playable items found under Firefly"},
        {"timedOut", hanging(), 0, 15'000, "Timed out loading items for Firefly"},
        {"failed", answering(500), 0, 0, "Unable to load items for Firefly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The snack bars, done and the server's faults outlive a case. A message left from the one
        // before could otherwise pass for this one's.
        kit().snackBars().clear();
        done = false;
        media.clearFaults();
        PeerJson show{{"ratingKey", "100"}, {"type", "show"}, {"title", "Firefly"}};
        media.setReply("/library/metadata/100", metadataContainer(PeerJson::array({show})).dump());
        // An empty list is the answer by default; the second and third cases lay a fault over it.
        // Details of the show itself are answered in every case, so only the children's load can
        // go wrong.
        media.setReply("/library/metadata/100/children", metadataContainer(PeerJson::array()).dump());
        if (c.faults)
            media.setFaults("/library/metadata/100/children", *c.faults);
        choose(gridItem(show));
        // The spinner has to come up even when the answer is immediate, and the end of the loop
        // checks that it has gone again whichever way the load ended.
        ASSERT_NE(shown(QStringLiteral("PlexChildrenSpinner")), nullptr);
        if (c.waitMs > 0) {
            ASSERT_TRUE(settle([&] { return media.countRequests("/library/metadata/100/children") > 0; }));
            // At 14,999 ms the load must still be running and one more millisecond must end it,
            // which pins the limit at 15 seconds. Events are processed in between so that a
            // time-out firing too early has the chance to show.
            advance(c.waitMs - 1);
            QCoreApplication::processEvents();
            EXPECT_FALSE(done);
            advance(1);
        }
        ASSERT_TRUE(settle([&] { return done; }));
        EXPECT_EQ(snackText(), QString::fromUtf8(c.snack));
        EXPECT_EQ(find(QStringLiteral("PlexChildrenDialog")), nullptr);
        deleteLaterNow();
        EXPECT_EQ(find(QStringLiteral("PlexChildrenSpinner")), nullptr);
    }
}

TEST_F(ItemDetails, AFailedPlayIsShown)
{
    // Makes recordPlay throw. That done still turns true shows that the error is caught within
    // openPlexItemDetails, which tells the user in general words and puts the error's own text in
    // the log.
    playFails = true;
    media.setReply("/library/metadata/7", metadataContainer(PeerJson::array({movie("7", "Heat")})).dump());
    choose(gridItem(movie("7", "Heat")));
    ASSERT_NE(shown(QStringLiteral("PlexItemDetailsDialog")), nullptr);
    press(Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(snackText(), u"Failed to start Plex playback.");
    EXPECT_EQ(lines.filter(QStringLiteral("Failed to play Plex item: the player refused it")).size(), 1);
}

TEST_F(ItemDetails, TheBackKeyLeavesTheSpinnerAndTheChildrenStillCome)
{
    PeerJson show{{"ratingKey", "100"}, {"type", "show"}, {"title", "Firefly"}};
    media.setReply("/library/metadata/100", metadataContainer(PeerJson::array({show})).dump());
    media.setChildren("100", 2);
    // The delay keeps the children away long enough for the spinner to appear and for Escape to be
    // pressed while the load is under way.
    media.setFaults("/library/metadata/100/children", delayedBy(300));
    choose(gridItem(show));
    ASSERT_NE(shown(QStringLiteral("PlexChildrenSpinner")), nullptr);
    press(Qt::Key_Escape);
    deleteLaterNow();
    EXPECT_EQ(find(QStringLiteral("PlexChildrenSpinner")), nullptr);
    // Escape takes away the spinner but does not cancel the load, so the list with its two rows
    // opens all the same.
    ASSERT_TRUE(settle([&] { return rows().size() == 2; }));
}

// The films of the stand-in's section as its "all" list gives them to the grid.
std::vector<PeerJson> listedFilms(const peers::PlexMediaServer& media)
{
    httplib::Client client(media.baseUrl());
    const httplib::Result reply = client.Get("/library/sections/1/all");
    // Stays empty when the request fails or the status is not 200, so callers check the size
    // before they index it.
    std::vector<PeerJson> films;
    if (reply && reply->status == 200) {
        const PeerJson listing = PeerJson::parse(reply->body);
        for (const PeerJson& film : listing["MediaContainer"]["Metadata"])
            films.push_back(film);
    }
    return films;
}

// A real server's film without a summary leaves the attribute out; one sending it empty is a row of its own.
TEST_F(ItemDetails, AFilmWithoutASummarySaysSo)
{
    media.setSummary("102", "");
    media.setSummary("103", "Two friends cross the desert.");
    media.setMovies("1", {{"101", "Aurora"}, {"102", "Basalt"}, {"103", "Cinder"}}, {});
    const std::vector<PeerJson> films = listedFilms(media);
    ASSERT_EQ(films.size(), 3U);
    // Makes sure that the first film really lacks the attribute. Were it sent as an empty text,
    // the first two rows would test the same thing.
    EXPECT_FALSE(films[0].contains("summary"));
    // In the order of the films in the listing: Aurora without a summary, Basalt with an empty
    // one, Cinder with a text.
    const char* const summaries[] = {"No description available.", "No description available.",
                                     "Two friends cross the desert."};
    for (std::size_t i = 0; i < films.size(); ++i) {
        SCOPED_TRACE(films[i]["title"].get<std::string>());
        done = false;
        choose(gridItem(films[i]));
        ASSERT_NE(shown(QStringLiteral("PlexItemDetailsDialog")), nullptr);
        EXPECT_EQ(find<QLabel>(QStringLiteral("PlexDetailsSummary"))->text(), QString::fromUtf8(summaries[i]));
        press(Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return done; }));
        deleteLaterNow();
    }
}

// The same details opened twelve times, four films in turn, against a server whose pictures come after a wait that
// varies from one request to the next, and whose first answer for Basalt's picture is an error; the grid showed the
// other three posters before, so the store holds their files. Every opening draws its artwork, but for the one
// opening whose request failed: a failure is not remembered against the next opening, and a picture read from the
// store at once is not lost to the asking's own empty answer.
TEST_F(ItemDetails, TheArtworkIsDrawnAtEveryOpening)
{
    constexpr QRgb kArtColour = 0x20C040;
    // Has to be in place before the first picture is asked for, both by the grid's requests and by
    // the details, whose loader is looked up from the artwork widget further down.
    widgets::ImageLoader::install(&view, logger, clock);
    media.setMovies("1", {{"101", "Aurora"}, {"102", "Basalt"}, {"103", "Cinder"}, {"104", "Dune Sea"}},
                    korvid::test::pngOf(QColor(kArtColour), {200, 300}));
    for (const char* key : {"101", "102", "103", "104"}) {
        peers::PeerFaults slow;
        slow.delayMs = 20;
        slow.jitterMs = 400;
        // Only the first request for Basalt's poster fails. The ones after it are answered like
        // the others.
        if (std::string_view(key) == "102") {
            slow.failTimes = 1;
            slow.failStatus = 503;
        }
        media.setFaults(peers::PlexMediaServer::posterPath(key), slow);
    }
    const std::vector<PeerJson> films = listedFilms(media);
    ASSERT_EQ(films.size(), 4U);
    // The grid has shown the posters of all but Basalt, so the store holds their files.
    widgets::ImageRequests grid(home, 150, 225);
    // Gives the poster's address with the token as encoded text, so that asking for a picture and
    // looking it up in the cache use the very same string.
    const auto posterAddress = [&](const PeerJson& film) {
        return plex::plexArtworkAddress(gridItem(film), service->readToken())->toString(QUrl::FullyEncoded);
    };
    // Called only to start the loads, so the returned pictures are dropped. Index 1, Basalt, is
    // left out: its one failing request must be made by an opening of the details and not be used
    // up here.
    for (const std::size_t shown : {0U, 2U, 3U})
        std::ignore = grid.image(posterAddress(films[shown]));
    // All three have to be in before the first opening; otherwise an opening might still depend on
    // the slow server and not on the stored file.
    ASSERT_TRUE(settle([&] {
        return !grid.cached(posterAddress(films[0])).isNull() && !grid.cached(posterAddress(films[2])).isNull() &&
               !grid.cached(posterAddress(films[3])).isNull();
    }));

    // Looks at every fourth pixel in both directions and wants more than 20 of them in the
    // poster's colour. A patch of 40 by 40 pixels gives 10 * 10 = 100 samples, so a few stray
    // matches are not enough but a small picture is. The mask drops the alpha byte, which pixel()
    // returns and kArtColour lacks.
    const auto drawn = [&](QWidget* artwork) {
        if (!artwork || artwork->width() <= 0 || artwork->height() <= 0)
            return false;
        const QImage shot = artwork->grab().toImage();
        int coloured = 0;
        for (int y = 0; y < shot.height(); y += 4) {
            for (int x = 0; x < shot.width(); x += 4)
                coloured += (shot.pixel(x, y) & 0xFFFFFF) == kArtColour ? 1 : 0;
        }
        return coloured > 20;
    };
    std::vector<int> blank;
    // The films come round in turn, so Basalt is opened at 1, 5 and 9. Only opening 1 meets the
    // failing request.
    for (int opening = 0; opening < 12; ++opening) {
        const PeerJson& film = films[static_cast<std::size_t>(opening % 4)];
        SCOPED_TRACE(film["title"].get<std::string>() + " opening " + std::to_string(opening));
        done = false;
        choose(gridItem(film));
        ASSERT_NE(shown(QStringLiteral("PlexItemDetailsDialog")), nullptr);
        auto* artwork = find<widgets::CachedNetworkImage>(QStringLiteral("PlexDetailsArtwork"));
        ASSERT_NE(artwork, nullptr);
        // Drawn, or its load has ended (failed, or its picture never reached the part) and nothing more will come.
        ASSERT_TRUE(settle([&] {
            return drawn(artwork) || widgets::ImageLoader::of(artwork)->status(artwork->provider()) !=
                                         widgets::ImageLoader::Status::Loading;
        }));
        // A load that has just ended may still have its update waiting in the event queue, so one
        // more pass comes before the verdict.
        QCoreApplication::processEvents();
        // Collected and not asserted on the spot, so the result names every blank opening and not
        // just the first.
        if (!drawn(artwork))
            blank.push_back(opening);
        press(Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return done; }));
        deleteLaterNow();
    }
    // A list with the single element 1, the number of the opening whose request failed. Openings 5
    // and 9 missing from it show that the failure was not held against later tries.
    EXPECT_EQ(blank, std::vector<int>{1}) << "openings left blank, of 12";
}

TEST_F(ItemDetails, NothingShowsOnceTheGridHasClosed)
{
    media.setReply("/library/metadata/7", metadataContainer(PeerJson::array({movie("7", "Heat")})).dump());
    // Keeps the reply back until the widget that asked for the details has been deleted.
    media.setFaults("/library/metadata/7", delayedBy(300));
    // A widget of its own stands in for the grid, because home has to outlive the test's deletion.
    // The coroutine is started by hand for the same reason: choose() would pass home as the
    // context.
    auto* grid = new QWidget(home);
    grid->show();
    start([](ItemDetails* self, QWidget* context, plex::PlexItem item) -> QCoro::Task<> {
        co_await openPlexItemDetails(context, self->detailsServices(), self->service, self->server, std::move(item),
                                     QStringLiteral("Office · Plex"), QStringLiteral("Films"));
        self->done = true;
    }(this, grid, gridItem(movie("7", "Heat"))));
    // Deleted at once and not through the event loop, so the coroutine resumes with its context
    // already gone. It must notice that, open no dialog and still run to its end, which is what
    // done shows.
    delete grid;
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(find(QStringLiteral("PlexItemDetailsDialog")), nullptr);
}

}  // namespace
}  // namespace korvid::plex_ui::test
