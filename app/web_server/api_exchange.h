#pragma once

#include "app/foundation/records/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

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

// Runs `task` on the window's (GUI) thread and waits for it; false, with the task not run, once the window or its
// server went. Server threads only. The task may still run after a false answer: it holds what it uses.
using WindowHop = std::function<bool(std::function<void()> task)>;

// What the GUI thread answers: a status and one JSON object. A long answer sets `nextPiece` instead: the server's
// thread calls it until it gives "" and writes each piece as it comes (chunked), reading the window through `hop`
// a short slice at a time, so the window never stalls on it. None: the window went, and the answer breaks off.
struct ApiReply {
    int status = 200;
    Json body = Json::object();
    std::function<std::optional<std::string>(const WindowHop& hop)> nextPiece{};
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
