// The network tuner form and the discovery its save starts, against a stand-in tuner on 127.0.0.1: its discover
// port and its web server, mapped from the loopback address's fixed ports. No request leaves the loopback network.
#include "tests/onboarding/form_fixture.h"

#include "app/onboarding/tuner_discovery.h"
#include "app/sources/homerun_packets.h"
#include "app/sources/tuner_lineup.h"
#include "tests/peers/tuner_discover_peer.h"
#include "tests/peers/tuner_web_peer.h"
#include "tests/support/case_names.h"

#include <QUdpSocket>

namespace korvid::onboarding::test {
namespace {

// The id the discover peer reports, as text. It is the number 0x1050ABCD that SpoiltDiscovery
// passes to the peer, and also the key of the device's entry in hdhomerunMap.
const QString kDevice = QStringLiteral("1050ABCD");

// Builds a record that already knows its device. An empty deviceId would stand for one still
// waiting for discovery, as a save leaves it when no device is known.
ProviderDetails tunerRecord(const QString& name, const QString& deviceId)
{
    ProviderDetails record;
    record.name = name;
    record.hdhomerunId = deviceId;
    record.vodEnabled = false;
    return record;
}

class HomerunFormTest : public testing::Test {
protected:
    HomerunFormTest()
    {
        // Every logged line is kept, because several outcomes here, such as a rejected packet, can
        // be seen in the log alone. The sink writes into this fixture, so it relies on lines
        // outliving whatever still logs.
        f.globals.logger().setLineSink([this](const QString& line) { lines.append(line); });
    }

    // Without a record the form opens for adding, with one for editing. The events posted by the
    // push are run before the widget is returned, so a test can use its rows at once.
    AddHomerun* open(std::optional<ProviderDetails> record = std::nullopt)
    {
        glaze::Route* route = pushAddHomerun(f.kit().navigator(), *f.forms, std::move(record));
        QCoreApplication::processEvents();
        return qobject_cast<AddHomerun*>(route->widget());
    }
    // Opens an add form and then writes the values straight into homerunMap, the map handleSave
    // takes them from, without any key presses. The form is opened first, so that opening it
    // cannot overwrite the values set here.
    AddHomerun* fill(const QString& name, const QString& address = {}, bool enabled = true)
    {
        AddHomerun* form = open();
        setValue(f.forms->homerunMap, QStringLiteral("name"), name);
        setValue(f.forms->homerunMap, QStringLiteral("ipaddress"), address);
        setTicked(f.forms->homerunMap, QStringLiteral("enabled"), enabled);
        return form;
    }
    // Finds text anywhere within a line, among those collected since lines was last cleared.
    // saveAndDiscover clears them halfway, so after it only the end of the run is searched.
    [[nodiscard]] bool logged(const QString& text) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(text); });
    }

    // Before the window: its forms still log while it closes.
    QStringList lines;
    FormFixture f;
};

TEST_F(HomerunFormTest, RowsAndTitlesFollowTheRecord)
{
    AddHomerun* form = open();
    // The keys are compared with their order. "delete" is in the map even while adding, so the map
    // alone does not tell which rows are shown; the row() checks below do.
    EXPECT_EQ(f.forms->homerunMap.keys(),
              (std::vector<QString>{QStringLiteral("name"), QStringLiteral("ipaddress"), QStringLiteral("enabled"),
                                    QStringLiteral("save"), QStringLiteral("delete")}));
    EXPECT_TRUE(form->row(QStringLiteral("save")));
    EXPECT_FALSE(form->row(QStringLiteral("delete"))) << "Delete shows only while editing";
    EXPECT_FALSE(form->row(QStringLiteral("test"))) << "the tuner form has no test";
    // The add form has to go before the edit form opens, since both work on the same homerunMap
    // and topForm() below must be the second one.
    f.kit().navigator().pop();
    QCoreApplication::processEvents();

    f.globals.pds.insertOrAssign(QStringLiteral("Den"), Provider{tunerRecord(QStringLiteral("Den"), kDevice)});
    open(tunerRecord(QStringLiteral("Den"), kDevice));
    EXPECT_TRUE(f.topForm()->row(QStringLiteral("delete")));
    EXPECT_EQ(valueOf(f.forms->homerunMap, QStringLiteral("name")), QStringLiteral("Den"));
    // The name the record had on opening is kept apart from the editable field, so that a changed
    // name can still be traced to the old entry, as RenamedRecordKeepsItsDeviceId needs.
    EXPECT_EQ(f.forms->homerunEditedName, QStringLiteral("Den"));
}

