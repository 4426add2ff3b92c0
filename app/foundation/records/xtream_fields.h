#pragma once

// The fields of the Xtream list records, one table per record, read by every reader and writer of them: the JSON
// readers (tree and bulk), the record forms (toJson), the cache-first start and the window hand-over. A reader
// walks the rows it takes and applies its own value rules per kind; what differs between readers per field is a
// column here. A field missing from a reply reads as its kind's empty value ("", 0, no texts), the record's own
// default.

#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_series_info.h"
#include "app/foundation/records/x_stream.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvid {

// How a field's value is read and written.
enum class FieldKind {
    text,      // a text; the JSON readers refuse any other kind of value
    id,        // an identifier kept as text: any value is taken in its text form (a number as its decimal text)
    integer,   // a whole number; a number sent as text is parsed
    real,      // a number; a number sent as text is parsed
    textList,  // a list of texts
};

// What becomes of a field once read.
enum class FieldRole {
    stored,     // kept in its member and written in the record's form
    checked,    // read by the JSON readers for its kind only, never kept
    halfScale,  // a 0-5 rating read by the JSON readers: twice it stands in for its member when that is 0 once the
                // whole object is read
};

template <typename Record>
using FieldMember =
    std::variant<std::monostate, QString Record::*, qint64 Record::*, double Record::*, QStringList Record::*>;

template <typename Record>
struct FieldRow {
    using RecordType = Record;

    std::string_view key;  // a literal: its text ends with a NUL
    FieldKind kind;
    FieldMember<Record> member{};  // none for a checked field
    FieldRole role = FieldRole::stored;
    bool cached = false;             // read by the cache-first start from a stored reply
    bool identifies = false;         // the cache-first start keeps a record only when this is set: a text not empty, a
                                     // number above 0
    bool repeats = false;            // its texts repeat from item to item of a list: the bulk reader shares them
    std::string_view handoverKey{};  // its key in the window hand-over chunks when that is not `key`
    int plainOrder = 0;              // XStream's plain reader tests its fields in this order, which decides the
                                     // error a record with several bad fields gives; elsewhere table order

    constexpr std::string_view keyInHandover() const { return handoverKey.empty() ? key : handoverKey; }
};

// A live channel, in the order of its stored form.
inline constexpr std::array<FieldRow<XChannel>, 8> kChannelFields{{
    {.key = "name", .kind = FieldKind::text, .member = &XChannel::name, .cached = true, .identifies = true},
    {.key = "stream_id", .kind = FieldKind::integer, .member = &XChannel::streamId, .cached = true, .identifies = true},
    {.key = "category_id", .kind = FieldKind::id, .member = &XChannel::categoryId, .cached = true, .repeats = true},
    {.key = "stream_icon", .kind = FieldKind::text, .member = &XChannel::streamIcon, .cached = true},
    {.key = "epg_channel_id", .kind = FieldKind::text, .member = &XChannel::epgChannelId, .cached = true},
    {.key = "tv_archive", .kind = FieldKind::integer, .member = &XChannel::tvArchive, .cached = true},
    {.key = "tv_archive_duration", .kind = FieldKind::integer, .member = &XChannel::tvArchiveDuration, .cached = true},
    {.key = "link", .kind = FieldKind::text, .member = &XChannel::link},
}};

