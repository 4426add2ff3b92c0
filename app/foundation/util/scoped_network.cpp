#include "app/foundation/util/scoped_network.h"

#include "glaze/scope.h"
#include "glaze/wait_abandoned.h"

#include <QNetworkReply>

#include <QCoroNetworkReply>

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

QCoro::Task<> awaitReply(QNetworkReply* reply)
{
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    const auto* scoped = qobject_cast<const ScopedNetwork*>(reply->manager());
    if (scoped && scoped->abandoned())
        throw glaze::WaitAbandoned{};
}

}  // namespace korvid
