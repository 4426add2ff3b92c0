#include "app/foundation/records/text_blocks.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace korvid {
namespace {

struct BlockCase {
    const char* name;
    QByteArrayView field;
};

void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextBlocksTest : public testing::TestWithParam<BlockCase> {};

const std::string kLongAscii(5000, 'x');

// Each text equals what the plain decoder gives, null and empty included, and is null-terminated, whether it
// lands in a shared block (between two others) or gets its own allocation.
TEST_P(TextBlocksTest, SameTextAsThePlainDecoder)
{
    const QByteArrayView field = GetParam().field;
    const QString expected = textFromUtf8(field);
    QString text;
    {
        TextBlocks blocks;
        const QString before = blocks.make("before");
        text = blocks.make(field);
        const QString after = blocks.make("after");
        EXPECT_EQ(before, QStringLiteral("before"));
        EXPECT_EQ(after, QStringLiteral("after"));
    }
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.isNull(), expected.isNull());
    EXPECT_EQ(text.utf16()[text.size()], u'\0');
}

INSTANTIATE_TEST_SUITE_P(Table, TextBlocksTest,
                         testing::Values(BlockCase{"Ascii", QByteArrayView("http://l/1.png")},
                                         BlockCase{"Null", QByteArrayView()}, BlockCase{"Empty", QByteArrayView("")},
                                         BlockCase{"NonAscii", QByteArrayView("Caf\xC3\xA9")},
                                         BlockCase{"InvalidUtf8", QByteArrayView("\xFF\xFE")},
                                         BlockCase{"Long", QByteArrayView(kLongAscii)},
                                         BlockCase{"EightAscii", QByteArrayView("abcdefgh")},
                                         BlockCase{"NineAscii", QByteArrayView("abcdefghi")},
                                         BlockCase{"ThirteenAscii", QByteArrayView("http://l/1.ts")},
                                         BlockCase{"NonAsciiInTheLastStep", QByteArrayView("abcdefghijk\xC3\xA9")},
                                         BlockCase{"NonAsciiInTheFirstStep", QByteArrayView("\xC3\xA9tage-deux")},
                                         BlockCase{"NonAsciiInAShortText", QByteArrayView("ab\xC3\xA9")}),
                         test::CaseName());

// Many texts over many blocks stay intact after the maker is gone, and changing, growing or dropping some leaves
// the others (sharing their blocks) as they were.
TEST(TextBlocks, TextsOutliveTheMakerAndDetachAlone)
{
    std::vector<QString> texts;
    {
        TextBlocks blocks;
        for (int i = 0; i < 20000; ++i)
            texts.push_back(blocks.make(QByteArray::number(i)));
    }
    for (int i = 0; i < 20000; i += 3)
        texts[i] = QString();
    for (int i = 1; i < 20000; i += 3)
        texts[i].append(QStringLiteral("-grown"));
    for (int i = 2; i < 20000; i += 3)
        texts[i][0] = u'#';
    for (int i = 0; i < 20000; ++i) {
        const QString number = QString::number(i);
        const QString expected = i % 3 == 0   ? QString()
                                 : i % 3 == 1 ? number + QStringLiteral("-grown")
                                              : u'#' + number.mid(1);
        ASSERT_EQ(texts[i], expected) << i;
    }
}

// A text left alone in its block may grow in place; the texts made after it are not in the way.
TEST(TextBlocks, LastTextOfABlockGrowsWithoutHarm)
{
    QString first;
    QString second;
    {
        TextBlocks blocks;
        first = blocks.make("ab");
        second = blocks.make("cd");
    }
    second = QString();
    first.append(QStringLiteral("efghijklmnop"));
    EXPECT_EQ(first, QStringLiteral("abefghijklmnop"));
}

}  // namespace
}  // namespace korvid
