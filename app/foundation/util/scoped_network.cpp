#include "app/foundation/util/scoped_network.h"

#include "glaze/scope.h"
#include "glaze/wait_abandoned.h"

#include <QCoreApplication>
#include <QNetworkReply>

#include <coroutine>
#include <utility>

namespace korvid {

ScopedNetwork::ScopedNetwork(std::shared_ptr<const glaze::Scope> scope, QObject* parent)
    : QNetworkAccessManager(parent), _scope(std::move(scope))
{
    if (_scope)
        connect(_scope.get(), &glaze::Scope::ending, this, &ScopedNetwork::abandon);
}

ScopedNetwork::~ScopedNetwork()
{
    // Before the base class deletes the replies: their waiters resume while the manager is still whole.
    abandon();
}

void ScopedNetwork::abandon()
{
    _abandoned = true;
    for (const std::function<void()>& endWait : std::exchange(_abandonWaits, {}))
        endWait();
    for (QNetworkReply* reply : findChildren<QNetworkReply*>()) {
        if (!reply->isFinished())
            reply->abort();
    }
}

QNetworkReply* ScopedNetwork::createRequest(Operation operation, const QNetworkRequest& request,
                                            QIODevice* outgoingData)
{
    QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
    if (_abandoned || (_scope && _scope->ended())) {
        _abandoned = true;
        reply->abort();
    }
    return reply;
}

namespace {

// One wait on a reply. It resumes once: after the reply's finished signal, queued as Qt's own reply wait is, or,
// when its manager abandons the reply, queued on the application, so that a reply the manager deletes as it goes
// still lets its waiter go.
struct ReplyWait {
    std::coroutine_handle<> waiting;
    bool abandoned = false;

    void resume()
    {
        if (auto handle = std::exchange(waiting, {}))
            handle.resume();
    }
};

// Forgets the waiting coroutine when its frame goes first, so that a late turn never resumes a destroyed frame.
struct ReplyWaitAwaiter {
    std::shared_ptr<ReplyWait> wait;
    bool suspended = false;

    ~ReplyWaitAwaiter()
    {
        if (suspended)
            wait->waiting = {};
    }
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        suspended = true;
        wait->waiting = handle;
    }
    void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<> awaitReply(QNetworkReply* reply)
{
    auto* scoped = qobject_cast<ScopedNetwork*>(reply->manager());
    if (!reply->isFinished()) {
        auto wait = std::make_shared<ReplyWait>();
        const QMetaObject::Connection finished = QObject::connect(
            reply, &QNetworkReply::finished, reply, [wait] { wait->resume(); }, Qt::QueuedConnection);
        if (scoped) {
            scoped->_abandonWaits.insert(reply, [wait] {
                wait->abandoned = true;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [wait] { wait->resume(); }, Qt::QueuedConnection);
            });
        }
        ReplyWaitAwaiter awaiter{wait};
        co_await awaiter;
        // An abandoned reply may be gone with its manager: neither is touched any more.
        if (wait->abandoned)
            throw glaze::WaitAbandoned{};
        QObject::disconnect(finished);
        scoped = qobject_cast<ScopedNetwork*>(reply->manager());
        if (scoped)
            scoped->_abandonWaits.remove(reply);
    }
    if (scoped && scoped->abandoned())
        throw glaze::WaitAbandoned{};
}

}  // namespace korvid