// One input that a save must turn down and the exact toast it gives. An empty address means none
// was typed, which is no fault in itself: the two name cases leave it empty and are refused for
// their names.
struct RefusedCase {
    const char* name;
    const char* sourceName;
    const char* address;
    const char* toast;
};

class HomerunRefused : public HomerunFormTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(HomerunRefused, LongToastFormStaysNothingStored)
{
    const RefusedCase& c = GetParam();
    // The entry is put into the registry in memory and not written out. That is why the last two
    // checks differ: storedNames() still gives "Taken", while storedRegistry() must stay empty
    // because the refused save wrote nothing.
    f.globals.pds.insertOrAssign(QStringLiteral("Taken"), Provider{tunerRecord(QStringLiteral("Taken"), kDevice)});
    AddHomerun* form = fill(QString::fromUtf8(c.sourceName), QString::fromUtf8(c.address));
    f.run(form->handleSave());
    ASSERT_FALSE(f.toasts.isEmpty());
    EXPECT_EQ(f.toasts.last(), QString::fromUtf8(c.toast));
    // The same form object must still be on top, so the user can correct the entry instead of
    // typing it again.
    EXPECT_EQ(f.topForm(), form);
    EXPECT_EQ(f.storedNames(), QStringList{QStringLiteral("Taken")});
    EXPECT_TRUE(f.storedRegistry().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HomerunRefused,
    testing::Values(
        RefusedCase{"NameOfSpaces", "  ", "", "Provide a HDHomeRun"},
        RefusedCase{"NameTaken", "Taken", "",
                    "Provider name \"Taken\" already exists. Please choose a different name."},
        RefusedCase{"PublicAddress", "Den", "8.8.8.8",
                    "The IP address cannot be used: the tuner address 8.8.8.8 is not on a local network."},
        RefusedCase{"HostName", "Den", "tuner.local",
                    "The IP address cannot be used: the tuner address \"tuner.local\" is not an IPv4 address."},
        RefusedCase{"UnmappedLoopback", "Den", "127.0.0.1",
                    "The IP address cannot be used: the tuner address 127.0.0.1 is not on a local network."}),
    korvid::test::CaseName());

struct ToastCase {
    const char* name;
    bool enabled;
    bool deviceKnown;  // the device map holds a device of the record's name
    // Whether there is a main screen to refresh after the save. It decides the expected number of
    // refreshes, 1 or 0, and must not change the toast or the stored record.
    bool mainScreen;
    const char* toast;
};

class HomerunSaveToast : public HomerunFormTest, public testing::WithParamInterface<ToastCase> {};

// A save finds the device by comparing the source's name with the FriendlyName in the device map.
// In KnownDevice "Den" matches, so 1050ABCD goes into the record and the toast; in UnknownDevice
// the map is empty, the id stays empty and the toast says discovery is pending.
TEST_P(HomerunSaveToast, StoresTheRecordRefreshesAndLeaves)
{
    const ToastCase& c = GetParam();
    f.mainScreenExists = c.mainScreen;
    if (c.deviceKnown)
        f.globals.hdhomerunMap = Json::parse(R"({"1050ABCD":{"FriendlyName":"Den","LocalIP":"192.168.1.40"}})");
    // The spaces around the name must be trimmed before it is used: the toast, the device lookup
    // and the registry key below all expect "Den".
    AddHomerun* form = fill(QStringLiteral(" Den "), {}, c.enabled);
    f.run(form->handleSave());
    // The toast is looked for among all of them and not as the last, since the discovery that the
    // save starts can show toasts of its own.
    EXPECT_TRUE(f.toasts.contains(QString::fromUtf8(c.toast))) << f.toasts.join(u'\n').toStdString();
    EXPECT_EQ(f.refreshes, c.mainScreen ? 1 : 0);
    EXPECT_EQ(f.categoryLoads, 0) << "a tuner's save does not reload the catalogue";
    EXPECT_EQ(f.topForm(), nullptr) << "the form stays open";

    const ProviderRegistry stored = f.storedRegistry();
    // Has to be fatal, because the result of find() is dereferenced on the next line.
    ASSERT_TRUE(stored.contains(QStringLiteral("Den")));
    const ProviderDetails& record = stored.find(QStringLiteral("Den"))->details;
    // The Disabled case expects the id as well, although its toast says only "(disabled)":
    // switching a source off does not stop the save from recording its device.
    EXPECT_EQ(record.hdhomerunId, c.deviceKnown ? kDevice : QString());
    EXPECT_EQ(record.enabled, c.enabled);
    EXPECT_TRUE(record.epgEnabled);
    EXPECT_TRUE(record.adultFilter);
    EXPECT_FALSE(record.hls);
    EXPECT_FALSE(record.vodEnabled);
    // A tuner is reached through its device id, so no address or login of the other source kinds
    // may end up in its record.
    EXPECT_TRUE(record.url.isEmpty() && record.username.isEmpty() && record.password.isEmpty() &&
                record.m3uUrl.isEmpty() && record.epgUrl.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HomerunSaveToast,
    testing::Values(
        ToastCase{"KnownDevice", true, true, true, "HDHomeRun provider \"Den\" saved Device ID: 1050ABCD."},
        ToastCase{"UnknownDevice", true, false, true, "HDHomeRun provider \"Den\" saved Device discovery pending."},
        ToastCase{"Disabled", false, true, true, "HDHomeRun provider \"Den\" saved (disabled)."},
        ToastCase{"NoMainScreen", true, false, false, "HDHomeRun provider \"Den\" saved Device discovery pending."}),
    korvid::test::CaseName());

// A save and its discovery are separate steps: when the second fails, the record is still stored,
// the main screen refreshed and the form closed, and the user gets both toasts.
TEST_F(HomerunFormTest, DiscoveryThatCannotStartLeavesTheSaveWhole)
{
    TunerDiscoveryConfig config = FormFixture::noTunerNetworks();
    // Listing the networks is replaced by a throw, whose text must come back in brackets at the
    // end of the toast.
    config.networks = []() -> QList<LocalNetwork> {
        throw std::runtime_error("netlink refused");
    };
    // The configuration has to be in place before handleSave, which starts the discovery.
    f.useTunerDiscovery(config);
    AddHomerun* form = fill(QStringLiteral("Den"));
    f.run(form->handleSave());
    EXPECT_TRUE(f.toasts.contains(QStringLiteral(
        "HDHomeRun discovery could not start: the network interfaces could not be listed (netlink refused)")))
        << f.toasts.join(u'\n').toStdString();
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("HDHomeRun provider \"Den\" saved Device discovery pending.")));
    EXPECT_TRUE(logged(QStringLiteral("HDHomeRun discovery could not start")));
    EXPECT_TRUE(f.storedRegistry().contains(QStringLiteral("Den")));
    EXPECT_EQ(f.refreshes, 1);
    EXPECT_EQ(f.topForm(), nullptr) << "the form stays open";
    // The exception must end as a toast and a log line; it may not travel on to the fixture's
    // error list.
    EXPECT_TRUE(f.errors.isEmpty());
}

