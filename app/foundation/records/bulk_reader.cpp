#include "app/foundation/records/bulk_reader.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/records/detail/stream_fields.h"
#include "app/foundation/records/utf8_text.h"

#include <simdjson.h>

namespace korvid {

namespace ondemand = simdjson::ondemand;
using detail::FieldValue;

namespace {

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
      out.text = textFromUtf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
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

// Walks the array of `reply`; for each object element, `readObject(object)` returns the record or throws
// TypeError. The whole object is always consumed, so one bad field never desynchronises the walk.
template <typename Record, typename ReadObject>
BulkReadResult walkArray(QByteArray& reply, const std::function<void(Record&&)>& sink, const Logger* logger,
                         const char* what, ReadObject readObject) {
  const qsizetype size = reply.size();
  reply.reserve(size + static_cast<qsizetype>(simdjson::SIMDJSON_PADDING));
  const simdjson::padded_string_view view(reply.constData(), static_cast<std::size_t>(size),
                                          static_cast<std::size_t>(reply.capacity()));
  ondemand::parser parser;
  ondemand::document document;
  check(parser.iterate(view).get(document));
  ondemand::array array;
  if (document.get_array().get(array)) throw FormatError("Expected a JSON list");

  BulkReadResult result;
  qsizetype index = -1;
  for (auto element : array) {
    ++index;
    ondemand::value value;
    check(element.get(value));
    ondemand::json_type type{};
    check(value.type().get(type));
    if (type != ondemand::json_type::object) continue;
    ondemand::object object;
    check(value.get_object().get(object));
    QString error;
    Record record = readObject(object, error);
    if (error.isEmpty()) {
      sink(std::move(record));
      ++result.kept;
    } else {
      ++result.skipped;
      if (logger) logger->logW(QStringLiteral("%1: skipped element %2: %3").arg(QString::fromLatin1(what)).arg(index).arg(error));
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
  return walkArray<XChannel>(reply, sink, logger, "get_live_streams", [](ondemand::object& object, QString& error) {
    XChannel channel;
    applyFields(object, error, detail::channelField, [&](detail::ChannelField field, const FieldValue& value) {
      detail::applyChannelField(channel, field, value);
    });
    return channel;
  });
}

BulkReadResult readVodStreams(QByteArray reply, const std::function<void(XStream&&)>& sink, const Logger* logger) {
  return walkArray<XStream>(reply, sink, logger, "get_vod_streams", [](ondemand::object& object, QString& error) {
    detail::VodBuilder builder;
    applyFields(object, error, detail::vodField,
                [&](detail::VodField field, const FieldValue& value) { builder.apply(field, value); });
    return builder.finish();
  });
}

}  // namespace korvid
