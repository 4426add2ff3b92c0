#include "glaze/method_channel.h"

#include "glaze/standard_method_codec.h"
#include "glaze/wait_abandoned.h"

#include <atomic>
#include <coroutine>
#include <optional>

namespace glaze {

namespace detail {

// Shared by every copy of one MethodResult. The last copy to go answers "not implemented" when nobody replied.
struct PendingReply {
    explicit PendingReply(BinaryMessenger::BinaryReply send) : reply(std::move(send)) {}
    ~PendingReply()
    {
        if (!replied.exchange(true))
            reply({});
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void answer(const QByteArray& envelope)
    {
        if (!replied.exchange(true))
            reply(envelope);
    }

    BinaryMessenger::BinaryReply reply;
    std::atomic<bool> replied{false};
};

}  // namespace detail

MethodResult::MethodResult(std::shared_ptr<detail::PendingReply> pending) : _pending(std::move(pending)) {}

void MethodResult::success(Value result) const
{
    _pending->answer(StandardMethodCodec::encodeSuccessEnvelope(result));
}

void MethodResult::error(const QString& code, const QString& message, Value details) const
{
    _pending->answer(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() const
{
    _pending->answer({});
}

bool MethodResult::hasReplied() const
{
    return _pending->replied.load();
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, QString name) : _messenger(messenger), _name(std::move(name))
{
}

MethodChannel::~MethodChannel()
{
    _messenger.setMessageHandler(_name, {});
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    if (!handler) {
        // Nobody serving the channel is what "not implemented" means on the wire.
        _messenger.setMessageHandler(_name, {});
        return;
    }
    _messenger.setMessageHandler(
        _name, [handler = std::move(handler)](const QByteArray& message, BinaryMessenger::BinaryReply reply) {
            MethodResult result(std::make_shared<detail::PendingReply>(std::move(reply)));
            QString error;
            std::optional<MethodCall> call = StandardMethodCodec::decodeMethodCall(message, &error);
            if (!call) {
                result.error(QStringLiteral("DECODE_ERROR"), error);
                return;
            }
            handler(*call, result);
        });
}

void MethodChannel::invokeMethod(const QString& method, Value arguments, ReplyCallback onReply)
{
    BinaryMessenger::BinaryReply binaryReply;
    if (onReply) {
        binaryReply = [onReply = std::move(onReply)](const QByteArray& envelope) {
            onReply(StandardMethodCodec::decodeEnvelope(envelope));
        };
    }
    _messenger.send(_name, StandardMethodCodec::encodeMethodCall({method, std::move(arguments)}),
                    std::move(binaryReply));
}

namespace {

// Where a reply meets the coroutine waiting for it. GUI thread only (replies are delivered there).
struct ReplySlot {
    std::optional<MethodReply> reply;
    bool abandoned = false;
    std::coroutine_handle<> waiting;

    void wake()
    {
        if (auto handle = std::exchange(waiting, {}))
            handle.resume();
    }
};

// Held by every copy of a call's reply callback. When the messenger drops the callback unanswered (its pair went
// away with the call still queued), the waiting coroutine is resumed with WaitAbandoned instead of staying
// suspended for good. The messenger drops callbacks on the GUI thread.
struct ReplyKeeper {
    std::shared_ptr<ReplySlot> slot;

    explicit ReplyKeeper(std::shared_ptr<ReplySlot> replySlot) : slot(std::move(replySlot)) {}
    ReplyKeeper(const ReplyKeeper&) = delete;
    ReplyKeeper& operator=(const ReplyKeeper&) = delete;
    ~ReplyKeeper()
    {
        if (slot->reply)
            return;
        slot->abandoned = true;
        slot->wake();
    }
};

// Forgets the waiting coroutine when its frame goes away, so a late reply never resumes a destroyed frame.
// Only the copy that suspended (the one living in the frame) does the forgetting.
struct ReplyAwaiter {
    std::shared_ptr<ReplySlot> slot;
    bool suspended = false;

    ~ReplyAwaiter()
    {
        if (suspended)
            slot->waiting = {};
    }

    [[nodiscard]] bool await_ready() const { return slot->reply.has_value() || slot->abandoned; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        suspended = true;
        slot->waiting = handle;
    }
    MethodReply await_resume()
    {
        if (!slot->reply)
            throw WaitAbandoned{};
        return std::move(*slot->reply);
    }
};

}  // namespace

QCoro::Task<MethodReply> MethodChannel::call(const QString& method, Value arguments)
{
    auto slot = std::make_shared<ReplySlot>();
    auto keeper = std::make_shared<ReplyKeeper>(slot);
    invokeMethod(method, std::move(arguments), [keeper = std::move(keeper)](const MethodReply& reply) {
        keeper->slot->reply = reply;
        keeper->slot->wake();
    });
    // A named awaiter: GCC 12 mishandles the lifetime of temporaries inside co_await expressions.
    ReplyAwaiter awaiter{slot};
    MethodReply reply = co_await awaiter;
    co_return reply;
}

}  // namespace glaze