// The form has no row for the device id and the device map is empty here, so the id can come only
// from the record being edited. Losing it on a rename would set the source back to waiting for
// discovery.
TEST_F(HomerunFormTest, RenamedRecordKeepsItsDeviceId)
{
    const ProviderDetails old = tunerRecord(QStringLiteral("Den"), kDevice);
    f.globals.pds.insertOrAssign(old.name, Provider{old});
    AddHomerun* form = open(old);
    setValue(f.forms->homerunMap, QStringLiteral("name"), QStringLiteral("Attic"));
    f.run(form->handleSave());
    const ProviderRegistry stored = f.storedRegistry();
    // A rename moves the entry: the old key has to go, or the same device would be listed under
    // two names.
    EXPECT_FALSE(stored.contains(QStringLiteral("Den")));
    ASSERT_TRUE(stored.contains(QStringLiteral("Attic")));
    EXPECT_EQ(stored.find(QStringLiteral("Attic"))->details.hdhomerunId, kDevice);
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("HDHomeRun provider \"Attic\" saved Device ID: 1050ABCD.")));
}

TEST_F(HomerunFormTest, DeleteWithoutMainScreenReportsAndCloses)
{
    f.mainScreenExists = false;
    const ProviderDetails record = tunerRecord(QStringLiteral("Den"), kDevice);
    f.globals.pds.insertOrAssign(record.name, Provider{record});
    AddHomerun* form = open(record);
    // This deletion goes through the keyboard, unlike the saves, which call the handler directly,
    // so that the confirming alert takes part in the test.
    form->row(QStringLiteral("delete"))->setFocus();
    f.press(Qt::Key_Return);
    ASSERT_NE(f.topAlert(), nullptr);
    // The alert does not open on "OK", so a second Return by itself would not confirm the
    // deletion.
    f.press(Qt::Key_Right);
    f.press(Qt::Key_Return);  // "OK"
    // The deletion goes on after the key press returns, so the test waits for the form to close
    // before it looks at the registry.
    f.settle([&] { return f.topForm() == nullptr; });
    EXPECT_EQ(f.topForm(), nullptr);
    EXPECT_TRUE(f.globals.pds.empty());
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("Deleted Den, now refreshing data.")));
    EXPECT_TRUE(logged(QStringLiteral("Could not refresh UI after delete."))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(logged(QStringLiteral("HDHomeRun Delete"))) << lines.join(u'\n').toStdString();
}