// A movie or episode, in the order of its stored form, then the fields only the JSON readers take.
inline constexpr std::array<FieldRow<XStream>, 17> kStreamFields{{
    {.key = "name",
     .kind = FieldKind::text,
     .member = &XStream::name,
     .cached = true,
     .identifies = true,
     .plainOrder = 0},
    {.key = "stream_id",
     .kind = FieldKind::id,
     .member = &XStream::streamId,
     .cached = true,
     .identifies = true,
     .plainOrder = 7},
    {.key = "category_id",
     .kind = FieldKind::id,
     .member = &XStream::categoryId,
     .cached = true,
     .repeats = true,
     .plainOrder = 9},
    {.key = "stream_icon", .kind = FieldKind::text, .member = &XStream::streamIcon, .cached = true, .plainOrder = 1},
    {.key = "epg_channel_id", .kind = FieldKind::id, .member = &XStream::epgChannelId, .plainOrder = 8},
    {.key = "stream_type", .kind = FieldKind::text, .member = &XStream::streamType, .repeats = true, .plainOrder = 2},
    {.key = "rating", .kind = FieldKind::real, .member = &XStream::rating, .cached = true, .plainOrder = 13},
    {.key = "added", .kind = FieldKind::integer, .member = &XStream::added, .cached = true, .plainOrder = 12},
    {.key = "link", .kind = FieldKind::text, .member = &XStream::link, .plainOrder = 15},
    {.key = "container_extension",
     .kind = FieldKind::text,
     .member = &XStream::containerExtension,
     .cached = true,
     .repeats = true,
     .plainOrder = 3},
    {.key = "direct_source",
     .kind = FieldKind::text,
     .member = &XStream::directSource,
     .repeats = true,
     .plainOrder = 4},
    {.key = "num", .kind = FieldKind::integer, .member = &XStream::num, .plainOrder = 11},
    {.key = "series_id", .kind = FieldKind::id, .member = &XStream::seriesId, .plainOrder = 10},
    {.key = "series_name", .kind = FieldKind::text, .member = &XStream::seriesName, .plainOrder = 5},
    {.key = "series_year", .kind = FieldKind::text, .member = &XStream::seriesYear, .plainOrder = 6},
    {.key = "rating_5based",
     .kind = FieldKind::real,
     .member = &XStream::rating,
     .role = FieldRole::halfScale,
     .plainOrder = 14},
    {.key = "custom_sid", .kind = FieldKind::text, .role = FieldRole::checked, .plainOrder = 16},
}};

// A series of a series list, in the order of its stored form.
inline constexpr std::array<FieldRow<XSeriesInfo>, 16> kSeriesInfoFields{{
    {.key = "cast", .kind = FieldKind::text, .member = &XSeriesInfo::cast, .cached = true},
    {.key = "category_id", .kind = FieldKind::id, .member = &XSeriesInfo::categoryId, .cached = true},
    {.key = "cover", .kind = FieldKind::text, .member = &XSeriesInfo::cover, .cached = true},
    {.key = "director", .kind = FieldKind::text, .member = &XSeriesInfo::director},
    {.key = "episode_runtime",
     .kind = FieldKind::text,
     .member = &XSeriesInfo::episodeRuntime,
     .handoverKey = "episode_run_time"},
    {.key = "genre", .kind = FieldKind::text, .member = &XSeriesInfo::genre},
    {.key = "last_modified", .kind = FieldKind::integer, .member = &XSeriesInfo::lastModified, .cached = true},
    {.key = "name", .kind = FieldKind::text, .member = &XSeriesInfo::name, .cached = true, .identifies = true},
    {.key = "num", .kind = FieldKind::integer, .member = &XSeriesInfo::num},
    {.key = "plot", .kind = FieldKind::text, .member = &XSeriesInfo::plot, .cached = true},
    {.key = "rating", .kind = FieldKind::real, .member = &XSeriesInfo::rating, .cached = true},
    {.key = "release_date", .kind = FieldKind::text, .member = &XSeriesInfo::releaseDate},
    {.key = "series_id", .kind = FieldKind::id, .member = &XSeriesInfo::seriesId, .cached = true, .identifies = true},
    {.key = "stream_type", .kind = FieldKind::text, .member = &XSeriesInfo::streamType},
    {.key = "youtube_trailer", .kind = FieldKind::text, .member = &XSeriesInfo::youtubeTrailer},
    {.key = "backdrop_path", .kind = FieldKind::textList, .member = &XSeriesInfo::backdropPath},
}};

// ---- Reading the tables ----

template <const auto& kTable>
using RecordOf = typename std::remove_cvref_t<decltype(kTable[0])>::RecordType;

