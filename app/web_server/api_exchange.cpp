/*
 * Turns the raw parts of a request into checked values: the method's name into an enum, the body
 * into a JSON object or a FormatError.
 */
#include "app/web_server/api_exchange.h"

#include <QStringDecoder>

namespace korvid::web {

Method methodFromText(std::string_view method)
{
    if (method == "GET")
        return Method::Get;
    if (method == "POST")
        return Method::Post;
    if (method == "PUT")
        return Method::Put;
    if (method == "DELETE")
        return Method::Delete;
    // The comparison is case-sensitive, so "get" ends here too.
    return Method::Other;
}

Json readJsonObject(const QByteArray& body)
{
    // Stateless makes a character cut off at the end an error instead of a remainder kept for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens only when the QString is built, so hasError() must come after it.
    static_cast<void>(QString(utf8(body)));
    if (utf8.hasError())
        throw FormatError("The body is not UTF-8 text");
    // With exceptions off, a syntax error comes back as a discarded value.
    Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        throw FormatError("The body is not JSON");
    if (!parsed.is_object())
        throw FormatError("The body is not a JSON object");
    return parsed;
}

}  // namespace korvid::web
