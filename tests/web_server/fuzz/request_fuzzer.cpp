// libFuzzer target over what the web server reads from a request: the first byte picks the input's kind, the rest
// is the input. A crash, a hang or a broken promise below ends the run with an error. The suite also replays the
// seeds through it where no libFuzzer is at hand.
//   0: a request path: none, or segments that are each non-empty text without control characters, never more
//      than the path has "/"-separated parts; a name sent with "%2F" stays one segment;
//   1: a request body: a JSON object, or refused with FormatError (never another error, never a non-object).
#include "app/web_server/api_exchange.h"
#include "app/web_server/request_path.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace korvid;

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

void requestPath(std::string_view path)
{
    const std::optional<QStringList> segments = web::splitRequestPath(path);
    if (!segments)
        return;
    const auto parts = static_cast<qsizetype>(std::count(path.begin(), path.end(), '/')) + 1;
    require(segments->size() <= parts);
    for (const QString& segment : *segments) {
        require(!segment.isEmpty());
        require(
            std::none_of(segment.begin(), segment.end(), [](QChar c) { return c.category() == QChar::Other_Control; }));
    }
}

void requestBody(const QByteArray& body)
{
    try {
        require(web::readJsonObject(body).is_object());
    } catch (const FormatError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        requestPath(input);
    else
        requestBody(QByteArray(input.data(), static_cast<qsizetype>(input.size())));
    return 0;
}
