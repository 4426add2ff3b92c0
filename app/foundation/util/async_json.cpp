#include "app/foundation/util/async_json.h"

#include "glaze/compute.h"

namespace korvid::util {

Json decodeJson(const QString& text)
{
    try {
        return Json::parse(text.toUtf8().toStdString());
    } catch (const Json::parse_error& e) {
        throw FormatError(e.what());
    }
}

QCoro::Task<Json> asyncJsonDecode(const QString& text)
{
    if (!decodesOffThread(text))
        co_return decodeJson(text);
    // The task is made in its own statement: GCC 12 mishandles a capturing lambda temporary that lives inside a
    // co_await expression (its captures get destroyed twice).
    auto decoding = glaze::compute([copy = text] { return decodeJson(copy); });
    co_return co_await std::move(decoding);
}

QCoro::Task<Json> asyncJsonDecodeMap(const QString& text)
{
    auto decoding = asyncJsonDecode(text);
    Json value = co_await std::move(decoding);
    if (!value.is_object())
        throw FormatError("Expected JSON object, got " + utf8(jsonKindName(value)));
    co_return value;
}

}  // namespace korvid::util
