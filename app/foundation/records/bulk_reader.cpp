#include "app/foundation/records/bulk_reader.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/records/detail/stream_fields.h"
#include "glaze/value_json.h"

#include <simdjson.h>

namespace korvid {

namespace ondemand = simdjson::ondemand;
using detail::FieldValue;

namespace {

// An element quoted in a log line is cut to this many characters: enough to find it in the reply.
constexpr qsizetype kQuotedElementChars = 300;

void check(simdjson::error_code error) {
  if (error) throw FormatError(std::string("Malformed JSON list: ") + simdjson::error_message(error));
}

FieldValue readValue(ondemand::value value) {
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
      out.text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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
QString quotedElement(ondemand::document& document, const char* start, const QByteArray& reply) {
  const char* end = reply.constData() + reply.size();
  const char* location = nullptr;
  if (!document.current_location().get(location) && location > start && location <= end) end = location;
  const QString text = QString::fromUtf8(start, end - start).trimmed();
  return text.size() > kQuotedElementChars ? text.left(kQuotedElementChars) + QStringLiteral("...") : text;
}

// Walks the array of `reply`; for each object element, `readObject(object)` returns the record or throws
// TypeError. The whole object is always consumed, so one bad field never desynchronises the walk. A skipped
// element is logged as `errorPrefix` + the element + ", Error: " + the error.
template <typename Record, typename ReadObject>
BulkReadResult walkArray(QByteArray& reply, const std::function<void(Record&&)>& sink, const Logger* logger,
                         const QString& errorPrefix, ReadObject readObject) {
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
  if (document.get_array().get(array)) throw FormatError("Expected a JSON list");

  BulkReadResult result;
  for (auto element : array) {
    ondemand::value value;
    check(element.get(value));
    ondemand::json_type type{};
    check(value.type().get(type));
    if (type != ondemand::json_type::object) continue;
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
        logger->logI(errorPrefix + quotedElement(document, start.data(), reply) + QStringLiteral(", Error: ") + error);
    }
  }
  return result;
}

// Applies every known field of `object`; the first TypeError is kept in `error` and the rest of the object is
// still walked.
template <typename FieldOf, typename Apply>
void applyFields(ondemand::object& object, QString& error, FieldOf fieldOf, Apply apply) {
  for (auto field : object) {
    std::string_view key;
    check(field.unescaped_key().get(key));
    const auto which = fieldOf(key);
    if (which == decltype(which){}) continue;  // unknown key: its value is skipped unread
    ondemand::value value;
    check(field.value().get(value));
    const FieldValue fieldValue = readValue(value);
    if (!error.isEmpty()) continue;
    try {
      apply(which, fieldValue);
    } catch (const TypeError& e) {
      error = QString::fromUtf8(e.what());
    }
  }
}

}  // namespace

BulkReadResult readLiveStreams(QByteArray reply, const std::function<void(XChannel&&)>& sink, const Logger* logger) {
  const QString prefix = QStringLiteral("Error parsing channel item: ");
  return walkArray<XChannel>(reply, sink, logger, prefix, [](ondemand::object& object, QString& error) {
    XChannel channel;
    applyFields(object, error, detail::channelField, [&](detail::ChannelField field, const FieldValue& value) {
      detail::applyChannelField(channel, field, value);
    });
    return channel;
  });
}

BulkReadResult readVodStreams(QByteArray reply, const std::function<void(XStream&&)>& sink, const Logger* logger) {
  const QString prefix = QStringLiteral("Error parsing vod stream item: ");
  return walkArray<XStream>(reply, sink, logger, prefix, [](ondemand::object& object, QString& error) {
    detail::VodBuilder builder;
    applyFields(object, error, detail::vodField,
                [&](detail::VodField field, const FieldValue& value) { builder.apply(field, value); });
    return builder.finish();
  });
}

}  // namespace korvid
