#pragma once

#include <QNetworkAccessManager>

#include <QCoroTask>

#include <QHash>

#include <functional>
#include <memory>

class QNetworkReply;

namespace glaze {
class Scope;
}

namespace korvid {

// A window's network manager: its replies belong to the window's scope. When the scope ends, or the manager goes
// first, every running reply is aborted and its waiter (awaitReply) resumes with WaitAbandoned; a request made after
// that fails the same way at once. Without a scope it only ends its waits so when it goes. Its thread only.
class ScopedNetwork final : public QNetworkAccessManager {
    Q_OBJECT
public:
    explicit ScopedNetwork(std::shared_ptr<const glaze::Scope> scope = nullptr, QObject* parent = nullptr);
    ~ScopedNetwork() override;
    ScopedNetwork(const ScopedNetwork&) = delete;
    ScopedNetwork& operator=(const ScopedNetwork&) = delete;

    [[nodiscard]] bool abandoned() const { return _abandoned; }
    // Ends every running reply for good, as the scope's end does.
    void abandon();

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    friend QCoro::Task<> awaitReply(QNetworkReply* reply);

    std::shared_ptr<const glaze::Scope> _scope;
    bool _abandoned = false;
    // What ends the wait on each reply awaited now, for abandon(): it must not go with the reply, which this manager
    // deletes as it goes.
    QHash<QNetworkReply*, std::function<void()>> _abandonWaits;
};

// Waits until reply has finished. Throws WaitAbandoned when its manager is a ScopedNetwork that abandoned it (which it
// does before it goes, so that its waiters are never left suspended for good, nor touch the reply it deletes).
QCoro::Task<> awaitReply(QNetworkReply* reply);

}  // namespace korvid