// The member a row's kind keeps its value in. The tables are checked below, so the kind always names the member.
template <typename Value, typename Record>
Value& fieldOf(Record& record, const FieldRow<Record>& row)
{
    return record.*(*std::get_if<Value Record::*>(&row.member));
}
template <typename Value, typename Record>
const Value& fieldOf(const Record& record, const FieldRow<Record>& row)
{
    return record.*(*std::get_if<Value Record::*>(&row.member));
}

// The row of `key`, or -1: unrolled over the table, so each comparison is with a constant key.
template <const auto& kTable, std::size_t... I>
constexpr int rowIndexIn(std::string_view key, std::index_sequence<I...>)
{
    int found = -1;
    (void)((key == kTable[I].key ? (found = static_cast<int>(I), true) : false) || ...);
    return found;
}
template <const auto& kTable>
constexpr int rowIndex(std::string_view key)
{
    return rowIndexIn<kTable>(key, std::make_index_sequence<kTable.size()>());
}

// The cache-first start keeps a record only when its identifying fields are set.
template <const auto& kTable, typename Record>
bool identified(const Record& record)
{
    for (const auto& row : kTable) {
        if (!row.identifies)
            continue;
        if (row.kind == FieldKind::integer ? fieldOf<qint64>(record, row) <= 0
                                           : fieldOf<QString>(record, row).isEmpty())
            return false;
    }
    return true;
}

// Stores a value read by a reader with its own rules: `values` gives text(key), integer(key), real(key) and, when
// the table has a text list, texts(key).
template <typename Record, typename Values>
void setField(Record& record, const FieldRow<Record>& row, std::string_view key, Values& values)
{
    switch (row.kind) {
        case FieldKind::text:
        case FieldKind::id:
            fieldOf<QString>(record, row) = values.text(key);
            break;
        case FieldKind::integer:
            fieldOf<qint64>(record, row) = values.integer(key);
            break;
        case FieldKind::real:
            fieldOf<double>(record, row) = values.real(key);
            break;
        case FieldKind::textList:
            if constexpr (requires { values.texts(key); })
                fieldOf<QStringList>(record, row) = values.texts(key);
            break;
    }
}

// ---- The tables' own rules, checked when they are compiled ----

namespace detail {

template <typename Record>
constexpr bool memberFitsKind(const FieldRow<Record>& row)
{
    if (row.role == FieldRole::checked)
        return std::holds_alternative<std::monostate>(row.member);
    switch (row.kind) {
        case FieldKind::text:
        case FieldKind::id:
            return std::holds_alternative<QString Record::*>(row.member);
        case FieldKind::integer:
            return std::holds_alternative<qint64 Record::*>(row.member);
        case FieldKind::real:
            return std::holds_alternative<double Record::*>(row.member);
        case FieldKind::textList:
            return std::holds_alternative<QStringList Record::*>(row.member);
    }
    return false;
}

template <typename Record, std::size_t N>
constexpr bool wellFormed(const std::array<FieldRow<Record>, N>& table)
{
    for (std::size_t i = 0; i < N; ++i) {
        const FieldRow<Record>& row = table[i];
        if (row.key.empty() || !memberFitsKind(row))
            return false;
        // Only a stored field is cached, identifies or repeats; the JSON readers alone take the others.
        const bool stored = row.role == FieldRole::stored;
        if (!stored && (row.cached || row.identifies || row.repeats || !row.handoverKey.empty()))
            return false;
        if (row.identifies && (!row.cached || (row.kind != FieldKind::integer && row.kind != FieldKind::text &&
                                               row.kind != FieldKind::id)))
            return false;
        if (row.repeats && row.kind != FieldKind::text && row.kind != FieldKind::id)
            return false;
        if (row.role == FieldRole::halfScale && row.kind != FieldKind::real)
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (table[j].key == row.key || table[j].keyInHandover() == row.keyInHandover())
                return false;
            if (table[j].plainOrder == row.plainOrder && row.plainOrder != 0)
                return false;
        }
    }
    return true;
}

}  // namespace detail

static_assert(detail::wellFormed(kChannelFields));
static_assert(detail::wellFormed(kStreamFields));
static_assert(detail::wellFormed(kSeriesInfoFields));

}  // namespace korvid
