#include "app/foundation/records/bulk_reader.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/records/detail/record_reading.h"
#include "app/foundation/records/packed_texts.h"
#include "app/foundation/records/utf8_text.h"
#include "glaze/value_json.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvid {

namespace ondemand = simdjson::ondemand;
using detail::FieldValue;

namespace {

// An element quoted in a log line is cut to this many characters: enough to find it in the reply.
constexpr qsizetype kQuotedElementChars = 300;

void check(simdjson::error_code error)
{
    if (error)
        throw FormatError(std::string("Malformed JSON list: ") + simdjson::error_message(error));
}

// The text of a JSON string from just after its opening quote, when it holds no escape: then it is read in place,
// sparing the copy into the parser's buffer. The reply's padding makes reading whole words past the quote safe.
std::optional<std::string_view> plainText(const char* start)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    for (const char* p = start;; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const std::uint64_t quotes = word ^ (kOnes * '"');
        const std::uint64_t escapes = word ^ (kOnes * '\\');
        // Exact for the lowest mark: a false one can only follow a true one.
        const std::uint64_t found = (((quotes - kOnes) & ~quotes) | ((escapes - kOnes) & ~escapes)) & kHighs;
        if (found) {
            const char* at = p + std::countr_zero(found) / 8;
            if (*at == '\\')
                return std::nullopt;
            return std::string_view(start, static_cast<std::size_t>(at - start));
        }
    }
}

// The text of string `value`, valid while the reply is read.
std::string_view stringText(ondemand::value& value)
{
    if (const auto plain = plainText(value.raw_json_token().data() + 1))
        return *plain;  // the value is passed over unread
    std::string_view text;
    check(value.get_string().get(text));
    return text;
}

template <typename Field>
std::string_view keyText(Field& field)
{
    ondemand::raw_json_string raw;
    check(field.key().get(raw));
    if (const auto plain = plainText(raw.raw()))
        return *plain;
    std::string_view key;
    check(field.unescaped_key().get(key));
    return key;
}

