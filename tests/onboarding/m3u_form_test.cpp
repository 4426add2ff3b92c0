// The M3U form against the stand-in playlist host: validation, the test's answers, the record it writes and the
// masked address rows.
#include "tests/onboarding/form_fixture.h"

#include "app/onboarding/form_text_row.h"
#include "tests/foundation/stdout_capture.h"
#include "tests/peers/playlist_host.h"
#include "tests/support/case_names.h"

namespace korvid::onboarding::test {
namespace {

class M3uFormTest : public testing::Test {
protected:
    M3uFormTest() : base(QString::fromStdString(host.start())) {}

    AddM3U* fill(const QString& name, const QString& url, const QString& guide = QStringLiteral("http://"),
                 bool enabled = true)
    {
        AddM3U* form = f.open<AddM3U>();
        setValue(f.forms->m3uAddMap, QStringLiteral("name"), name);
        setValue(f.forms->m3uAddMap, QStringLiteral("m3uUrl"), url);
        setValue(f.forms->m3uAddMap, QStringLiteral("xmltvUrl"), guide);
        setTicked(f.forms->m3uAddMap, QStringLiteral("enabled"), enabled);
        return form;
    }

    // The order of these members matters: base is initialised from host.start(), so host must come
    // before it. f comes last and is therefore destroyed first, while the host its forms talk to
    // still exists.
    peers::PlaylistHost host;
    QString base;
    FormFixture f;
};

struct M3uRefusedCase {
    const char* name;
    const char* sourceName;
    const char* url;
    const char* guide;
    const char* toast;
};

class M3uRefused : public M3uFormTest, public testing::WithParamInterface<M3uRefusedCase> {};

// Validation runs before any network traffic. The host's empty request list shows that a refused
// entry is not even tested.
TEST_P(M3uRefused, LongToastFormStaysNothingStored)
{
    const M3uRefusedCase& c = GetParam();
    AddM3U* form = fill(QString::fromUtf8(c.sourceName), QString::fromUtf8(c.url), QString::fromUtf8(c.guide));
    f.run(form->handleSave());
    ASSERT_FALSE(f.toasts.isEmpty());
    EXPECT_EQ(f.toasts.last(), QString::fromUtf8(c.toast));
    EXPECT_EQ(f.topForm(), form);
    EXPECT_TRUE(f.globals.pds.empty());
    EXPECT_TRUE(f.storedRegistry().empty());
    EXPECT_TRUE(host.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, M3uRefused,
    testing::Values(M3uRefusedCase{"NameOfSpaces", "   ", "http://127.0.0.1:1/a.m3u", "",
                                   "You must name the m3u playlist!"},
                    M3uRefusedCase{"EmptyPlaylist", "List", "", "", "You must provide a valid URL."},
                    M3uRefusedCase{"SchemeOnlyPlaylist", "List", "http://", "", "You must provide a valid URL."},
                    M3uRefusedCase{"PlaylistWithoutPath", "List", "http://127.0.0.1:1", "", "Provide a valid M3U URL"},
                    M3uRefusedCase{"BadGuide", "List", "http://127.0.0.1:1/a.m3u", "guide.xml",
                                   "XMLTV Url has been provided but is invalid!"},
                    M3uRefusedCase{"ReservedName", "_categoriesOnly", "http://127.0.0.1:1/a.m3u", "",
                                   "The name \"_categoriesOnly\" is reserved. Please choose another name."}),
    korvid::test::CaseName());

struct TestCase {
    const char* name;
    const char* body;
    const char* contentType;
    const char* toast;  // "%1" is the source's name
    bool prefixOnly = false;
};

class M3uTestButton : public M3uFormTest, public testing::WithParamInterface<TestCase> {};

TEST_P(M3uTestButton, ReportsThePlaylistWithoutChangingTheRegistry)
{
    const TestCase& c = GetParam();
    // Each case has a path of its own, for example /lists/Works.m3u.
    const std::string path = std::string("/lists/") + c.name + ".m3u";
    host.setDocument(path, c.body, c.contentType);
    AddM3U* form = fill(QStringLiteral("List"), base + QString::fromStdString(path));
    f.run(form->handleTest());
    ASSERT_FALSE(f.toasts.isEmpty());
    // replace() leaves a text without "%1" as it is, whereas QString::arg() would print a warning
    // for the cases that do not name the source.
    const QString expected = QString::fromUtf8(c.toast).replace(QStringLiteral("%1"), QStringLiteral("List"));
    if (c.prefixOnly) {
        EXPECT_TRUE(f.toasts.last().startsWith(expected)) << f.toasts.last().toStdString();
    } else {
        EXPECT_EQ(f.toasts.last(), expected);
    }
    // The button only reports: even a test that worked must not add the source.
    EXPECT_TRUE(f.globals.pds.empty());
}

// HeaderOnly's length of 8 is the seven characters of "#EXTM3U" and the line feed. Such a playlist
// has data but no entries, so it gets another message than the empty body.
INSTANTIATE_TEST_SUITE_P(Table, M3uTestButton,
                         testing::Values(TestCase{"Works", "#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:1/one.ts\n",
                                                  "text/plain", "Test on %1 worked!"},
                                         TestCase{"EmptyBody", "", "text/plain", "URL did not return data"},
                                         TestCase{"HeaderOnly", "#EXTM3U\n", "text/plain",
                                                  "M3U did not parse, data length: 8"}),
                         korvid::test::CaseName());

// The body is not empty, so the check for missing data passes and the reader's own message about
// the first line must reach the user.
TEST_F(M3uFormTest, AnHtmlPageGivesTheReadersErrorText)
{
    host.setDocument("/page.m3u", "<!DOCTYPE html><html><body>Sign in</body></html>", "text/html");
    AddM3U* form = fill(QStringLiteral("List"), base + QStringLiteral("/page.m3u"));
    f.run(form->handleTest());
    ASSERT_FALSE(f.toasts.isEmpty());
    EXPECT_EQ(f.toasts.last(), QStringLiteral("Invalid M3U playlist: the first line is not an #EXTM3U header"));
    EXPECT_TRUE(f.globals.pds.empty());
}

TEST_F(M3uFormTest, SavesTheRecordWithAGuideOfHttpAsNone)
{
    host.setDocument("/ok.m3u", "#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:1/one.ts\n");
    AddM3U* form = fill(QStringLiteral("  List  "), QStringLiteral("  ") + base + QStringLiteral("/ok.m3u "));
    f.run(form->handleSave());
    EXPECT_EQ(f.toasts.last(), QStringLiteral("M3U provider \"List\" saved URL verified. Loading data..."));
    const ProviderRegistry stored = f.storedRegistry();
    ASSERT_TRUE(stored.contains(QStringLiteral("List")));
    const ProviderDetails& details = stored.find(QStringLiteral("List"))->details;
    EXPECT_EQ(details.m3uUrl, base + QStringLiteral("/ok.m3u"));
    // The bare scheme is stored as an empty guide address, and so the save loads the categories
    // once and no guide.
    EXPECT_EQ(details.epgUrl, QString());
    EXPECT_TRUE(details.url.isEmpty() && details.username.isEmpty() && details.password.isEmpty());
    EXPECT_FALSE(details.hls || details.vodEnabled);
    EXPECT_EQ(f.categoryLoads, 1);
    EXPECT_EQ(f.guideLoads, 0);
}

// No document is set up for this address and no request may arrive: a source that is switched off
// is stored without asking its host.
TEST_F(M3uFormTest, ADisabledPlaylistIsSavedWithoutATest)
{
    AddM3U* form = fill(QStringLiteral("List"), base + QStringLiteral("/never.m3u"), QString(), false);
    f.run(form->handleSave());
    EXPECT_EQ(f.toasts.last(), QStringLiteral("M3U provider \"List\" saved (disabled)."));
    EXPECT_TRUE(host.requests().empty());
}

// The test's result is advice and no condition for saving. Its message, the same as in the
// EmptyBody case, is placed inside the save's toast and the record is still written.
TEST_F(M3uFormTest, AFailedTestStillSaves)
{
    host.setDocument("/empty.m3u", "");
    AddM3U* form = fill(QStringLiteral("List"), base + QStringLiteral("/empty.m3u"));
    f.run(form->handleSave());
    EXPECT_EQ(f.toasts.last(), QStringLiteral("M3U provider \"List\" saved Test M3U failed: URL did not return data. "
                                              "It may not work correctly."));
    EXPECT_TRUE(f.storedRegistry().contains(QStringLiteral("List")));
}

TEST_F(M3uFormTest, APasswordInTheAddressIsMaskedInItsRowAndStoredWhole)
{
    const QString url = base + QStringLiteral("/get.php?username=viewer&password=secret");
    host.setDocument("/get.php", "#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:1/one.ts\n");
    // Capturing begins before the form opens, so that anything printed while the address is loaded
    // into its row is searched too.
    korvid::test::StdoutCapture capture;
    AddM3U* form = f.open<AddM3U>(m3uRecord(QStringLiteral("List"), url));
    auto* row = qobject_cast<FormTextRow*>(form->row(QStringLiteral("m3uUrl")));
    ASSERT_NE(row, nullptr);
    // Only the password's value is replaced; the host, the path and the user name stay readable.
    EXPECT_EQ(row->shownValue(), base + QStringLiteral("/get.php?username=viewer&password=****"));
    f.run(form->handleSave());
    // The row shows a masked text, so saving must take the address from the form's map. Reading it
    // back from the row would store "****" and lose the password.
    EXPECT_EQ(f.storedRegistry().find(QStringLiteral("List"))->details.m3uUrl, url);
    const QString out = capture.take();
    EXPECT_FALSE(out.contains(QStringLiteral("secret"))) << out.toStdString();
    EXPECT_FALSE(f.toasts.join(u'\n').contains(QStringLiteral("secret")));
}

// Add and edit forms share m3uAddMap, so what an edit left there would show up in the next add
// form unless opening one resets it.
TEST_F(M3uFormTest, AnAddFormAfterAnEditShowsEmptyFields)
{
    ProviderDetails record = m3uRecord(QStringLiteral("List"), base + QStringLiteral("/a.m3u"));
    record.epgUrl = base + QStringLiteral("/g.xml");
    // An add form starts enabled, so the edited record is switched off: otherwise the last tick
    // check could not tell a reset from a leftover.
    record.enabled = false;
    f.open<AddM3U>(record);
    f.kit().navigator().pop();
    AddM3U* form = f.open<AddM3U>();
    for (const char* key : {"name", "m3uUrl", "xmltvUrl"}) {
        auto* row = qobject_cast<FormTextRow*>(form->row(QString::fromLatin1(key)));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->shownValue(), QString()) << key;
    }
    EXPECT_TRUE(isTicked(f.forms->m3uAddMap, QStringLiteral("enabled")));
    EXPECT_EQ(form->row(QStringLiteral("delete")), nullptr) << "no Delete while adding";
}

}  // namespace
}  // namespace korvid::onboarding::test