// --- Discovery against the stand-in tuner ---

class TunerDiscoveryTest : public HomerunFormTest {
protected:
    explicit TunerDiscoveryTest(peers::TunerDiscoverOptions discoverOptions = {},
                                peers::TunerWebOptions webOptions = {})
        : discover(discoverOptions), web(std::move(webOptions))
    {
        const auto discoverPort = static_cast<quint16>(discover.start());
        web.startDevice();
        TunerDiscoveryConfig config;
        config.networks = [] {
            return QList<LocalNetwork>{{QHostAddress(QStringLiteral("127.0.0.1")), 32}};
        };
        const QHostAddress loopback(QStringLiteral("127.0.0.1"));
        config.endpoints.mapLoopback(loopback, homerun::kControlPort, discoverPort);
        config.endpoints.mapLoopback(loopback, homerun::kHttpPort, static_cast<quint16>(web.port()));
        config.guideService = QString::fromStdString(web.baseUrl());
        f.useTunerDiscovery(config);
    }
    ~TunerDiscoveryTest() override
    {
        // The forms' network manager goes first, so the stand-ins need not wait out its idle connections.
        f.kit().navigator().popAll();
        // Popped forms are deleted later through the event queue, and no event loop runs at this
        // point. Sending those events now destroys the forms before f.forms, whose maps they use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f.forms.reset();
    }