// Texts that repeat from element to element of a list (category ids, stream types, extensions) are made once and
// shared, sparing an allocation per element. Bounded, so an odd list cannot grow it without end. One field's
// value mostly repeats the element before, which is tried first.
class SharedTexts {
public:
    QString get(std::string_view utf8)
    {
        if (_last && _last->first == utf8)
            return _last->second;
        if (const auto found = _texts.find(utf8); found != _texts.end()) {
            _last = &*found;
            return found->second;
        }
        QString text = textFromUtf8(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
        if (_texts.size() < kLimit)
            _last = &*_texts.emplace(std::string(utf8), text).first;
        return text;
    }

private:
    static constexpr std::size_t kLimit = 4096;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> _texts;
    const std::pair<const std::string, QString>* _last = nullptr;  // the node stays put as the map grows
};

// How the reader takes one field's value.
struct FieldUse {
    SharedTexts* shared = nullptr;  // a text that repeats across elements comes from here
    int slot = -1;                  // a text kept as given: its place in the record's TextFields
    bool transient = false;         // a text only read for a number or tested for its kind, never kept
    bool integerAsText = false;     // an integer is kept in `slot` as its decimal text, as the text rule keeps it
};

// Room for a transient text: the numbers sent as texts are short.
using Scratch = std::array<char16_t, 64>;

// A transient text is widened into `scratch` and only points there; other texts come from `use.shared` when
// given.
FieldValue readValue(ondemand::value value, const FieldUse& use, Scratch& scratch)
{
    FieldValue out;
    ondemand::json_type type{};
    check(value.type().get(type));
    switch (type) {
        case ondemand::json_type::null:
            out.kind = FieldValue::Kind::Null;
            break;
        case ondemand::json_type::boolean:
            out.kind = FieldValue::Kind::Bool;
            check(value.get_bool().get(out.boolean));
            break;
        case ondemand::json_type::number: {
            ondemand::number number;
            check(value.get_number().get(number));
            if (number.is_int64()) {
                out.kind = FieldValue::Kind::Int;
                out.integer = number.get_int64();
            } else {
                // Unsigned values past the signed range are kept as reals, as the tree reader does.
                out.kind = FieldValue::Kind::Double;
                out.real = number.as_double();
            }
            break;
        }
        case ondemand::json_type::string: {
            const std::string_view text = stringText(value);
            out.kind = FieldValue::Kind::Text;
            const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
            if (use.transient && text.size() <= scratch.size() && isAscii(bytes)) {
                std::copy(text.begin(), text.end(), scratch.begin());
                out.text = QString::fromRawData(reinterpret_cast<const QChar*>(scratch.data()), bytes.size());
            } else {
                out.text = use.shared ? use.shared->get(text) : textFromUtf8(bytes);
            }
            break;
        }
        case ondemand::json_type::array:
        case ondemand::json_type::object: {
            std::string_view raw;
            if (type == ondemand::json_type::array) {
                ondemand::array nested;
                check(value.get_array().get(nested));
                check(nested.raw_json().get(raw));
            } else {
                ondemand::object nested;
                check(value.get_object().get(nested));
                check(nested.raw_json().get(raw));
            }
            out.kind = type == ondemand::json_type::array ? FieldValue::Kind::Array : FieldValue::Kind::Object;
            out.text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
            break;
        }
    }
    return out;
}

// A reply larger than this is read in pieces of about this size, cut between its elements: the parser's index of one
// piece stays in the cache and its buffers serve every piece, where the index of a whole reply of tens of megabytes
// is fresh memory, touched once, which costs more than the reading.
constexpr std::size_t kPieceBytes = 256 * 1024;

// The element that starts at `start` and ends where the document now stands (before `end`), cut to
// kQuotedElementChars.
QString quotedElement(ondemand::document& document, const char* start, const char* end)
{
    const char* location = nullptr;
    if (!document.current_location().get(location) && location > start && location <= end)
        end = location;
    const QString text = QString::fromUtf8(start, end - start).trimmed();
    return text.size() > kQuotedElementChars ? text.left(kQuotedElementChars) + QStringLiteral("...") : text;
}

bool opensWithList(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    return first != std::string_view::npos && text[first] == '[';
}

// Walks the array `text` (padded as the parser needs); for each object element, `readObject(object)` returns the
// record or throws TypeError. The whole object is always consumed, so one bad field never desynchronises the walk.
// A skipped element is logged as `errorPrefix` + the element + ", Error: " + the error.
template <typename Record, typename ReadObject>
void walkArray(ondemand::parser& parser, simdjson::padded_string_view text, BulkReadResult& result,
               const std::function<void(Record&&)>& sink, const Logger* logger, const QString& errorPrefix,
               ReadObject& readObject)
{
    ondemand::document document;
    check(parser.iterate(text).get(document));
    ondemand::array array;
    if (document.get_array().get(array))
        throw FormatError("Expected a JSON list");
    for (auto element : array) {
        ondemand::value value;
        check(element.get(value));
        ondemand::json_type type{};
        check(value.type().get(type));
        if (type != ondemand::json_type::object)
            continue;
        const std::string_view start = value.raw_json_token();
        ondemand::object object;
        check(value.get_object().get(object));
        QString error;
        Record record = readObject(object, error);
        if (error.isEmpty()) {
            sink(std::move(record));
            ++result.kept;
        } else {
            ++result.skipped;
            if (logger)
                logger->logI(errorPrefix + quotedElement(document, start.data(), text.data() + text.size()) +
                             QStringLiteral(", Error: ") + error);
        }
    }
}

// Walks the array of `reply` as walkArray does, a large one piece by piece: each piece is a run of its elements
// made an array of its own, the first keeping the reply's start and the last its end.
template <typename Record, typename ReadObject>
BulkReadResult walkList(QByteArray& reply, const std::function<void(Record&&)>& sink, const Logger* logger,
                        const QString& errorPrefix, ReadObject readObject)
{
    const std::string_view text(reply.constData(), static_cast<std::size_t>(reply.size()));
    // The on-demand reader skips what it does not read without looking at its depth.
    std::vector<std::size_t> cuts;
    if (glaze::jsonNestsDeeperThan(text, glaze::kMaxJsonDepth, kPieceBytes, cuts))
        throw FormatError("JSON nested deeper than " + std::to_string(glaze::kMaxJsonDepth) + " levels");
    BulkReadResult result;
    ondemand::parser parser;
    if (cuts.empty() || !opensWithList(text)) {
        // The parser reads a little past the end. Spare room the reply already has will do (the parser only reads
        // it, so it may be shared with the caller); only a reply without it is copied into a larger block.
        const qsizetype size = reply.size();
        if (reply.capacity() - size < static_cast<qsizetype>(simdjson::SIMDJSON_PADDING))
            reply.reserve(size + static_cast<qsizetype>(simdjson::SIMDJSON_PADDING));
        walkArray(parser,
                  simdjson::padded_string_view(reply.constData(), static_cast<std::size_t>(size),
                                               static_cast<std::size_t>(reply.capacity())),
                  result, sink, logger, errorPrefix, readObject);
        return result;
    }
    std::string piece;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t from = i == 0 ? 0 : cuts[i - 1] + 1;
        const std::size_t to = i == cuts.size() ? text.size() : cuts[i];
        piece.clear();
        piece.reserve(to - from + 2 + simdjson::SIMDJSON_PADDING);
        if (i > 0)
            piece += '[';
        piece.append(text.substr(from, to - from));
        if (i < cuts.size())
            piece += ']';
        walkArray(parser, simdjson::padded_string_view(piece.data(), piece.size(), piece.capacity()), result, sink,
                  logger, errorPrefix, readObject);
    }
    return result;
}

