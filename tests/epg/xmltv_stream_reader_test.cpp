// Reading whole XMLTV documents, well-formed or as found in the wild.
#include "app/epg/xmltv_stream_reader.h"
#include "tests/epg/epg_test_times.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvid {
namespace {

using test::kGuideNowMs;
// 2024-01-01 11:00:00 UTC in seconds, whereas kGuideNowMs is in milliseconds.
constexpr qint64 k1100 = 1'704'106'800;

// All that one reading produced. Channels and programmes are kept as lists of pairs, not maps, so
// that repeats and the order of arrival stay visible to the tests.
struct Read {
    std::vector<std::pair<QString, EpgChan>> channels;
    std::vector<std::pair<QString, EpgProg>> programmes;
    XmltvStreamReader::Outcome outcome = XmltvStreamReader::Outcome::Read;
    bool truncated = false;
    qint64 faults = 0;
};

// Writes into a Read owned by the caller, which must outlive the sink. Nothing is filtered or
// merged here, so what the tests see is exactly what the reader reported.
class RecordingSink : public XmltvSink {
public:
    explicit RecordingSink(Read& read) : _read(read) {}
    void onChannel(const QString& id, EpgChan channel) override { _read.channels.emplace_back(id, channel); }
    void onProgramme(const QString& id, EpgProg programme) override { _read.programmes.emplace_back(id, programme); }

private:
    Read& _read;
};

// Feeds the document in pieces of `step` bytes.
Read readGuide(const std::string& xml, size_t step = 4096)
{
    Read read;
    RecordingSink sink(read);
    // The windows are tied to the fixed test time and not to the machine's clock, so the same
    // programmes fall inside them on every run.
    XmltvStreamReader reader(sink, EpgTimeWindows::at(kGuideNowMs, 0, 2, 4));
    // The step must be above zero or the loop would not advance. substr shortens the last piece to
    // what is left.
    for (size_t at = 0; at < xml.size(); at += step)
        if (!reader.feed(std::string_view(xml).substr(at, step)))
            break;
    reader.finish();
    // Asked for after finish, because whether the document was cut short is known once no more
    // input can come.
    read.outcome = reader.outcome();
    read.truncated = reader.truncated();
    read.faults = reader.faultsRecovered();
    return read;
}

// An empty start or stop leaves the attribute out altogether, which is a different case from one
// with an unreadable value such as "null". The inner text goes in raw, so tests can put broken
// markup or single Latin-1 bytes there.
std::string programmeElement(const std::string& channel, const std::string& start, const std::string& stop,
                             const std::string& inner)
{
    std::string attributes = " channel=\"" + channel + "\"";
    if (!start.empty())
        attributes += " start=\"" + start + "\"";
    if (!stop.empty())
        attributes += " stop=\"" + stop + "\"";
    return "<programme" + attributes + ">" + inner + "</programme>\n";
}

// Supplies the prolog and root of a sound document, so that a fault in a test lies in the body it
// passed. Tests about encodings or document types write their own prolog instead.
std::string guide(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\n" + body + "</tv>\n";
}

// The parts of a programme that the table checks, together with the channel id it was reported
// under.
struct Expected {
    QString channel;
    QString title;
    // A {} in the table is a null QString, which compares equal to an empty one, so a programme
    // without a desc matches either way.
    QString description;
    qint64 start;
    // Always a real time, even where the document gives none. With stop "null" at 11:00 and the
    // channel's next programme at 13:00, the end is 13:00; with no next programme, 11:00 gets an
    // end of 12:00. A stop equal to its start also counts as missing: 13:00 to 13:00 becomes 13:00
    // to 14:00.
    qint64 end;
};

struct GuideCase {
    std::string name;
    std::string xml;
    std::vector<Expected> programmes;
};

class EpgReadGuide : public testing::TestWithParam<GuideCase> {};

TEST_P(EpgReadGuide, KeepsEveryReadableProgramme)
{
    const auto& c = GetParam();
    // One byte at a time splits every tag and character, seven bytes cut at shifting places, and
    // 4096 hands over these short documents in one piece. All three must give the same programmes.
    for (size_t step : {size_t{1}, size_t{7}, size_t{4096}}) {
        const Read read = readGuide(c.xml, step);
        EXPECT_EQ(read.outcome, XmltvStreamReader::Outcome::Read);
        // Ends the test on a wrong count, because the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(read.programmes.size(), c.programmes.size()) << "step " << step;
        for (size_t i = 0; i < c.programmes.size(); ++i) {
            // Order is part of the expectation. A programme waiting for its end is reported late:
            // in NullStopEndsAtNextProgramme, channel b's "Other" comes before channel a's "One",
            // although "One" stands first in the document.
            const auto& [channel, got] = read.programmes[i];
            const Expected& want = c.programmes[i];
            EXPECT_EQ(channel, want.channel) << i;
            EXPECT_EQ(got.title, want.title) << i;
            EXPECT_EQ(got.description, want.description) << i;
            EXPECT_EQ(got.start, want.start) << i;
            EXPECT_EQ(got.end, want.end) << i;
        }
    }
}

// The same three hours as k1100, k1200 and k1300, in the form XMLTV writes them; a change to one
// set needs the same change in the other.
const std::string k11 = "20240101110000 +0000";
const std::string k12 = "20240101120000 +0000";
const std::string k13 = "20240101130000 +0000";
constexpr qint64 k1200 = k1100 + 3600;
constexpr qint64 k1300 = k1100 + 7200;

// Damage is confined to the element that has it. A programme with the channel attribute twice is
// lost, while those before and after it arrive. A missing start drops the programme, since nothing
// else gives its place, but start_timestamp and stop_timestamp stand in for an unreadable start
// and an absent stop: 1704106800 and 1704110400 are 11:00 and 12:00. A channel id of one space
// counts as none. Repeats are passed on twice, so removing them is left to a later step.
// Programmes from November 2023 and April 2024 lie outside the windows and do not appear.
INSTANTIATE_TEST_SUITE_P(
    Epg, EpgReadGuide,
    testing::Values(
        GuideCase{"WellFormed",
                  guide(programmeElement("a", k11, k12, "<title lang=\"en\">News</title><desc>Daily</desc>")),
                  {{QStringLiteral("a"), QStringLiteral("News"), QStringLiteral("Daily"), k1100, k1200}}},
        GuideCase{"BareAmpersandInTitle",
                  guide(programmeElement("a", k11, k12, "<title>Tom & Jerry</title>")),
                  {{QStringLiteral("a"), QStringLiteral("Tom & Jerry"), {}, k1100, k1200}}},
        GuideCase{"HtmlEntities",
                  guide(programmeElement("a", k11, k12, "<title>Caf&eacute;&nbsp;Live</title>")),
                  {{QStringLiteral("a"), QStringLiteral("Caf\u00e9\u00a0Live"), {}, k1100, k1200}}},
        GuideCase{"StrayUnclosedTagInTitle",
                  guide(programmeElement("a", k11, k12, "<title>Big <b>Show</title><desc>D</desc>") +
                        programmeElement("a", k12, k13, "<title>Next</title>")),
                  {{QStringLiteral("a"), QStringLiteral("Big Show"), QStringLiteral("D"), k1100, k1200},
                   {QStringLiteral("a"), QStringLiteral("Next"), {}, k1200, k1300}}},
        GuideCase{"UnclosedProgramme",
                  guide("<programme channel=\"a\" start=\"" + k11 + "\" stop=\"" + k12 + "\"><title>One</title>\n" +
                        programmeElement("a", k12, k13, "<title>Two</title>")),
                  {{QStringLiteral("a"), QStringLiteral("One"), {}, k1100, k1200},
                   {QStringLiteral("a"), QStringLiteral("Two"), {}, k1200, k1300}}},
        GuideCase{"NullStopEndsAtNextProgramme",
                  guide(programmeElement("a", k11, "null", "<title>One</title>") +
                        programmeElement("b", k11, k12, "<title>Other</title>") +
                        programmeElement("a", k13, k13 + "", "<title>Two</title>")),
                  {{QStringLiteral("b"), QStringLiteral("Other"), {}, k1100, k1200},
                   {QStringLiteral("a"), QStringLiteral("One"), {}, k1100, k1300},
                   {QStringLiteral("a"), QStringLiteral("Two"), {}, k1300, k1300 + 3600}}},
        GuideCase{"MissingStopOfLastProgrammeLastsAnHour",
                  guide(programmeElement("a", k11, "", "<title>Last</title>")),
                  {{QStringLiteral("a"), QStringLiteral("Last"), {}, k1100, k1200}}},
        GuideCase{"MissingStartIsDropped",
                  guide(programmeElement("a", "", k12, "<title>No start</title>") +
                        programmeElement("a", k12, k13, "<title>Kept</title>")),
                  {{QStringLiteral("a"), QStringLiteral("Kept"), {}, k1200, k1300}}},
        GuideCase{"CDataDescription",
                  guide(programmeElement("a", k11, k12, "<title>T</title><desc><![CDATA[Fish & <chips>]]></desc>")),
                  {{QStringLiteral("a"), QStringLiteral("T"), QStringLiteral("Fish & <chips>"), k1100, k1200}}},
        GuideCase{"Latin1Declared",
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><tv>" +
                      programmeElement("a", k11, k12, "<title>Caf\xE9</title>") + "</tv>",
                  {{QStringLiteral("a"), QStringLiteral("Caf\u00e9"), {}, k1100, k1200}}},
        GuideCase{"Latin1Undeclared",
                  "<tv>" +
                      programmeElement("a", k11, k12,
                                       "<title>Gr\xFC\xDF"
                                       "e</title>") +
                      "</tv>",
                  {{QStringLiteral("a"), QStringLiteral("Gr\u00fc\u00dfe"), {}, k1100, k1200}}},
        GuideCase{
            "LastTitleAndDescWin",
            guide(programmeElement("a", k11, k12, "<title>A</title><title>B</title><desc>1</desc><desc>2</desc>")),
            {{QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("2"), k1100, k1200}}},
        GuideCase{"SameProgrammeTwiceOccursTwice",
                  guide(programmeElement("a", k11, k12, "<title>A</title>") +
                        programmeElement("a", k11, k12, "<title>A</title>")),
                  {{QStringLiteral("a"), QStringLiteral("A"), {}, k1100, k1200},
                   {QStringLiteral("a"), QStringLiteral("A"), {}, k1100, k1200}}},
        GuideCase{"TimestampAttributes",
                  guide("<programme channel=\"a\" start=\"x\" start_timestamp=\"1704106800\" "
                        "stop_timestamp=\"1704110400\"><title>T</title></programme>"),
                  {{QStringLiteral("a"), QStringLiteral("T"), {}, k1100, k1200}}},
        GuideCase{"QuickSkippedProgrammesAreNotRead",
                  guide(programmeElement("a", "20231101000000 +0000", "20231101010000 +0000", "<title>Old</title>") +
                        programmeElement("a", "20240401000000 +0000", "20240401010000 +0000", "<title>Far</title>") +
                        programmeElement("a", k11, k12, "<title>Now</title>")),
                  {{QStringLiteral("a"), QStringLiteral("Now"), {}, k1100, k1200}}},
        GuideCase{"ProgrammeWithoutChannelIgnored",
                  guide(programmeElement(" ", k11, k12, "<title>X</title>") +
                        programmeElement("a", k11, k12, "<title>Y</title>")),
                  {{QStringLiteral("a"), QStringLiteral("Y"), {}, k1100, k1200}}},
        GuideCase{
            "BrokenElementCostsOnlyItself",
            guide(programmeElement("a", k11, k12, "<title>One</title>") +
                  "<programme channel=\"a\" channel=\"dup\" start=\"" + k12 + "\"><title>Bad</title></programme>\n" +
                  programmeElement("a", k12, k13, "<title>Three</title>")),
            {{QStringLiteral("a"), QStringLiteral("One"), {}, k1100, k1200},
             {QStringLiteral("a"), QStringLiteral("Three"), {}, k1200, k1300}}}),
    test::CaseName());

// Ids and names are trimmed, so " one " is reported as "one". Of two display names the last wins,
// as with titles. An empty id and an absent one are treated alike: the channel is left out.
TEST(EpgReadGuideChannels, NamesIconsAndIds)
{
    const Read read =
        readGuide(guide("<channel id=\" one \"><display-name>First</display-name><display-name> Second </display-name>"
                        "<icon src=\"http://i/1.png\"/></channel>\n"
                        "<channel id=\"two\"><icon src=\"http://i/2.png\"></icon></channel>\n"
                        "<channel id=\"\"><display-name>No id</display-name></channel>\n"
                        "<channel><display-name>Missing id</display-name></channel>\n"));
    ASSERT_EQ(read.channels.size(), 2u);
    EXPECT_EQ(read.channels[0].first, QStringLiteral("one"));
    EXPECT_EQ(read.channels[0].second, (EpgChan{QStringLiteral("Second"), QStringLiteral("http://i/1.png")}));
    EXPECT_EQ(read.channels[1].first, QStringLiteral("two"));
    // A channel without a display name is still reported, with an empty name and its icon. The
    // icon is read alike from <icon/> and from <icon></icon>.
    EXPECT_EQ(read.channels[1].second, (EpgChan{QString(), QStringLiteral("http://i/2.png")}));
}

TEST(EpgReadGuideFaults, TruncatedGuideKeepsWhatWasRead)
{
    const std::string whole = guide("<channel id=\"a\"><display-name>A</display-name></channel>\n" +
                                    programmeElement("a", k11, k12, "<title>One</title>") +
                                    programmeElement("a", k12, k13, "<title>Two</title>"));
    // Cuts one character into the second title, so the document ends in "<title>T" and neither
    // that title nor its programme is ever closed.
    const std::string cut = whole.substr(0, whole.find("Two") + 1);
    const Read read = readGuide(cut);
    // Being cut short is no outcome of its own: the guide still counts as read, and truncated
    // tells the rest.
    EXPECT_EQ(read.outcome, XmltvStreamReader::Outcome::Read);
    EXPECT_TRUE(read.truncated);
    ASSERT_EQ(read.channels.size(), 1u);
    // The half-read programme is not reported, as its end tag never came; a shortened "T" would
    // otherwise pass for a real title.
    ASSERT_EQ(read.programmes.size(), 1u);
    EXPECT_EQ(read.programmes[0].second.title, QStringLiteral("One"));
}

// An input and the verdict on it as a whole, for documents that yield no programmes.
struct OutcomeCase {
    std::string name;
    std::string input;
    XmltvStreamReader::Outcome outcome;
};

class EpgReadGuideOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(EpgReadGuideOutcome, TellsWhatTheInputWas)
{
    const Read read = readGuide(GetParam().input);
    EXPECT_EQ(read.outcome, GetParam().outcome);
    // Even a rejected input must not have let a programme through to the sink before the verdict
    // was reached.
    EXPECT_TRUE(read.programmes.empty());
}

// White space alone counts as Empty, like no input at all. An HTML page is markup with a document
// type, yet NotXmltv, while a tv root with nothing inside is a valid guide and gives Read. The
// binary sample starts with a zero byte, so its length of 7 is passed explicitly; built from the
// bare literal, the string would be empty.
INSTANTIATE_TEST_SUITE_P(Epg, EpgReadGuideOutcome,
                         testing::Values(OutcomeCase{"Empty", "", XmltvStreamReader::Outcome::Empty},
                                         OutcomeCase{"WhiteSpace", " \n\t ", XmltvStreamReader::Outcome::Empty},
                                         OutcomeCase{"HtmlPage", "<!DOCTYPE html><html><body>Not found</body></html>",
                                                     XmltvStreamReader::Outcome::NotXmltv},
                                         OutcomeCase{"Json", "{\"error\": \"no guide\"}",
                                                     XmltvStreamReader::Outcome::NotXmltv},
                                         OutcomeCase{"Binary", std::string("\x00\x01\x02PK\x03\x04", 7),
                                                     XmltvStreamReader::Outcome::NotXmltv},
                                         OutcomeCase{"EmptyGuide", "<tv></tv>", XmltvStreamReader::Outcome::Read}),
                         test::CaseName());

// No entity declared in a document type reaches the reader: nothing is loaded and nothing expands.
TEST(EpgReadGuideFaults, EntityDeclarationsLoadAndExpandNothing)
{
    // One entity names a local file. The others nest: a is 10 characters, b is ten times a, and c
    // is ten times b, so expanding &c; would give 1000 characters.
    const std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE tv [\n"
        "  <!ENTITY ext SYSTEM \"file:///etc/hostname\">\n"
        "  <!ENTITY a \"aaaaaaaaaa\"> <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
        "  <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
        "]>\n<tv>" +
        programmeElement("a", k11, k12, "<title>&ext;</title><desc>&c;</desc>") + "</tv>";
    const Read read = readGuide(xml);
    ASSERT_EQ(read.programmes.size(), 1u);
    // With the document type dropped, ext and c are unknown names, and an unknown entity is kept
    // as plain text, ampersand included. File content or a run of a's here would mean that a
    // declaration had taken effect.
    EXPECT_EQ(read.programmes[0].second.title, QStringLiteral("&ext;"));
    EXPECT_EQ(read.programmes[0].second.description, QStringLiteral("&c;"));
}

}  // namespace
}  // namespace korvid
