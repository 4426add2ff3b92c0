/*
 * Builds and reads the small pieces that the messages between the GUI thread and the catalogue
 * worker share. A request's id and background flag are read once into a RequestEcho, which then
 * writes them into an outgoing message. The remaining functions turn received values into text and
 * answer a message of the wrong type.
 */
#include "app/catalogue/worker_protocol.h"

#include "glaze/value_json.h"

namespace korvid::catalogue_protocol {

bool isReservedSourceName(const QString& name)
{
    return name == kRequestId || name == kBackgroundProcessing || name == kCategoriesOnly ||
           name == kCurrentTimestamp || name == kPerformanceData || name == kHdhomerunMap || name == kAppElapsedMicros;
}

QString valueText(const glaze::Value& value)
{
    if (value.isString())
        return value.string();
    if (value.isNull())
        return QStringLiteral("null");
    return QString::fromStdString(glaze::valueToJson(value).dump());
}

RequestEcho RequestEcho::fromRequest(const glaze::ValueMap& request)
{
    RequestEcho echo;
    const glaze::Value& id = request.value(kRequestId);
    // A number is turned into its text, so an id of 7 is echoed as "7". A null id stays null,
    // which makes appendTo leave the key out.
    if (!id.isNull())
        echo.requestId = id.isString() ? id : glaze::Value(valueText(id));
    echo.backgroundProcessing = request.value(kBackgroundProcessing) == glaze::Value(true);
    return echo;
}

void RequestEcho::appendTo(glaze::ValueMap& message) const
{
    if (!requestId.isNull())
        message.insert(kRequestId, requestId);
    message.insert(kBackgroundProcessing, backgroundProcessing);
}

QString valueTypeName(const glaze::Value& value)
{
    switch (value.type()) {
        case glaze::Value::Type::Null:
            return QStringLiteral("Null");
        case glaze::Value::Type::Bool:
            return QStringLiteral("bool");
        case glaze::Value::Type::Int:
            return QStringLiteral("int");
        case glaze::Value::Type::Double:
            return QStringLiteral("double");
        case glaze::Value::Type::String:
            return QStringLiteral("String");
        case glaze::Value::Type::Bytes:
            return QStringLiteral("Uint8List");
        case glaze::Value::Type::List:
            return QStringLiteral("List<dynamic>");
        case glaze::Value::Type::Map:
            // Map shares the return below the switch, so the function returns a name on every
            // path.
            break;
    }
    return QStringLiteral("Map<String, dynamic>");
}

glaze::Value invalidMessageReply(const glaze::Value& received)
{
    // The key is plain "error", not kError ("_error").
    return glaze::ValueMap{{QStringLiteral("error"),
                            QStringLiteral("Invalid message type received. Expected Map<String, dynamic> but got ") +
                                valueTypeName(received)}};
}

}  // namespace korvid::catalogue_protocol