// The text fields of one record, read as views (stringText) and made together into the list's arena once the
// object is read (makeTexts). A field given as anything but a text goes through the field rules instead; the last
// occurrence of a key wins either way.
template <typename Record, std::size_t N>
class TextFields {
public:
    explicit TextFields(const std::array<QString Record::*, N>& members) : _members(members) {}

    void set(std::size_t slot, std::string_view utf8)
    {
        _views[slot] = QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size()));
        _given[slot] = true;
    }
    void setInteger(std::size_t slot, qint64 value)
    {
        auto& digits = _digits[slot];
        const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
        set(slot, std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
    }
    void unset(std::size_t slot) { _given[slot] = false; }

    void makeInto(Record& record, TextArena& arena) const
    {
        std::array<QString*, N> out{};
        for (std::size_t i = 0; i < N; ++i)
            out[i] = _given[i] ? &(record.*_members[i]) : nullptr;
        makeTexts<N>(_views, out, arena);
    }

private:
    const std::array<QString Record::*, N>& _members;
    std::array<QByteArrayView, N> _views{};
    std::array<bool, N> _given{};
    std::array<std::array<char, 20>, N> _digits;  // room for any 64-bit integer, sign included
};

// How the bulk reader takes each field of `kTable`: a text kept as given gets a slot of the record's TextFields,
// a text that repeats along the list is shared, anything else is read as a transient value.
template <const auto& kTable>
struct BulkPlan {
    using Record = RecordOf<kTable>;

    static constexpr bool slotted(const FieldRow<Record>& row)
    {
        return row.role == FieldRole::stored && !row.repeats &&
               (row.kind == FieldKind::text || row.kind == FieldKind::id);
    }
    static constexpr std::size_t kSlots = static_cast<std::size_t>(std::ranges::count_if(kTable, slotted));
    static constexpr std::size_t kShared = static_cast<std::size_t>(
        std::ranges::count_if(kTable, [](const FieldRow<Record>& row) { return row.repeats; }));
    static constexpr std::array<QString Record::*, kSlots> kSlotMembers = [] {
        std::array<QString Record::*, kSlots> members{};
        std::size_t slot = 0;
        for (const auto& row : kTable) {
            if (slotted(row))
                members[slot++] = *std::get_if<QString Record::*>(&row.member);
        }
        return members;
    }();

