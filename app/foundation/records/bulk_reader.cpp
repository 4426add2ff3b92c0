#include "app/foundation/records/bulk_reader.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/records/detail/stream_fields.h"
#include "app/foundation/records/utf8_text.h"
#include "glaze/value_json.h"

#include <simdjson.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Texts that repeat from element to element of a list (category ids, stream types, extensions) are made once and
// shared, sparing an allocation per element. Bounded, so an odd list cannot grow it without end.
class SharedTexts {
public:
    QString get(std::string_view utf8)
    {
        if (const auto found = _texts.find(utf8); found != _texts.end())
            return found->second;
        QString text = textFromUtf8(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
        if (_texts.size() < kLimit)
            _texts.emplace(std::string(utf8), text);
        return text;
    }

private:
    static constexpr std::size_t kLimit = 4096;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> _texts;
};

// With `shared`, a text value comes from it.
FieldValue readValue(ondemand::value value, SharedTexts* shared)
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
            std::string_view text;
            check(value.get_string().get(text));
            out.kind = FieldValue::Kind::Text;
            out.text = shared ? shared->get(text)
                              : textFromUtf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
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

// The element that starts at `start` and ends where the document now stands, cut to kQuotedElementChars.
QString quotedElement(ondemand::document& document, const char* start, const QByteArray& reply)
{
    const char* end = reply.constData() + reply.size();
    const char* location = nullptr;
    if (!document.current_location().get(location) && location > start && location <= end)
        end = location;
    const QString text = QString::fromUtf8(start, end - start).trimmed();
    return text.size() > kQuotedElementChars ? text.left(kQuotedElementChars) + QStringLiteral("...") : text;
}

// Walks the array of `reply`; for each object element, `readObject(object)` returns the record or throws
// TypeError. The whole object is always consumed, so one bad field never desynchronises the walk. A skipped
// element is logged as `errorPrefix` + the element + ", Error: " + the error.
template <typename Record, typename ReadObject>
BulkReadResult walkArray(QByteArray& reply, const std::function<void(Record&&)>& sink, const Logger* logger,
                         const QString& errorPrefix, ReadObject readObject)
{
    const qsizetype size = reply.size();
    // The on-demand reader skips what it does not read without looking at its depth.
    if (glaze::jsonNestsDeeperThan({reply.constData(), static_cast<std::size_t>(size)})) {
        throw FormatError("JSON nested deeper than " + std::to_string(glaze::kMaxJsonDepth) + " levels");
    }
    reply.reserve(size + static_cast<qsizetype>(simdjson::SIMDJSON_PADDING));
    const simdjson::padded_string_view view(reply.constData(), static_cast<std::size_t>(size),
                                            static_cast<std::size_t>(reply.capacity()));
    ondemand::parser parser;
    ondemand::document document;
    check(parser.iterate(view).get(document));
    ondemand::array array;
    if (document.get_array().get(array))
        throw FormatError("Expected a JSON list");

    BulkReadResult result;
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
                logger->logI(errorPrefix + quotedElement(document, start.data(), reply) + QStringLiteral(", Error: ") +
                             error);
        }
    }
    return result;
}

// Applies every known field of `object`; the first TypeError is kept in `error` and the rest of the object is
// still walked. `sharedFor(field)` names the store of the field's texts when they repeat across elements.
template <typename FieldOf, typename SharedFor, typename Apply>
void applyFields(ondemand::object& object, QString& error, FieldOf fieldOf, SharedFor sharedFor, Apply apply)
{
    for (auto field : object) {
        std::string_view key;
        check(field.unescaped_key().get(key));
        const auto which = fieldOf(key);
        if (which == decltype(which){})
            continue;  // unknown key: its value is skipped unread
        ondemand::value value;
        check(field.value().get(value));
        const FieldValue fieldValue = readValue(value, sharedFor(which));
        if (!error.isEmpty())
            continue;
        try {
            apply(which, fieldValue);
        } catch (const TypeError& e) {
            error = QString::fromUtf8(e.what());
        }
    }
}

}  // namespace

BulkReadResult readLiveStreams(QByteArray reply, const std::function<void(XChannel&&)>& sink, const Logger* logger)
{
    SharedTexts categories;
    const auto sharedFor = [&categories](detail::ChannelField field) {
        return field == detail::ChannelField::CategoryId ? &categories : nullptr;
    };
    return walkArray<XChannel>(reply, sink, logger, QStringLiteral("Error parsing channel item: "),
                               [&](ondemand::object& object, QString& error) {
                                   XChannel channel;
                                   applyFields(object, error, detail::channelField, sharedFor,
                                               [&](detail::ChannelField field, const FieldValue& value) {
                                                   detail::applyChannelField(channel, field, value);
                                               });
                                   return channel;
                               });
}

BulkReadResult readVodStreams(QByteArray reply, const std::function<void(XStream&&)>& sink, const Logger* logger)
{
    SharedTexts repeated;
    const auto sharedFor = [&repeated](detail::VodField field) -> SharedTexts* {
        switch (field) {
            case detail::VodField::StreamType:
            case detail::VodField::ContainerExtension:
            case detail::VodField::CategoryId:
            case detail::VodField::Rating:
            case detail::VodField::DirectSource:
            case detail::VodField::CustomSid:
                return &repeated;
            default:
                return nullptr;
        }
    };
    return walkArray<XStream>(
        reply, sink, logger, QStringLiteral("Error parsing vod stream item: "),
        [&](ondemand::object& object, QString& error) {
            detail::VodBuilder builder;
            applyFields(object, error, detail::vodField, sharedFor,
                        [&](detail::VodField field, const FieldValue& value) { builder.apply(field, value); });
            return builder.finish();
        });
}

}  // namespace korvid
