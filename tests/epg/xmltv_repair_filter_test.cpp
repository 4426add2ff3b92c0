// The byte filter that makes guides found in the wild readable by a strict XML reader.
#include "app/epg/xmltv_repair_filter.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>

namespace korvid {
namespace {

// One document and what the filter must make of it. Both parameterised tests below run over the
// same rows, so each row is checked whole, cut in two and byte by byte.
struct RepairCase {
    std::string name;
    std::string input;
    // Always UTF-8 bytes. \xE9 becomes \xC3\xA9 both when ISO-8859-1 is declared and when the byte
    // is simply not valid UTF-8, while a valid \xC3\xA9 in the same text stays as it is. Under the
    // ISO-8859-1 declaration \x80 comes out as the euro sign, as in Windows-1252.
    std::string expected;
    // Tells mended faults from ordinary rewriting. Dropping the declaration, comments or a byte
    // order mark, decoding &#233;, escaping > in text and transcoding a declared encoding leave
    // the count at zero. Escaping a bare &, dropping a control character or closing a forgotten
    // tag raises it.
    bool repaired;
};

class EpgRepairFilter : public testing::TestWithParam<RepairCase> {};

TEST_P(EpgRepairFilter, GivesWellFormedOutput)
{
    const auto& c = GetParam();
    XmltvRepairFilter filter;
    std::string out;
    filter.feed(c.input, out);
    // Input can end where the filter has yet to decide: in "<tv>AT&T" the &T might still grow into
    // an entity. Once finish says that nothing follows, it comes out as &amp;T.
    filter.finish(out);
    EXPECT_EQ(out, c.expected);
    // Checks whether there were repairs, not how many, so a row need not state a number.
    EXPECT_EQ(filter.repairs() > 0, c.repaired);
}

// A document cut into pieces at any byte reads exactly like the whole.
TEST_P(EpgRepairFilter, GivesTheSameOutputForEverySplit)
{
    const auto& c = GetParam();
    // The bound is inclusive, so the first and last rounds pass an empty piece before or after the
    // whole document. The cuts between them fall inside tag names, entities, quoted values and
    // multi-byte characters.
    for (size_t cut = 0; cut <= c.input.size(); ++cut) {
        XmltvRepairFilter filter;
        std::string out;
        filter.feed(std::string_view(c.input).substr(0, cut), out);
        filter.feed(std::string_view(c.input).substr(cut), out);
        filter.finish(out);
        // Stops at the first bad cut, since one fault in the filter would often fail at many
        // neighbouring cuts.
        ASSERT_EQ(out, c.expected) << "cut at " << cut;
    }
    // The harshest split: whatever the filter knows about the document must survive from one byte
    // to the next.
    XmltvRepairFilter bytewise;
    std::string out;
    // The view points at the loop's own variable, which changes with the next byte, so the filter
    // must be done with the piece or have copied it when feed returns.
    for (char ch : c.input)
        bytewise.feed(std::string_view(&ch, 1), out);
    bytewise.finish(out);
    EXPECT_EQ(out, c.expected);
}

// Tags are balanced by the element they belong to. In "<title>Foo <b>bar</title>" the end tag
// closes b first, and a new programme closes one left open along with its contents. An end tag
// that matches no open element, such as </titles> inside title, is dropped. Elements still open at
// the end stay open, so a cut document can be told from a complete one. Without its closing quote,
// a="x> becomes a="x>" and the tag ends there. A start name of 250 characters turns into text,
// while an end name of 230 is dropped.
INSTANTIATE_TEST_SUITE_P(
    Epg, EpgRepairFilter,
    testing::Values(
        RepairCase{"WellFormedPassesUnchanged", "<tv><title a=\"1\">A &amp; B &#233;</title><x/></tv>",
                   "<tv><title a=\"1\">A &amp; B \xC3\xA9</title><x/></tv>", false},
        RepairCase{"DeclarationAndCommentsDropped", "<?xml version=\"1.0\"?>\n<!-- hi --><tv><!-- c --></tv>",
                   "<tv></tv>", false},
        RepairCase{"BareAmpersandEscaped", "<tv>Tom & Jerry</tv>", "<tv>Tom &amp; Jerry</tv>", true},
        RepairCase{"AmpersandInAttributeEscaped", "<tv><i src=\"a?b=1&c=2\"/></tv>",
                   "<tv><i src=\"a?b=1&amp;c=2\"/></tv>", true},
        RepairCase{"UnknownEntityKeptAsText", "<tv>Q&A; R&D</tv>", "<tv>Q&amp;A; R&amp;D</tv>", true},
        RepairCase{"HtmlEntitiesMapped", "<tv>a&nbsp;b&eacute;&euro;</tv>",
                   "<tv>a\xC2\xA0"
                   "b\xC3\xA9\xE2\x82\xAC</tv>",
                   true},
        RepairCase{"ForbiddenCharacterReferenceDropped", "<tv>a&#1;b&#x0;c</tv>", "<tv>abc</tv>", true},
        RepairCase{"StrayLessThanEscaped", "<tv>1 < 2</tv>", "<tv>1 &lt; 2</tv>", true},
        RepairCase{"GreaterThanInTextEscaped", "<tv>a ]]> b</tv>", "<tv>a ]]&gt; b</tv>", false},
        RepairCase{"StrayTagClosedByParent", "<tv><title>Foo <b>bar</title></tv>",
                   "<tv><title>Foo <b>bar</b></title></tv>", true},
        RepairCase{"PlainTagsPassAsTheyAre",
                   "<tv><channel id='a>b'><display-name lang=\"en\">A</display-name><icon src=\"x\"/></channel>"
                   "<programme start=\"1\" channel=\"a\">\n <title>T</title><br/></programme></tv>",
                   "<tv><channel id='a>b'><display-name lang=\"en\">A</display-name><icon src=\"x\"/></channel>"
                   "<programme start=\"1\" channel=\"a\">\n <title>T</title><br/></programme></tv>",
                   false},
        RepairCase{"EndTagOfALongerNameIsNotTheOpenOnes", "<tv><programme><title>X</titles></title></programme></tv>",
                   "<tv><programme><title>X</title></programme></tv>", true},
        RepairCase{"UnmatchedEndTagDropped", "<tv><title>Foo</i></title></tv>", "<tv><title>Foo</title></tv>", true},
        RepairCase{"ProgrammeClosesUnclosedProgramme",
                   "<tv><programme a=\"1\"><title>X</title><programme a=\"2\"></programme></tv>",
                   "<tv><programme a=\"1\"><title>X</title></programme><programme a=\"2\"></programme></tv>", true},
        RepairCase{"UnquotedAttributeQuoted", "<tv><icon src=http://h/i.png /></tv>",
                   "<tv><icon src=\"http://h/i.png\" /></tv>", true},
        RepairCase{"MissingClosingQuoteEndsTag", "<tv><p a=\"x><t>y</t></p></tv>", "<tv><p a=\"x>\"><t>y</t></p></tv>",
                   true},
        RepairCase{"DoctypeWithEntitiesDropped",
                   "<!DOCTYPE tv SYSTEM \"x.dtd\" [<!ENTITY e SYSTEM \"file:///etc/passwd\"> ]><tv>&e;</tv>",
                   "<tv>&amp;e;</tv>", true},
        RepairCase{"CDataKept", "<tv><d><![CDATA[a <b> & c]]></d></tv>", "<tv><d><![CDATA[a <b> & c]]></d></tv>",
                   false},
        RepairCase{"ControlCharactersDropped",
                   std::string("<tv>a\x01"
                               "b\x0B"
                               "c</tv>"),
                   "<tv>abc</tv>", true},
        RepairCase{"Latin1DeclaredIsTranscoded", "<?xml version='1.0' encoding='ISO-8859-1'?><tv>caf\xE9 \x80</tv>",
                   "<tv>caf\xC3\xA9 \xE2\x82\xAC</tv>", false},
        RepairCase{"InvalidUtf8ReadAsWindows1252", "<tv>caf\xE9 na\xEFve \xC3\xA9</tv>",
                   "<tv>caf\xC3\xA9 na\xC3\xAFve \xC3\xA9</tv>", true},
        RepairCase{"Utf8BomDropped", "\xEF\xBB\xBF<tv>\xE2\x82\xAC</tv>", "<tv>\xE2\x82\xAC</tv>", false},
        RepairCase{"NothingAfterTheDocument", "<tv></tv><tv>more</tv>junk", "<tv></tv>", false},
        RepairCase{"TextBeforeTheDocumentDropped", "garbage & <tv>x</tv>", "<tv>x</tv>", true},
        RepairCase{"TruncatedStaysOpen", "<tv><programme><title>Fo", "<tv><programme><title>Fo", false},
        RepairCase{"TruncatedEntityKeptAsText", "<tv>AT&T", "<tv>AT&amp;T", true},
        RepairCase{"OverlongStartNameIsText", "<tv><" + std::string(250, 'a') + " b=\"1\">x</tv><t>",
                   "<tv>&lt;" + std::string(250, 'a') + " b=\"1\"&gt;x</tv>", true},
        RepairCase{"OverlongEndNameDropped", "<tv><t>y</" + std::string(230, 'b') + "></t></tv>", "<tv><t>y</t></tv>",
                   true},
        RepairCase{"LongRunsWithFaultsInside",
                   std::string("<tv><programme start=\"20240101000000 +0000\" stop=\"20240101003000 +0000\" "
                               "channel=\"ch1.tv\"><title lang=\"en\">Long title with many words \x01 and a control, "
                               "caf\xC3\xA9 and Tom & Jerry; more text \x7F end</title>"
                               "<icon src=\"http://img.example/a_b_c_d_e_f&amp;x=1&y=2\"   /><e  / attr=\"v\"></e>"
                               "<f\tg=\"1\"\n/><desc>na\xEFve words in a long line of text\x0B that runs past eight "
                               "bytes \xF0\x9F\x93\xBA ok</desc></programme></tv>"),
                   "<tv><programme start=\"20240101000000 +0000\" stop=\"20240101003000 +0000\" channel=\"ch1.tv\">"
                   "<title lang=\"en\">Long title with many words  and a control, caf\xC3\xA9 and Tom &amp; Jerry; "
                   "more text \x7F end</title><icon src=\"http://img.example/a_b_c_d_e_f&amp;x=1&amp;y=2\"   />"
                   "<e  / attr=\"v\"></e><f\tg=\"1\"\n/><desc>na\xC3\xAFve words in a long line of text that runs "
                   "past eight bytes \xF0\x9F\x93\xBA ok</desc></programme></tv>",
                   true}),
    test::CaseName());

// The declaration does not appear in the output, so its encoding has to be asked for separately.
// The name is given in lower case: "Windows-1252" reads back as "windows-1252".
TEST(EpgRepairFilterEncoding, ReportsTheDeclaredEncoding)
{
    XmltvRepairFilter filter;
    std::string out;
    filter.feed("<?xml version=\"1.0\" encoding=\"Windows-1252\"?><tv/>", out);
    filter.finish(out);
    EXPECT_EQ(filter.declaredEncoding(), "windows-1252");
    EXPECT_EQ(out, "<tv/>");
}

}  // namespace
}  // namespace korvid
