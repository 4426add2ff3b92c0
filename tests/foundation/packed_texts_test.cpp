#include "app/foundation/records/packed_texts.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace korvid {
namespace {

struct PackedCase {
    const char* name;
    std::array<QByteArrayView, 3> fields;
};

void PrintTo(const PackedCase& c, std::ostream* os)
{
    *os << c.name;
}

class PackedTextsTest : public testing::TestWithParam<PackedCase> {};

// Every text equals what the plain decoder gives, null and empty included, and stays null-terminated.
TEST_P(PackedTextsTest, SameTextsAsOneByOne)
{
    const auto& fields = GetParam().fields;
    std::array<QString, 3> texts;
    TextArena arena;
    makeTexts<3>(fields, {&texts[0], &texts[1], &texts[2]}, arena);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const QString expected = textFromUtf8(fields[i]);
        EXPECT_EQ(texts[i], expected) << i;
        EXPECT_EQ(texts[i].isNull(), expected.isNull()) << i;
        EXPECT_EQ(texts[i].utf16()[texts[i].size()], u'\0') << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PackedTextsTest,
    testing::Values(
        PackedCase{"AllAscii",
                   {QByteArrayView("Channel 1"), QByteArrayView("http://l/1.png"), QByteArrayView("ch1.tv")}},
        PackedCase{"NullAndEmptyBetween", {QByteArrayView("a"), QByteArrayView(), QByteArrayView("")}},
        PackedCase{"OnlyOneText", {QByteArrayView(), QByteArrayView("x"), QByteArrayView()}},
        PackedCase{"NonAsciiField", {QByteArrayView("Caf\xC3\xA9"), QByteArrayView("b"), QByteArrayView("c")}},
        PackedCase{"InvalidUtf8Field", {QByteArrayView("\xFF\xFE"), QByteArrayView("b"), QByteArrayView("c")}}),
    test::CaseName());

// The texts share blocks; changing or dropping one leaves the others as they were.
TEST(PackedTexts, ChangingOneTextLeavesTheOthers)
{
    QString first;
    QString second;
    QString third;
    QString last;
    QString onlyLeft;
    {
        TextArena arena;
        makeTexts<3>({QByteArrayView("one"), QByteArrayView("two"), QByteArrayView("three")}, {&first, &second, &third},
                     arena);
        first.append(QStringLiteral("-more"));
        second[0] = u'T';
        third = QString();
        EXPECT_EQ(first, QStringLiteral("one-more"));
        EXPECT_EQ(second, QStringLiteral("Two"));
        makeTexts<2>({QByteArrayView("ab"), QByteArrayView("cd")}, {&onlyLeft, &last}, arena);
    }
    second = QString();
    last = QString();
    // Now alone in its block, with the arena gone: growing it in place must not disturb anything it still owns.
    onlyLeft.append(QStringLiteral("efghijklmnop"));
    EXPECT_EQ(onlyLeft, QStringLiteral("abefghijklmnop"));
}

// Records fill a block and go on into new ones; a record larger than a block gets a block of its own. Every text
// stays whole after the arena and the other records have gone.
TEST(PackedTexts, ManyRecordsOutliveTheirArena)
{
    const QByteArray large(40000, 'L');
    std::vector<std::array<QString, 2>> records(3000);
    {
        TextArena arena;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const QByteArray name = "name " + QByteArray::number(static_cast<qulonglong>(i));
            const QByteArray address = i == 1501 ? large : "http://l/" + QByteArray::number(static_cast<qulonglong>(i));
            makeTexts<2>({QByteArrayView(name), QByteArrayView(address)}, {&records[i][0], &records[i][1]}, arena);
        }
    }
    for (std::size_t i = 0; i < records.size(); i += 2)
        records[i] = {};
    for (std::size_t i = 1; i < records.size(); i += 2) {
        ASSERT_EQ(records[i][0], QStringLiteral("name %1").arg(i)) << i;
        ASSERT_EQ(records[i][1], i == 1501 ? QString::fromLatin1(large) : QStringLiteral("http://l/%1").arg(i)) << i;
        ASSERT_EQ(records[i][1].utf16()[records[i][1].size()], u'\0') << i;
    }
}

}  // namespace
}  // namespace korvid