    // Saves the form as filled, waits for the stand-in's answer to be read (expectedLine), closes the listen window
    // and waits for the run to end.
    void saveAndDiscover(AddHomerun* form, const QString& expectedLine)
    {
        // The count is taken before the save because a test may discover several times, and
        // datagrams of earlier runs are still in the list.
        const std::size_t before = discover.datagrams().size();
        f.run(form->handleSave());
        ASSERT_TRUE(korvid::test::waitUntil([&] { return discover.datagrams().size() > before; }));
        ASSERT_TRUE(korvid::test::waitUntil([&] { return logged(expectedLine); })) << lines.join(u'\n').toStdString();
        // An earlier run's "finished" line would satisfy the wait in finishRun at once, so the
        // lines are dropped first. Tests that call logged() afterwards see only what was written
        // from here on.
        lines.clear();
        finishRun();
    }
    // Stands apart from saveAndDiscover for runs in which no datagram ever arrives. It returns
    // void because the fatal ASSERT macros need that; a failed one leaves this helper and not the
    // test that called it.
    void finishRun()
    {
        // The window's length is taken from the configuration in use, so changing it there does
        // not break the tests.
        f.advance(f.forms->tunerDiscovery().config().listenWindowMs);
        ASSERT_TRUE(korvid::test::waitUntil([&] { return logged(QStringLiteral("HDHomeRun discovery finished")); }))
            << lines.join(u'\n').toStdString();
    }
    // Gives nullptr both when the source has no categories and when it lacks the tuner category,
    // which is how "nothing was added" shows. The pointer leads into the live globals, so it
    // should be fetched anew after each run.
    const std::vector<XChannel>* channels(const QString& source)
    {
        auto* categories = f.globals.p.chans.find(source);
        return categories ? categories->find(homerun::tunerCategory().categoryId) : nullptr;
    }

    peers::TunerDiscoverPeer discover;
    peers::TunerWebPeer web;
};

