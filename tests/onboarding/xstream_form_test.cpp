// The Xtream form against the stand-in panel: validation, the save into the registry and its messages, and what
// reaches the log and the toasts.
#include "tests/onboarding/form_fixture.h"

#include "tests/foundation/stdout_capture.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/case_names.h"

#include <QFile>

namespace korvid::onboarding::test {
namespace {

// These two texts serve as the panel's account, as the defaults of fill() and as the words the
// masking test searches for, so the fault body in that test has to spell them the same way.
constexpr char kUser[] = "viewer";
constexpr char kPassword[] = "s3cret-pw";

// Gives the panel the same account that fill() types by default, so an unchanged form logs in and
// a test has to alter a value to be refused.
peers::XtreamPanelOptions panelOptions()
{
    peers::XtreamPanelOptions options;
    options.account.username = kUser;
    options.account.password = kPassword;
    return options;
}

// Runs a real form against a panel on loopback. Tests fill the form's model, run its handler
// through the fixture, then look at the toasts, the registry in memory, the stored registry and
// the panel's request count.
class XtreamFormTest : public testing::Test {
protected:
    // The panel has to be started before its address is known. This relies on the member order
    // below: panel comes before base, and f comes last, so the forms are gone before the panel
    // stops.
    XtreamFormTest() : panel(panelOptions()), base(QString::fromStdString(panel.start())) {}

    // Opens the add form and fills it as a user would.
    AddXstream* fill(const QString& name, const QString& url, const QString& user = QString::fromLatin1(kUser),
                     const QString& password = QString::fromLatin1(kPassword), bool enabled = true)
    {
        AddXstream* form = f.open<AddXstream>();
        // The handlers read their values from this model, so writing to it stands for typing and
        // ticking. Fields not set here, such as isM3u8, are left as the opened form has them.
        FormModel& model = f.forms->xstreamAddMap;
        setValue(model, QStringLiteral("name"), name);
        setValue(model, QStringLiteral("url"), url);
        setValue(model, QStringLiteral("username"), user);
        setValue(model, QStringLiteral("password"), password);
        setTicked(model, QStringLiteral("enabled"), enabled);
        return form;
    }

    // Three stored sources at the panel, A, B and C in that order.
    void storeThree()
    {
        // The slash matches what a save through the form stores. The records go into memory first
        // and are written once, after the loop.
        for (const char* name : {"A", "B", "C"})
            putProvider(f.globals.pds, xtreamRecord(QString::fromLatin1(name), base + u'/'));
        ASSERT_TRUE(f.globals.saveProviderDetails());
    }

