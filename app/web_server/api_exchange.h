#pragma once

#include "app/foundation/records/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace korvid::web {

enum class Method { Get, Post, Put, Delete, Other };

// One request of the JSON interface as the server's thread hands it to the GUI thread: copied out of the
// connection, so the GUI thread never touches the socket.
struct ApiRequest {
    Method method = Method::Other;
    QStringList segments;  // the decoded path segments after "api"
    QByteArray body;
    QString authorization;  // the Authorization header as sent
    QString peerAddress;
};

// What the GUI thread answers: a status and one JSON object. A large answer sets `deferredBody` instead: it is
// built on the server's thread from copies the GUI thread took, so writing it never holds the window.
struct ApiReply {
    int status = 200;
    Json body = Json::object();
    std::function<Json()> deferredBody{};
};

inline ApiReply errorReply(int status, const char* error)
{
    return {status, Json{{"error", error}}};
}

inline ApiReply errorReply(int status, const char* error, const QString& message)
{
    return {status, Json{{"error", error}, {"message", message.toStdString()}}};
}

// A request whose window closed while its route waited.
inline ApiReply windowGoneReply()
{
    return errorReply(503, "Server stopping");
}

Method methodFromText(std::string_view method);

// The request body as a JSON object: valid UTF-8, valid JSON, an object. Throws FormatError with the reason.
Json readJsonObject(const QByteArray& body);

}  // namespace korvid::web