TEST_F(TunerDiscoveryTest, SavedRecordGainsTheDeviceItsChannelsAndGuide)
{
    // Three channels with four shows each, matching the sizes 3 and 4 checked below.
    web.setGuide(peers::TunerWebPeer::guideBody(3, 4));
    saveAndDiscover(fill(QStringLiteral("Den")), QStringLiteral("Discover reply from 127.0.0.1: device 1050ABCD"));
    EXPECT_EQ(f.guideRefreshes, 1);

    const std::vector<std::string> sent = discover.datagrams();
    ASSERT_EQ(sent.size(), 1u);
    // Any device type, any device id, and the CRC-32 of those 16 bytes in the order every tuner packet carries it.
    const QByteArray head = QByteArray::fromHex("0002000c0104ffffffff0204ffffffff");
    EXPECT_EQ(QByteArray::fromStdString(sent.front()), head + homerun::getCrc32(head));
    // From a port of 32769 to 65534, which the listen window's end gave back.
    const int port = discover.senderPorts().front();
    EXPECT_GE(port, 32769);
    EXPECT_LE(port, 65534);
    // An exclusive bind to the same port succeeds only if the discovery has closed its socket,
    // which makes the bind a test for a leaked one.
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress::AnyIPv4, static_cast<quint16>(port), QAbstractSocket::DontShareAddress))
        << "the discovery socket is still open";
    EXPECT_EQ(web.countRequests("/discover.json"), 1u);

    EXPECT_EQ(f.storedNames(), QStringList{QStringLiteral("Den")}) << "the device went to the saved record";
    EXPECT_EQ(f.storedRegistry().find(QStringLiteral("Den"))->details.hdhomerunId, kDevice);
    const std::vector<XChannel>* found = channels(QStringLiteral("Den"));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 3u);
    // The ids and the category every later catalogue load gives them, so favourites and the guide keep matching.
    for (qint64 i = 0; i < 3; ++i)
        EXPECT_EQ((*found)[static_cast<std::size_t>(i)].streamId, 1001 + i);
    // The first channel has a third part in its name and the last has none, so the pair also shows
    // that no " - " is left hanging when that part is missing.
    EXPECT_EQ(found->front().name, QStringLiteral("1.1 - Channel 1 - ABC"));
    EXPECT_EQ(found->back().name, QStringLiteral("3.1 - Channel 3"));
    EXPECT_EQ(found->back().link, QStringLiteral("http://127.0.0.1:5004/auto/v3.1"))
        << "a stream on the device's own name is reached where the device answered";
    EXPECT_EQ(f.globals.p.cats.find(QStringLiteral("Den"))->find(QStringLiteral("1"))->storedName,
              QStringLiteral("HDHomeRun Channels"));
    // A channel's epgChannelId is the key into the guide, so looking it up there proves that
    // channels and guide were joined and not merely both loaded.
    const QString key = found->front().epgChannelId;
    ASSERT_TRUE(f.globals.p.epgProgs.contains(key));
    EXPECT_EQ(f.globals.p.epgProgs.find(key)->size(), 4u);
    EXPECT_EQ(f.globals.p.epgProgs.find(key)->front().description, QStringLiteral("About show 0\nS01E00"));
    EXPECT_EQ(f.globals.hdhomerunMap["1050ABCD"]["FriendlyName"], "HDHomeRun DUO");
    EXPECT_EQ(f.globals.hdhomerunMap["1050ABCD"]["LocalIP"], "127.0.0.1") << "the address the device answered from";
    // The map must also reach the preferences, or the device's address would be lost with the
    // process.
    EXPECT_TRUE(f.prefs.getString(QStringLiteral("hdhomerunMap")).contains(kDevice));
    EXPECT_EQ(f.forms->tunerDiscovery().lastDiscoverUrl(),
              QStringLiteral("http://127.0.0.1:%1/discover.json").arg(web.port()));

    // Again, with a guide of "null" and then one that is no list: nothing doubles and the guide stays.
    for (const char* guide : {"null", R"({"error":"busy"})"}) {
        // "null" is valid JSON without data and the second body is an object where a list is
        // expected. Neither may replace the four shows already held.
        web.setGuide(guide);
        // The record is read back from the registry and by now carries the device id, so this is
        // an edit of a known tuner and not a second add.
        AddHomerun* again = open(f.globals.pds.find(QStringLiteral("Den"))->details);
        saveAndDiscover(again, QStringLiteral("Discover reply from 127.0.0.1"));
        // One check serves both bodies: either line tells that the guide was left alone.
        EXPECT_TRUE(logged(QStringLiteral("No guide data -- null returned")) ||
                    logged(QStringLiteral("HDHomeRun guide for Den kept as it was")))
            << lines.join(u'\n').toStdString();
        EXPECT_EQ(f.storedNames(), QStringList{QStringLiteral("Den")});
        EXPECT_EQ(channels(QStringLiteral("Den"))->size(), 3u);
        EXPECT_EQ(f.globals.p.epgProgs.find(key)->size(), 4u) << guide;
    }
    // Still the one refresh of the first run: a guide that was not replaced must not announce
    // itself as new.
    EXPECT_EQ(f.guideRefreshes, 1);

    // The guide is keyed by the device's channels: deleting the source takes it along.
    EXPECT_TRUE(korvid::test::runTask(deleteProvider(f.globals, QStringLiteral("Den"), {})));
    EXPECT_FALSE(f.globals.p.epgProgs.contains(key));
    EXPECT_FALSE(f.globals.p.epgChans.contains(key));
}

// A device goes to the record that already holds its id, even when another source has just been
// saved and is waiting for one. Basement gets the three channels and Den keeps an empty id, so no
// device is claimed twice.
TEST_F(TunerDiscoveryTest, DeviceWithARecordOfItsOwnLeavesTheSavedOneWaiting)
{
    f.globals.pds.insertOrAssign(QStringLiteral("Basement"),
                                 Provider{tunerRecord(QStringLiteral("Basement"), kDevice)});
    saveAndDiscover(fill(QStringLiteral("Den")), QStringLiteral("Discover reply from 127.0.0.1"));
    ASSERT_TRUE(channels(QStringLiteral("Basement")));
    EXPECT_EQ(f.storedNames(), (QStringList{QStringLiteral("Basement"), QStringLiteral("Den")}));
    EXPECT_TRUE(f.globals.pds.find(QStringLiteral("Den"))->details.hdhomerunId.isEmpty());
    EXPECT_EQ(channels(QStringLiteral("Basement"))->size(), 3u);
}

