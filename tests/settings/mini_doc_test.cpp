// The Markdown document view: lines to blocks, inline links and images, text that stays text, which links open, and
// an image that cannot be loaded; the acknowledgements page that shows it.
#include "tests/settings/settings_fixture.h"

#include "app/settings/acknowledgements_page.h"
#include "app/settings/mini_doc.h"
#include "app/widgets/image_loader.h"
#include "tests/support/case_names.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

namespace korvid::settings::test {
namespace {

// Follows Markdown text from single lines up to the page that shows it. parseLine turns one line
// into one block, inlineSpans cuts a text into plain pieces, links and images, and MiniDoc builds
// a text document in which each source line is a block. Links leave the view through a callback
// and images come through the installed loader, so both can be replaced here. The last tests
// scroll the acknowledgements page and check the text it is made from.
struct LineCase {
    const char* name;
    const char* line;
    BlockType type;
    const char* text;
    const char* address;
};

class MiniDocLines : public testing::TestWithParam<LineCase> {};

TEST_P(MiniDocLines, BecomeOneBlockOfTheirKind)
{
    const LineCase& row = GetParam();
    const Block block = parseLine(QString::fromUtf8(row.line));
    EXPECT_EQ(block.type, row.type);
    EXPECT_EQ(block.text, QString::fromUtf8(row.text));
    EXPECT_EQ(block.address, QString::fromUtf8(row.address));
}

// Spaces before a heading mark or a lone image are dropped, while a paragraph keeps its indent. A
// line is an image block only when one image is all it holds; the alternative text is then not
// kept in the block's text. With words or a second image beside it, the whole line stays a
// paragraph with its source unchanged.
INSTANTIATE_TEST_SUITE_P(
    MiniDoc, MiniDocLines,
    testing::Values(LineCase{"HeadingOne", "# Title", BlockType::h1, "Title", ""},
                    LineCase{"IndentedHeadingTwo", "  ## Title", BlockType::h2, "Title", ""},
                    LineCase{"HashWithoutSpace", "#Title", BlockType::paragraph, "#Title", ""},
                    LineCase{"ThreeHashes", "### Title", BlockType::paragraph, "### Title", ""},
                    LineCase{"LoneImage", " ![A cat](https://example.org/cat.png) ", BlockType::image, "",
                             "https://example.org/cat.png"},
                    LineCase{"ImageBetweenWords", "see ![cat](https://example.org/c.png) here", BlockType::paragraph,
                             "see ![cat](https://example.org/c.png) here", ""},
                    LineCase{"TwoImages", "![a](x)![b](y)", BlockType::paragraph, "![a](x)![b](y)", ""},
                    LineCase{"ParagraphKeepsItsIndent", "   indented", BlockType::paragraph, "   indented", ""},
                    LineCase{"Empty", "", BlockType::paragraph, "", ""}),
    korvid::test::CaseName());

// Spans come in reading order, and the text between two links is a span of its own, spaces
// included.
TEST(MiniDoc, InlineSpansSplitLinksImagesAndText)
{
    using K = Span::Kind;
    EXPECT_EQ(inlineSpans(QStringLiteral("[a](https://a.org) and [b](https://b.org)")),
              (std::vector<Span>{{K::link, QStringLiteral("a"), QStringLiteral("https://a.org")},
                                 {K::text, QStringLiteral(" and "), {}},
                                 {K::link, QStringLiteral("b"), QStringLiteral("https://b.org")}}));
    EXPECT_EQ(inlineSpans(QStringLiteral("x ![i](u) y")),
              (std::vector<Span>{{K::text, QStringLiteral("x "), {}},
                                 {K::image, QStringLiteral("i"), QStringLiteral("u")},
                                 {K::text, QStringLiteral(" y"), {}}}));
    EXPECT_EQ(inlineSpans(QStringLiteral("[](x)")), (std::vector<Span>{{K::text, QStringLiteral("[](x)"), {}}}))
        << "a link without a label stays text";
}

TEST(MiniDoc, EveryLineIsOneBlockAndMarkupStaysText)
{
    SettingsFixture f;
    // Six lines, numbered from 0: the leading newline makes block 0 empty, the title is block 1,
    // the paragraph block 3 and "last" block 5.
    const QString source = QStringLiteral("\n# Title\n\nA <b>bold</b> &amp; claim\n## Part\nlast");
    MiniDoc doc(source, {});
    EXPECT_EQ(doc.document()->blockCount(), 6);
    // Tags and entities come through as typed, which shows that the line was not read as HTML.
    EXPECT_EQ(doc.document()->findBlockByNumber(3).text(), QStringLiteral("A <b>bold</b> &amp; claim"));
    EXPECT_EQ(doc.document()->findBlockByNumber(1).text(), QStringLiteral("Title"));
    // A block's font sits on its text fragments, so both blocks read here need some text.
    const QFont heading = doc.document()->findBlockByNumber(1).begin().fragment().charFormat().font();
    const QFont body = doc.document()->findBlockByNumber(5).begin().fragment().charFormat().font();
    EXPECT_GT(heading.pointSizeF(), body.pointSizeF());
}

TEST(MiniDoc, OnlyWebLinksThatParseOpen)
{
    SettingsFixture f;
    QList<QUrl> opened;
    MiniDoc doc(QStringLiteral("[site](https://example.org/a) [file](file:///etc/passwd) [bad](http://[::1)"),
                [&opened](const QUrl& url) { opened.append(url); });
    // All three links are collected. The refusal comes only in openLink, which takes an index into
    // this list.
    ASSERT_EQ(doc.linkTargets().size(), 3);
    for (int i = 0; i < 3; ++i)
        doc.openLink(i);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/a"))});
}

TEST(MiniDoc, AnImageThatCannotLoadShowsTheFailureBox)
{
    SettingsFixture f;
    // Every request is answered with a null image, which the view has to treat as a failed load.
    widgets::ImageLoader::install(&f.view, f.globals.logger(), f.clock,
                                  [](CachedImageProvider) -> QCoro::Task<QImage> { co_return QImage(); });
    const QString address = QStringLiteral("https://127.0.0.1:9/missing.png");
    auto* doc = new MiniDoc(QStringLiteral("![gone](") + address + QStringLiteral(")"), {}, f.home);
    doc->show();
    // The load finishes asynchronously, so the failure has to be awaited before the box is
    // measured.
    f.settle([&] { return doc->imageFailed(address); });
    EXPECT_TRUE(doc->imageFailed(address));
    EXPECT_EQ(doc->imageShown(address).height(), MiniDoc::kFailureBoxHeight);
}

TEST(Acknowledgements, KeysScrollOncePerPress)
{
    SettingsFixture f;
    auto* page = f.open(new AcknowledgementsPage(f.services()), QStringLiteral("AcknowledgementsPage"));
    // Keys go to the focused widget, so the page must have the focus before the first press.
    f.settle([&] { return f.focused() == page; });
    QScrollBar* bar = page->document()->verticalScrollBar();
    // Leaves room well beyond the 400 pixels scrolled below, so no step is cut short by the end.
    ASSERT_GT(bar->maximum(), 1000);
    f.press(Qt::Key_Down);
    f.advance(250);
    EXPECT_EQ(bar->value(), 100);
    f.press(Qt::Key_PageDown);
    f.advance(250);
    // Page Down adds 300 to the 100 of the Down key.
    EXPECT_EQ(bar->value(), 400);
    // The last argument marks the event as an auto-repeat. It is sent by hand so that its accepted
    // flag can be read: the page must leave it alone.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    static_cast<QObject*>(page)->event(&held);
    f.advance(250);
    EXPECT_FALSE(held.isAccepted());
    EXPECT_EQ(bar->value(), 400) << "a held key scrolls once";
    f.press(Qt::Key_Up);
    f.advance(250);
    EXPECT_EQ(bar->value(), 300);
    f.press(Qt::Key_Escape);
    f.settle();
    EXPECT_EQ(f.depth(), 1);
}

TEST(Acknowledgements, TheDocumentHasASectionPerPackageWithItsLicence)
{
    const QString document = acknowledgementsDocument();
    EXPECT_TRUE(document.startsWith(QStringLiteral(
        "\n# Acknowledgements\n\nThis project relies on many projects.  We'd like to thank them and acknowledge them "
        "below.\n")));
    // The newline on both sides makes the name the whole heading; a longer name starting with
    // "libc6" would not count.
    for (const char* package : {"libqt6core6", "libvlc5", "libc6", "nlohmann-json3-dev", "zlib1g", "libsimdjson14"})
        EXPECT_TRUE(document.contains(QStringLiteral("\n## ") + QLatin1String(package) + u'\n')) << package;
    // A licence line that consisted of a single image mark would become an image block and be lost
    // as text.
    for (const Block& block : parseDocument(document))
        EXPECT_NE(block.type, BlockType::image);
    // One span means one unbroken run of text, since any link or image would split it.
    EXPECT_TRUE(inlineSpans(document).size() == 1) << "licence texts hold no links";
}

}  // namespace
}  // namespace korvid::settings::test