    peers::XtreamPanel panel;
    // It has no slash at the end, which lets a test show that saving adds one; tests that want the
    // stored spelling append it themselves.
    QString base;  // "http://127.0.0.1:<port>"
    FormFixture f;
};

// One set of typed values that must be refused, with the whole text of the last toast.
struct XtreamRefusedCase {
    const char* name;
    const char* sourceName;
    const char* url;
    const char* user;
    const char* password;
    const char* toast;
};

// The fixture already derives from testing::Test, so the parameter comes in through the interface
// class; TestWithParam would bring in a second Test base.
class XtreamRefused : public XtreamFormTest, public testing::WithParamInterface<XtreamRefusedCase> {};

TEST_P(XtreamRefused, LongToastFormStaysNothingStored)
{
    const XtreamRefusedCase& c = GetParam();
    AddXstream* form = fill(QString::fromUtf8(c.sourceName), QString::fromUtf8(c.url), QString::fromUtf8(c.user),
                            QString::fromUtf8(c.password));
    f.run(form->handleSave());
    // last() needs a list that is not empty, so a save without a toast has to end the test here.
    ASSERT_FALSE(f.toasts.isEmpty());
    EXPECT_EQ(f.toasts.last(), QString::fromUtf8(c.toast));
    EXPECT_EQ(f.topForm(), form) << "the form stays open";
    // Memory and store are checked apart, since an entry could be put into one without reaching
    // the other.
    EXPECT_TRUE(f.globals.pds.empty());
    EXPECT_TRUE(f.storedRegistry().empty());
    EXPECT_EQ(panel.countRequests("account"), 0u);
    EXPECT_EQ(valueOf(f.forms->xstreamAddMap, QStringLiteral("url")), QString::fromUtf8(c.url)) << "values kept";
}

INSTANTIATE_TEST_SUITE_P(
    Table, XtreamRefused,
    testing::Values(
        XtreamRefusedCase{"EmptyName", "", "http://127.0.0.1:1/", "viewer", "pw", "Provide a XStream"},
        XtreamRefusedCase{"EmptyUser", "Panel", "http://127.0.0.1:1/", "", "pw", "Provide a username"},
        XtreamRefusedCase{"EmptyPassword", "Panel", "http://127.0.0.1:1/", "viewer", "", "Provide a password"},
        XtreamRefusedCase{"EmptyAddress", "Panel", "", "viewer", "pw", "Provide a valid XStream URL"},
        XtreamRefusedCase{"SchemeOnly", "Panel", "http://", "viewer", "pw", "Provide a valid XStream URL"},
        XtreamRefusedCase{"SchemeAndSlash", "Panel", "https:///", "viewer", "pw", "Provide a valid XStream URL"},
        XtreamRefusedCase{"NoScheme", "Panel", "127.0.0.1:8080", "viewer", "pw", "Provide a valid XStream URL"},
        XtreamRefusedCase{"OtherScheme", "Panel", "file:///etc/", "viewer", "pw", "Provide a valid XStream URL"},
        XtreamRefusedCase{"SpaceInHost", "Panel", "http://pan el:80", "viewer", "pw", "Provide a valid XStream URL"},
        XtreamRefusedCase{"ReservedName", "_requestId", "http://127.0.0.1:1/", "viewer", "pw",
                          "The name \"_requestId\" is reserved. Please choose another name."}),
    korvid::test::CaseName());

TEST_F(XtreamFormTest, SchemeHostAndPortAreSavedWithASlashAndTheMainScreenReloads)
{
    AddXstream* form = fill(QStringLiteral("Panel"), base);
    // The form deletes itself some time after a save. The guarded pointer turns null then, where
    // the plain one would dangle.
    QPointer<AddXstream> alive(form);
    f.run(form->handleSave());
    ASSERT_FALSE(f.toasts.isEmpty());
    // The toast joins two parts: that the source was saved, and how the test made during the save
    // ended.
    EXPECT_EQ(f.toasts.last(), QStringLiteral("XStream provider \"Panel\" saved Provider verified. Loading data..."));
    const ProviderRegistry stored = f.storedRegistry();
    ASSERT_TRUE(stored.contains(QStringLiteral("Panel")));
    const ProviderDetails& details = stored.find(QStringLiteral("Panel"))->details;
    EXPECT_EQ(details.url, base + u'/');
    EXPECT_EQ(details.username, QString::fromLatin1(kUser));
    EXPECT_EQ(details.password, QString::fromLatin1(kPassword));
    // The fields that belong to other kinds of source must stay empty, so the record reads as an
    // Xtream one.
    EXPECT_TRUE(details.m3uUrl.isEmpty() && details.epgUrl.isEmpty() && details.hdhomerunId.isEmpty());
    // One save has to start each load once; a higher count would mean the main screen fetched the
    // same data again.
    EXPECT_EQ(f.categoryLoads, 1);
    EXPECT_EQ(f.guideLoads, 1);
    EXPECT_EQ(f.refreshes, 1);
    // Closing is not finished when handleSave() is, so the event loop runs until the form is
    // really gone.
    f.settle([&] { return !alive; });
    EXPECT_EQ(f.topForm(), nullptr) << "the form closed";
}

TEST_F(XtreamFormTest, TextsAreKeptAsTypedAndTheHlsTickAsTicked)
{
    // The spaces belong to the values, and the source is left disabled so that the save does not
    // try them on the panel, whose account has none.
    fill(QStringLiteral(" Panel "), base + u'/', QStringLiteral(" viewer"), QStringLiteral("s3cret-pw "), false);
    setTicked(f.forms->xstreamAddMap, QStringLiteral("isM3u8"), true);
    f.run(f.topForm()->handleSave());
    const ProviderRegistry stored = f.storedRegistry();
    // The key keeps its spaces as well, so a lookup under "Panel" would not find this source.
    ASSERT_TRUE(stored.contains(QStringLiteral(" Panel ")));
    const ProviderDetails& details = stored.find(QStringLiteral(" Panel "))->details;
    EXPECT_EQ(details.username, QStringLiteral(" viewer"));
    EXPECT_EQ(details.password, QStringLiteral("s3cret-pw "));
    EXPECT_TRUE(details.hls);
}

TEST_F(XtreamFormTest, TestReportsTheAccountWithoutChangingTheRegistry)
{
    AddXstream* form = fill(QStringLiteral("Panel"), base);
    f.run(form->handleTest());
    EXPECT_EQ(f.toasts.last(), QStringLiteral("Testing of provider worked!"));
    // The same open form is tested again with one value changed, which shows that a test reads the
    // current values and leaves the form usable.
    setValue(f.forms->xstreamAddMap, QStringLiteral("password"), QStringLiteral("wrong-pw"));
    f.run(form->handleTest());
    EXPECT_EQ(f.toasts.last(), QStringLiteral("Invalid username or password, authentication failed."));
    EXPECT_TRUE(f.globals.pds.empty());
    // One request for each test, the refused one included, so the second answer came from the
    // panel and not from the first result.
    EXPECT_EQ(panel.countRequests("account"), 2u);
}

// --- Registry rules ---

TEST_F(XtreamFormTest, SavingUnderItsOwnNameKeepsItsPlace)
{
    // B is edited because it stands in the middle: removing and adding it again would give A, C,
    // B, which an edit of the last source would hide.
    storeThree();
    // Opening with stored details edits that source. Only one tick changes afterwards, so the save
    // goes out under the name B that it already has.
    ProviderForm* form = f.open<AddXstream>(f.globals.pds.find(QStringLiteral("B"))->details);
    setTicked(f.forms->xstreamAddMap, QStringLiteral("epgEnabled"), false);
    f.run(form->handleSave());
    EXPECT_EQ(f.storedNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_FALSE(f.globals.pds.find(QStringLiteral("B"))->details.epgEnabled);
    // All toasts are searched, not just the last, because a clash with its own name could be
    // followed by the toast of a save.
    EXPECT_FALSE(f.toasts.join(u'\n').contains(QStringLiteral("already exists")));
}

TEST_F(XtreamFormTest, AnotherSourcesNameIsRefusedAndChangesNothing)
{
    storeThree();
    // A copy, not a reference, so it still holds the state from before the save.
    const ProviderRegistry before = f.globals.pds;
    ProviderForm* form = f.open<AddXstream>(f.globals.pds.find(QStringLiteral("B"))->details);
    setValue(f.forms->xstreamAddMap, QStringLiteral("name"), QStringLiteral("C"));
    // A second change besides the name: if the save wrote B's fields before refusing the name, the
    // comparison below would show it.
    setValue(f.forms->xstreamAddMap, QStringLiteral("username"), QStringLiteral("someone"));
    f.run(form->handleSave());
    EXPECT_EQ(f.toasts.last(), QStringLiteral("Provider name \"C\" already exists. Please choose a different name."));
    // Comparing the encoded text covers every stored field and the order at once, first in memory
    // and then in the store.
    EXPECT_EQ(encodeProviderRegistry(f.globals.pds), encodeProviderRegistry(before));
    EXPECT_EQ(encodeProviderRegistry(f.storedRegistry()), encodeProviderRegistry(before));
    EXPECT_EQ(f.topForm(), form);
    // The name is checked before the account, so a refused name costs no request.
    EXPECT_EQ(panel.countRequests("account"), 0u);
}

TEST_F(XtreamFormTest, ARenameLeavesOneEntryPlacedLast)
{
    storeThree();
    ProviderForm* form = f.open<AddXstream>(f.globals.pds.find(QStringLiteral("A"))->details);
    setValue(f.forms->xstreamAddMap, QStringLiteral("name"), QStringLiteral("D"));
    f.run(form->handleSave());
    // The old key goes and the new one is added at the end: A, B, C becomes B, C, D. A rename in
    // place would give D, B, C.
    EXPECT_EQ(f.storedNames(), (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
    const ProviderRegistry stored = f.storedRegistry();
    EXPECT_EQ(stored.keys(), (std::vector<QString>{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
}

TEST_F(XtreamFormTest, ADisabledSourceIsSavedWithoutATest)
{
    // Address and account would both pass, so the absence of a request below can only come from
    // the tick.
    AddXstream* form =
        fill(QStringLiteral("Panel"), base + u'/', QString::fromLatin1(kUser), QString::fromLatin1(kPassword), false);
    f.run(form->handleSave());
    EXPECT_EQ(f.toasts.last(), QStringLiteral("XStream provider \"Panel\" saved (disabled)."));
    EXPECT_EQ(panel.countRequests("account"), 0u);
    ASSERT_TRUE(f.storedRegistry().contains(QStringLiteral("Panel")));
    EXPECT_FALSE(f.storedRegistry().find(QStringLiteral("Panel"))->details.enabled);
}

TEST_F(XtreamFormTest, AFailedTestStillSaves)
{
    // Only the password is wrong: the panel answers, and the refusal is about the account, not the
    // connection.
    AddXstream* form = fill(QStringLiteral("Panel"), base + u'/', QString::fromLatin1(kUser), QStringLiteral("nope"));
    f.run(form->handleSave());
    // The panel's refusal is set into the sentence with its own full stop, which the sentence's
    // full stop then follows.
    EXPECT_EQ(f.toasts.last(), QStringLiteral("XStream provider \"Panel\" saved Test failed: Invalid username or "
                                              "password, authentication failed.. It may not work correctly."));
    EXPECT_TRUE(f.storedRegistry().contains(QStringLiteral("Panel")));
}

TEST_F(XtreamFormTest, WithoutTheMainScreenTheSaveSaysSoAndCloses)
{
    // Set before the save, since the handler looks for the main screen while it runs.
    f.mainScreenExists = false;
    AddXstream* form = fill(QStringLiteral("Panel"), base + u'/');
    QPointer<AddXstream> alive(form);
    f.run(form->handleSave());
    EXPECT_EQ(f.toasts.last(),
              QStringLiteral("Error: Could not get main page state to update UI after saving provider."));
    // Nothing is loaded, yet the source is stored: the write comes before the main screen is
    // looked for, so a missing screen does not lose what was typed.
    EXPECT_EQ(f.categoryLoads, 0);
    EXPECT_TRUE(f.storedRegistry().contains(QStringLiteral("Panel")));
    f.settle([&] { return !alive; });
    EXPECT_FALSE(alive);
}

// A store that cannot write its file (its folder is a plain file, which even root cannot write into).
TEST(XtreamFormWriteFailure, AFailedStoreWriteKeepsTheFormAndItsValues)
{
    // The path is made a plain file here and used as a folder below. That makes the write fail
    // whatever rights the test runs with, where a read-only folder would not stop root.
    const QString blocker = korvid::test::uniquePreferencesPath();
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    FormFixture f(blocker + QStringLiteral("/preferences.json"));
    AddXstream* form = f.open<AddXstream>();
    setValue(f.forms->xstreamAddMap, QStringLiteral("name"), QStringLiteral("Panel"));
    setValue(f.forms->xstreamAddMap, QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9/"));
    setValue(f.forms->xstreamAddMap, QStringLiteral("username"), QStringLiteral("viewer"));
    setValue(f.forms->xstreamAddMap, QStringLiteral("password"), QStringLiteral("pw"));
    // A disabled source is not tested, so nothing tries the address and the failing write is the
    // only thing that can go wrong.
    setTicked(f.forms->xstreamAddMap, QStringLiteral("enabled"), false);
    f.run(form->handleSave());
    ASSERT_FALSE(f.toasts.isEmpty());
    // Only the start is compared; what follows the name is left open.
    EXPECT_TRUE(f.toasts.last().startsWith(QStringLiteral("Could not save \"Panel\"")))
        << f.toasts.last().toStdString();
    EXPECT_EQ(f.topForm(), form) << "the form stays open";
    EXPECT_EQ(valueOf(f.forms->xstreamAddMap, QStringLiteral("name")), QStringLiteral("Panel"));
    EXPECT_TRUE(f.globals.pds.empty()) << "the registry is back as it was";
    // The main screen must not refresh for a source that was not stored.
    EXPECT_EQ(f.refreshes, 0);
}

// --- Masking ---

TEST_F(XtreamFormTest, NoCredentialReachesTheLogOrAToastWhenThePanelErrorCarriesTheAddress)
{
    peers::PeerFaults faults;
    faults.status = 502;
    // The body repeats both credentials inside a request address, so any code that passes the
    // panel's error text on unmasked would show them.
    faults.body = "Bad gateway for /player_api.php?username=viewer&password=s3cret-pw";
    panel.setFaults("account", faults);
    // Capturing starts before the form opens and ends after both handlers, so lines logged while
    // filling, testing and saving are all searched.
    korvid::test::StdoutCapture capture;
    AddXstream* form = fill(QStringLiteral("Panel"), base);
    f.run(form->handleTest());
    f.run(form->handleSave());
    const QString out = capture.take();
    const QString shown = f.toasts.join(u'\n');
    // Proves that the failure was reported at all; without it, the searches below would also pass
    // on an empty text.
    EXPECT_TRUE(shown.contains(QStringLiteral("Test failed"))) << shown.toStdString();
    for (const QString& text : {out, shown}) {
        EXPECT_FALSE(text.contains(QString::fromLatin1(kUser))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromLatin1(kPassword))) << text.toStdString();
    }
}

}  // namespace
}  // namespace korvid::onboarding::test