TEST_F(TunerDiscoveryTest, TypedAddressIsAskedAndClaimsTheDevice)
{
    // No reply on the discover port: the typed address alone finds the device.
    discover.stop();
    AddHomerun* form = fill(QStringLiteral("Den"), QStringLiteral("127.0.0.1"));
    // saveAndDiscover cannot be used here: it waits for a datagram to arrive, and the discover
    // peer has been stopped.
    f.run(form->handleSave());
    finishRun();
    ASSERT_TRUE(channels(QStringLiteral("Den")));
    EXPECT_EQ(f.storedNames(), QStringList{QStringLiteral("Den")});
    EXPECT_EQ(f.globals.pds.find(QStringLiteral("Den"))->details.hdhomerunId, kDevice);
    EXPECT_EQ(web.countRequests("/discover.json"), 1u);
}

// Each way a device names itself: its lineup is read from the address it answered from, its channels stream from
// there, and the device map keeps that address for every later load.
class TunerNaming : public TunerDiscoveryTest, public testing::WithParamInterface<peers::TunerWebOptions::Naming> {
protected:
    // The options are needed before the base fixture is built, since its constructor starts the
    // peers. That works because options() and gtest's GetParam() are both static and need no
    // finished object.
    TunerNaming() : TunerDiscoveryTest({}, options(GetParam())) {}

    static peers::TunerWebOptions options(peers::TunerWebOptions::Naming naming)
    {
        peers::TunerWebOptions made;
        made.naming = naming;
        return made;
    }
};

TEST_P(TunerNaming, DeviceIsReachedWhereItAnswered)
{
    saveAndDiscover(fill(QStringLiteral("Den")), QStringLiteral("Discover reply from 127.0.0.1: device 1050ABCD"));
    EXPECT_EQ(web.countRequests("/lineup.json"), 1u);
    const std::vector<XChannel>* found = channels(QStringLiteral("Den"));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 3u);
    // The same link is expected for all three namings: whatever host the device writes in its
    // answers, the stream address has to carry the one it answered from.
    EXPECT_EQ(found->front().link, QStringLiteral("http://127.0.0.1:5004/auto/v1.1"));
    EXPECT_EQ(f.globals.hdhomerunMap["1050ABCD"]["LocalIP"], "127.0.0.1");
    EXPECT_TRUE(f.prefs.getString(QStringLiteral("hdhomerunMap")).contains(QStringLiteral("\"LocalIP\"")));
    EXPECT_FALSE(f.toasts.join(u'\n').contains(QStringLiteral("was not added")));
}

// The parameter is a bare enum value, so the test name's suffix is spelt out here. The return
// after the switch covers a value outside the listed ones and gives no usable name, so a new
// Naming needs its own case.
INSTANTIATE_TEST_SUITE_P(Naming, TunerNaming,
                         testing::Values(peers::TunerWebOptions::Naming::DeviceName,
                                         peers::TunerWebOptions::Naming::Address,
                                         peers::TunerWebOptions::Naming::AddressWithLocalIp),
                         [](const testing::TestParamInfo<peers::TunerWebOptions::Naming>& naming) {
                             switch (naming.param) {
                                 case peers::TunerWebOptions::Naming::DeviceName:
                                     return std::string("DeviceName");
                                 case peers::TunerWebOptions::Naming::Address:
                                     return std::string("Address");
                                 case peers::TunerWebOptions::Naming::AddressWithLocalIp:
                                     return std::string("AddressWithLocalIp");
                             }
                             return std::string();
                         });

