#pragma once

#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_context.h"
#include "app/plex_client/plex_server.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "tests/peers/plex_peers.h"
#include "tests/support/test_environment.h"

#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace korvid::plex::test {

using korvid::test::runTask;
using korvid::test::waitUntil;

// One window's worth of what the Plex client uses, on virtual time, with a started account service stand-in
// that the configuration points at.
struct PlexFixture {
    glaze::VirtualClock clock;
    std::shared_ptr<glaze::Scope> scope = std::make_shared<glaze::Scope>(clock);
    glaze::PreferencesStore store{korvid::test::uniquePreferencesPath()};
    glaze::Preferences prefs{store};
    Logger logger{clock};
    CredentialMask mask;
    peers::PlexAccountService account;
    QStringList lines;  // every line the logger printed, masked

    PlexFixture()
    {
        account.start();
        logger.setCredentialMask(&mask);
        logger.setLineSink([this](const QString& line) { lines << line; });
    }

    PlexContext context()
    {
        PlexContext made{scope, prefs, logger, &mask};
        made.config.accountService = QUrl(QString::fromStdString(account.baseUrl()));
        made.config.linkPage = QStringLiteral("https://link.example/pin");
        made.config.relaySuffix = QStringLiteral("relay.example");
        made.config.libraryIdentifier = QStringLiteral("org.example.library");
        return made;
    }
};

// A connection at `uri` with the service's flags.
inline PlexConnection connectionAt(const QString& uri, bool local = false, bool relay = false)
{
    PlexConnection made;
    made.uri = QUrl(uri);
    made.protocol = made.uri.scheme();
    made.address = made.uri.host();
    made.port = QString::number(made.uri.port());
    made.local = local;
    made.relay = relay;
    return made;
}

inline peers::PeerFaults answering(int status)
{
    peers::PeerFaults faults;
    faults.status = status;
    return faults;
}

inline peers::PeerFaults hanging()
{
    peers::PeerFaults faults;
    faults.hang = true;
    return faults;
}

// Runs `task` while the test moves virtual time: the result (or error) lands when it ends.
template <typename T>
struct Pending {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<> runner;

    explicit Pending(QCoro::Task<T> task) : runner(run(std::move(task))) {}

private:
    QCoro::Task<> run(QCoro::Task<T> task)
    {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    }
};

}  // namespace korvid::plex::test
