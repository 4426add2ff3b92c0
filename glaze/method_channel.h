#pragma once

#include "glaze/value.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace glaze {

// One end of a window's message pipe between the host and the app. The engine makes the two ends of each
// window; bytes sent on one end reach the handler registered for that channel name on the other end.
// send() may be called from any thread; handlers and replies always run on the GUI thread, in send order.
class BinaryMessenger {
public:
    using BinaryReply = std::function<void(const QByteArray& reply)>;
    using BinaryHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

    virtual ~BinaryMessenger() = default;
    // onReply gets an empty array when no handler is registered for the channel on the other end.
    virtual void send(const QString& channel, QByteArray message, BinaryReply onReply = {}) = 0;
    // Replaces the channel's handler; an empty handler unregisters it.
    virtual void setMessageHandler(const QString& channel, BinaryHandler handler) = 0;
};

struct MethodCall {
    QString method;
    Value arguments;
};

// How a call was answered: a value, an error (code, message, details) or "not implemented".
struct MethodReply {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    Value result;
    QString errorCode;
    QString errorMessage;
    Value errorDetails;

    [[nodiscard]] bool isSuccess() const { return kind == Kind::Success; }
    bool operator==(const MethodReply&) const = default;
};

namespace detail {
struct PendingReply;
}

// The single answer to one incoming call. Copies share the answer: the first reply wins and later ones are
// ignored. A call whose every copy is dropped without a reply is answered "not implemented", so a caller never
// waits forever. May be answered from any thread; the answer is delivered on the GUI thread.
class MethodResult {
public:
    explicit MethodResult(std::shared_ptr<detail::PendingReply> pending);
    void success(Value result = {}) const;
    void error(const QString& code, const QString& message = {}, Value details = {}) const;
    void notImplemented() const;
    [[nodiscard]] bool hasReplied() const;

private:
    std::shared_ptr<detail::PendingReply> _pending;
};

// A named method channel over a messenger, with the standard method codec.
class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall& call, MethodResult result)>;
    using ReplyCallback = std::function<void(const MethodReply& reply)>;

    MethodChannel(BinaryMessenger& messenger, QString name);
    ~MethodChannel();  // unregisters the handler
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    [[nodiscard]] const QString& name() const { return _name; }

    // Serves incoming calls on the GUI thread; an empty handler makes every call "not implemented".
    void setMethodCallHandler(Handler handler);
    // Sends a call; any thread. onReply (optional) runs on the GUI thread with the decoded answer; a reply that
    // cannot be decoded arrives as an error with code "DECODE_ERROR".
    void invokeMethod(const QString& method, Value arguments = {}, ReplyCallback onReply = {});
    // The same, awaited. GUI thread. Throws WaitAbandoned when the messenger drops the call unanswered (the
    // window's pipe is gone), so the caller's coroutine ends instead of waiting for good.
    [[nodiscard]] QCoro::Task<MethodReply> call(const QString& method, Value arguments = {});

private:
    BinaryMessenger& _messenger;
    QString _name;
};

}  // namespace glaze
