/*
 * Answers the app's method calls from a per-method script and keeps a log of them. The channel
 * handler logs each call first, then parks its result if the method is on hold; otherwise it runs
 * the scripted responder, or replies success with no value when there is none. The fixed-answer
 * setters all store a responder through respond(), so a later one for the same method replaces the
 * earlier. Calls in the other direction go out through send(), whose replies gather in arrival
 * order.
 */
#include "tests/support/fake_host.h"

namespace korvid::test {

namespace {

void reply(const glaze::MethodResult& result, const glaze::MethodReply& answer)
{
    switch (answer.kind) {
        case glaze::MethodReply::Kind::Success:
            result.success(answer.result);
            break;
        case glaze::MethodReply::Kind::Error:
            result.error(answer.errorCode, answer.errorMessage, answer.errorDetails);
            break;
        case glaze::MethodReply::Kind::NotImplemented:
            result.notImplemented();
            break;
    }
}

}  // namespace

FakeHost::FakeHost(glaze::BinaryMessenger& hostEnd, const QString& channelName) : _channel(hostEnd, channelName)
{
    _channel.setMethodCallHandler([this](const glaze::MethodCall& call, const glaze::MethodResult& result) {
        _calls.push_back(call);
        if (_holding[call.method]) {
            _held[call.method].push_back(result);
            return;
        }
        const auto scripted = _script.find(call.method);
        if (scripted == _script.end()) {
            result.success();
            return;
        }
        reply(result, scripted->second(call));
    });
}

void FakeHost::answer(const QString& method, glaze::Value result)
{
    respond(method, [result = std::move(result)](const glaze::MethodCall&) {
        return glaze::MethodReply{glaze::MethodReply::Kind::Success, result, {}, {}, {}};
    });
}

void FakeHost::answerNotImplemented(const QString& method)
{
    respond(method, [](const glaze::MethodCall&) { return glaze::MethodReply{}; });
}

void FakeHost::answerError(const QString& method, const QString& code, const QString& message)
{
    respond(method, [code, message](const glaze::MethodCall&) {
        return glaze::MethodReply{glaze::MethodReply::Kind::Error, {}, code, message, {}};
    });
}

void FakeHost::respond(const QString& method, Responder responder)
{
    _script[method] = std::move(responder);
}

void FakeHost::hold(const QString& method)
{
    _holding[method] = true;
}

// Answers the parked calls in the order they arrived, by the script as it stands now: hold(m), two
// calls, answer(m, 5), release(m) gives both calls 5. Only the results were parked, not the
// arguments, so a responder run from here gets a call with empty arguments.
void FakeHost::release(const QString& method)
{
    // Cleared before replying, so a call that a reply sets off is answered at once instead of
    // parked.
    _holding[method] = false;
    std::vector<glaze::MethodResult> held = std::move(_held[method]);
    _held.erase(method);
    for (const glaze::MethodResult& result : held) {
        const auto scripted = _script.find(method);
        if (scripted == _script.end())
            result.success();
        else
            reply(result, scripted->second(glaze::MethodCall{method, {}}));
    }
}

QStringList FakeHost::methods() const
{
    QStringList names;
    for (const glaze::MethodCall& call : _calls)
        names << call.method;
    return names;
}

std::vector<glaze::MethodCall> FakeHost::callsOf(const QString& method) const
{
    std::vector<glaze::MethodCall> matching;
    for (const glaze::MethodCall& call : _calls) {
        if (call.method == method)
            matching.push_back(call);
    }
    return matching;
}

void FakeHost::send(const QString& method, glaze::Value arguments)
{
    _channel.invokeMethod(method, std::move(arguments),
                          [this](const glaze::MethodReply& answer) { _replies.push_back(answer); });
}

}  // namespace korvid::test