// Either the reply packet is spoilt or the lineup address is, not both: the rows with a bad reply
// leave lineupUrl empty, and the rows with a lineupUrl have a whole reply.
struct SpoiltCase {
    const char* name;
    peers::TunerDiscoverOptions::Reply reply;
    const char* lineupUrl;  // "" for the device's own
    const char* line;       // what the log says of it
};

class SpoiltDiscovery : public TunerDiscoveryTest, public testing::WithParamInterface<SpoiltCase> {
protected:
    // The device id is the usual one, so a refusal comes from the reply or the lineup address and
    // not from an unknown device.
    SpoiltDiscovery()
        : TunerDiscoveryTest(peers::TunerDiscoverOptions{0x1050ABCD, GetParam().reply}, options(GetParam().lineupUrl))
    {
    }

    static peers::TunerWebOptions options(const char* lineupUrl)
    {
        peers::TunerWebOptions made;
        made.lineupUrl = lineupUrl;
        return made;
    }
};

TEST_P(SpoiltDiscovery, AddsNothing)
{
    const SpoiltCase& c = GetParam();
    // Tells the two groups apart. A spoilt packet ends the matter before any web request, while a
    // foreign lineup address is found only after /discover.json was read, hence the 0 or 1
    // requests expected below.
    const bool lineupElsewhere = *c.lineupUrl != 0;
    saveAndDiscover(fill(QStringLiteral("Den")), QString::fromUtf8(c.line));
    EXPECT_EQ(logged(QStringLiteral("is not on the device's host")), lineupElsewhere);
    // The address as the device named it, its user part masked as in every text shown.
    const bool told = std::any_of(f.toasts.begin(), f.toasts.end(), [](const QString& toast) {
        return toast.startsWith(u"The HDHomeRun device at 127.0.0.1 was not added: its LineupURL \"http://") &&
               toast.endsWith(u"/lineup.json\" is not on the device's host.");
    });
    EXPECT_EQ(told, lineupElsewhere) << f.toasts.join(u'\n').toStdString();
    EXPECT_EQ(f.storedNames(), QStringList{QStringLiteral("Den")});
    EXPECT_TRUE(f.globals.pds.find(QStringLiteral("Den"))->details.hdhomerunId.isEmpty());
    EXPECT_EQ(channels(QStringLiteral("Den")), nullptr);
    EXPECT_EQ(web.countRequests("/discover.json"), lineupElsewhere ? 1u : 0u);
    // The refusal has to come before the fetch: no lineup may be requested in any of the cases.
    EXPECT_EQ(web.countRequests("/lineup.json"), 0u);
    EXPECT_TRUE(f.globals.hdhomerunMap.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpoiltDiscovery,
    testing::Values(SpoiltCase{"BadCrc", peers::TunerDiscoverOptions::Reply::BadCrc, "", "bad CRC"},
                    SpoiltCase{"OtherType", peers::TunerDiscoverOptions::Reply::OtherType, "", "not a discover reply"},
                    SpoiltCase{"LineupOnAnotherHost", peers::TunerDiscoverOptions::Reply::Whole,
                               "http://127.0.0.2:8080/lineup.json", "Discover reply from"},
                    SpoiltCase{"LineupOnAnotherDevicesName", peers::TunerDiscoverOptions::Reply::Whole,
                               "http://hdhr-1050ABCE.local/lineup.json", "Discover reply from"},
                    SpoiltCase{"LineupOnTheSharedName", peers::TunerDiscoverOptions::Reply::Whole,
                               "http://hdhomerun.local/lineup.json", "Discover reply from"},
                    SpoiltCase{"LineupWithAUser", peers::TunerDiscoverOptions::Reply::Whole,
                               "http://admin@hdhr-1050ABCD.local/lineup.json", "Discover reply from"}),
    korvid::test::CaseName());

}  // namespace
}  // namespace korvid::onboarding::test
