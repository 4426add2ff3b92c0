// The field tables against the readers and writers of the Xtream list records: a record holding a value of its
// own in every stored field comes back whole through each JSON reader, and its stored form has every stored row.
#include "app/foundation/records/bulk_reader.h"
#include "app/foundation/records/xtream_fields.h"
#include "tests/foundation/json_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvid {
namespace {

template <const auto& kTable>
RecordOf<kTable> recordWithEveryField()
{
    RecordOf<kTable> record;
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        const auto& row = kTable[i];
        if (row.role != FieldRole::stored)
            continue;
        const QString text = QString::fromLatin1(row.key.data()) + u'-' + QString::number(i);
        switch (row.kind) {
            case FieldKind::text:
            case FieldKind::id:
                fieldOf<QString>(record, row) = text;
                break;
            case FieldKind::integer:
                fieldOf<qint64>(record, row) = 100 + static_cast<qint64>(i);
                break;
            case FieldKind::real:
                fieldOf<double>(record, row) = static_cast<double>(i) + 0.25;
                break;
            case FieldKind::textList:
                fieldOf<QStringList>(record, row) = {text, text + u'b'};
                break;
        }
    }
    return record;
}

template <const auto& kTable>
std::vector<std::string> storedKeys()
{
    std::vector<std::string> keys;
    for (const auto& row : kTable) {
        if (row.role == FieldRole::stored)
            keys.emplace_back(row.key);
    }
    return keys;
}

using test::keysOf;

// The one element of a one-element list read by a bulk reader, in its stored form.
template <typename Record>
Json readAlone(BulkReadResult (*read)(QByteArray, const std::function<void(Record&&)>&, const Logger*),
               const Json& element)
{
    std::vector<Record> got;
    const BulkReadResult result = read(
        QByteArray::fromStdString("[" + element.dump() + "]"),
        [&](Record&& record) { got.push_back(std::move(record)); }, nullptr);
    EXPECT_EQ(result, (BulkReadResult{1, 0}));
    return got.size() == 1 ? got[0].toJson() : Json();
}

TEST(XtreamFieldsTest, ChannelKeepsEveryFieldThroughEveryReader)
{
    const Json stored = recordWithEveryField<kChannelFields>().toJson();
    EXPECT_EQ(keysOf(stored), storedKeys<kChannelFields>());
    EXPECT_EQ(XChannel::fromJson(stored).toJson(), stored);
    EXPECT_EQ(readAlone(readLiveStreams, stored), stored);
}

TEST(XtreamFieldsTest, MovieKeepsEveryFieldThroughEveryReader)
{
    const Json stored = recordWithEveryField<kStreamFields>().toJson();
    EXPECT_EQ(keysOf(stored), storedKeys<kStreamFields>());
    EXPECT_EQ(XStream::fromJson(stored).toJson(), stored);
    EXPECT_EQ(XStream::fromJsonOptimized(stored).toJson(), stored);
    EXPECT_EQ(readAlone(readVodStreams, stored), stored);
}

TEST(XtreamFieldsTest, SeriesKeepsEveryFieldThroughItsReader)
{
    const XSeriesInfo series = recordWithEveryField<kSeriesInfoFields>();
    const Json stored = series.toJson();
    EXPECT_EQ(keysOf(stored), storedKeys<kSeriesInfoFields>());
    EXPECT_TRUE(XSeriesInfo::fromJson(stored).sameFields(series));
}

}  // namespace
}  // namespace korvid
