#pragma once

#include "glaze/method_channel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace korvid::test {

// The host's end of one window's channel, for tests of the app's side: it records every call the app makes (in
// order, with its arguments), answers each by a script (a fixed reply per method, or a function; unscripted methods
// are answered with null, as this system's host does), and sends the host's calls to the app. GUI thread only.
class FakeHost {
public:
    using Responder = std::function<glaze::MethodReply(const glaze::MethodCall& call)>;

    FakeHost(glaze::BinaryMessenger& hostEnd, const QString& channelName);

    // Scripts: the same reply to every call of `method`, or a function of the call.
    void answer(const QString& method, glaze::Value result);
    void answerNotImplemented(const QString& method);
    void answerError(const QString& method, const QString& code, const QString& message = {});
    void respond(const QString& method, Responder responder);
    // Holds the replies to `method` until release() (a call in flight).
    void hold(const QString& method);
    void release(const QString& method);

    [[nodiscard]] const std::vector<glaze::MethodCall>& calls() const { return _calls; }
    [[nodiscard]] QStringList methods() const;
    // The calls of one method, in order.
    [[nodiscard]] std::vector<glaze::MethodCall> callsOf(const QString& method) const;
    void clear() { _calls.clear(); }

    // A host call to the app; the app's answer arrives later (see lastReply()).
    void send(const QString& method, glaze::Value arguments = {});
    [[nodiscard]] const std::vector<glaze::MethodReply>& replies() const { return _replies; }

private:
    glaze::MethodChannel _channel;
    std::vector<glaze::MethodCall> _calls;
    std::map<QString, Responder> _script;
    std::map<QString, std::vector<glaze::MethodResult>> _held;
    std::map<QString, bool> _holding;
    std::vector<glaze::MethodReply> _replies;
};

}  // namespace korvid::test