    std::array<SharedTexts, kShared> shared;
    std::array<FieldUse, kTable.size()> uses{};

    BulkPlan()
    {
        int slot = 0;
        std::size_t share = 0;
        for (std::size_t i = 0; i < kTable.size(); ++i) {
            const auto& row = kTable[i];
            if (row.repeats)
                uses[i] = FieldUse{&shared[share++], -1, false, false};
            else if (slotted(row))
                uses[i] = FieldUse{nullptr, slot++, false, row.kind == FieldKind::id};
            else
                uses[i] = FieldUse{nullptr, -1, true, false};
        }
    }
};

// Applies every field of `object` that `kTable` knows; the first TypeError is kept in `error` and the rest of the
// object is still walked.
template <const auto& kTable, typename Texts>
void applyFields(ondemand::object& object, QString& error, const BulkPlan<kTable>& plan, Texts& texts,
                 detail::RecordBuilder<RecordOf<kTable>>& builder)
{
    Scratch scratch;
    for (auto field : object) {
        const int index = rowIndex<kTable>(keyText(field));
        if (index < 0)
            continue;  // unknown key: its value is skipped unread
        ondemand::value value;
        check(field.value().get(value));
        const FieldUse& use = plan.uses[static_cast<std::size_t>(index)];
        if (const int slot = use.slot; slot >= 0) {
            ondemand::json_type type{};
            check(value.type().get(type));
            if (type == ondemand::json_type::string) {
                texts.set(static_cast<std::size_t>(slot), stringText(value));
                continue;
            }
            texts.unset(static_cast<std::size_t>(slot));
        }
        const FieldValue fieldValue = readValue(value, use, scratch);
        if (use.integerAsText && fieldValue.kind == FieldValue::Kind::Int) {
            texts.setInteger(static_cast<std::size_t>(use.slot), fieldValue.integer);
            continue;
        }
        if (!error.isEmpty())
            continue;
        try {
            builder.apply(kTable[static_cast<std::size_t>(index)], fieldValue);
        } catch (const TypeError& e) {
            error = QString::fromUtf8(e.what());
        }
    }
}

// The records of a list reply by the rows of `kTable`, numbers taken by `numbers`.
template <const auto& kTable>
BulkReadResult readList(QByteArray& reply, const std::function<void(RecordOf<kTable>&&)>& sink, const Logger* logger,
                        const QString& errorPrefix, detail::NumberRule numbers)
{
    using Plan = BulkPlan<kTable>;
    using Record = RecordOf<kTable>;
    Plan plan;
    TextArena arena;
    return walkList<Record>(reply, sink, logger, errorPrefix, [&](ondemand::object& object, QString& error) {
        detail::RecordBuilder<Record> builder(numbers);
        TextFields<Record, Plan::kSlots> texts(Plan::kSlotMembers);
        applyFields<kTable>(object, error, plan, texts, builder);
        Record record = builder.finish();
        if (error.isEmpty())
            texts.makeInto(record, arena);
        return record;
    });
}

}  // namespace

BulkReadResult readLiveStreams(QByteArray reply, const std::function<void(XChannel&&)>& sink, const Logger* logger)
{
    return readList<kChannelFields>(reply, sink, logger, QStringLiteral("Error parsing channel item: "),
                                    detail::NumberRule::strict);
}

BulkReadResult readVodStreams(QByteArray reply, const std::function<void(XStream&&)>& sink, const Logger* logger)
{
    return readList<kStreamFields>(reply, sink, logger, QStringLiteral("Error parsing vod stream item: "),
                                   detail::NumberRule::lenient);
}

}  // namespace korvid
