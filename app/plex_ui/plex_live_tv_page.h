#pragma once

#include "app/plex_client/plex_server.h"
#include "app/plex_ui/plex_ui_services.h"

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <memory>

namespace korvid::plex_ui {

class PlexLiveTvPanel;

// The live-TV page of one linked server: the header "<provider name> · Live TV" with a back arrow, and the panel.
// The page owns the service it is given and releases it when it closes; a back key closes it, as does a channel
// that starts playing (the video shows). GUI thread only.
class PlexLiveTvPage : public QWidget {
    Q_OBJECT
public:
    PlexLiveTvPage(PlexUiServices services, std::shared_ptr<plex::PlexService> service, plex::PlexServer server,
                   const QString& providerName, QWidget* parent = nullptr);
    ~PlexLiveTvPage() override;

    [[nodiscard]] PlexLiveTvPanel* panel() const { return _panel; }
    void close();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<plex::PlexService> _service;
    PlexLiveTvPanel* _panel = nullptr;
    bool _focused = false;
};

// The page's route name for a server: "/plex/<serverId>/live".
[[nodiscard]] QString plexLiveTvRoute(const QString& serverId);

// Opens the live-TV page of the linked server `serverId` from the browser: behind a progress dialog it makes a
// service of its own, finds the server among the account's servers and pins one connection (the stored choice,
// else the automatic one), then pushes the page, which takes the service. A failure closes the progress dialog,
// is logged ("ERROR opening Plex Live TV: <error>") and shown in an error dialog. Completes once the page is
// pushed or the failure told; nothing shows once context's window has gone. GUI thread.
QCoro::Task<> openPlexLiveTv(QWidget* context, PlexUiServices services, QString serverId, QString displayName);

}  // namespace korvid::plex_ui
