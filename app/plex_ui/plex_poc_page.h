#pragma once

#include "app/plex_client/plex_account_records.h"
#include "app/plex_client/plex_library.h"
#include "app/plex_client/plex_server.h"
#include "app/plex_ui/plex_ui_services.h"
#include "glaze/ui/theme.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace glaze {
class Timer;
}

namespace korvid::plex_ui {

// How the wizard was opened: from the setup entry (mode 0), or from the browser for a linked server (mode 2, the
// server locked, its display name and the kind of section to preselect).
struct PlexPocPageOptions {
    int mode = 0;
    std::optional<QString> lockedServerId;
    std::optional<QString> displayName;
    std::optional<QString> requestedSectionType;
};

enum class WizardStep { SignIn, SelectServer, TestConnection, ChooseCollections, Save };

// The Plex setup wizard: sign in with a PIN (and choose a Plex Home user), pick one of the account's servers, race
// its addresses, tick the collections the browser shows and save them into the server's registry entry. It owns
// its Plex service and releases it when it closes; every continuation re-checks that the page still lives. Arrows
// move focus, Return/Enter selects, Escape/Backspace steps back (closing at the first step). GUI thread only.
class PlexPocPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 3000;
    static constexpr int kProbeSize = 40;

    PlexPocPage(PlexUiServices services, PlexPocPageOptions options, QWidget* parent = nullptr);
    ~PlexPocPage() override;

    [[nodiscard]] WizardStep step() const { return _step; }
    [[nodiscard]] bool isSignedIn() const { return _token && !_token->isEmpty(); }
    [[nodiscard]] bool canProgressToNextStep() const;
    [[nodiscard]] bool canSave() const;
    [[nodiscard]] const QStringList& enabledSectionKeys() const { return _enabledSectionKeys; }
    [[nodiscard]] const std::optional<plex::PlexServer>& selectedServer() const { return _selectedServer; }
    [[nodiscard]] const std::vector<plex::PlexLibrarySection>& sections() const { return _sections; }
    [[nodiscard]] bool hasService() const { return _service != nullptr; }
    [[nodiscard]] bool isPolling() const { return _pollTimer != nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Frame and step machine.
    QCoro::Task<> bootstrapService();
    void runAction(const QString& label, std::function<QCoro::Task<>()> action, const QString& focusAfter);
    QCoro::Task<> runActionTask(QString label, std::function<QCoro::Task<>()> action, QString focusAfter);
    void setStep(WizardStep step);
    void goToNextStep();
    void goBack();
    void saveAndClose();
    void close();
    void showSnack(const QString& text, int durationMs = 4000);
    void start(QCoro::Task<> task);
    void render();
    // Gives focus to the step's main control (or the first enabled button); true when the main control took it.
    bool focusPreferred();
    QWidget* buildHeader();
    QWidget* buildProgress();
    QWidget* buildNavigation();
    QWidget* buildStepContent();
    [[nodiscard]] QString providerLabel() const;
    [[nodiscard]] bool isServerLocked() const;

    // Sign-in and home users.
    QWidget* buildSignInStep();
    QWidget* buildHomeUserCard();
    QCoro::Task<> requestPin();
    void startAutoPollLoop();
    void stopAutoPollLoop();
    QCoro::Task<> pollForToken(bool automatic);
    QCoro::Task<> handOverToken(QString token);
    void openVerificationUrl();
    void copyUserCode();
    QCoro::Task<> loadExistingToken();
    QCoro::Task<> loadHomeUsers();
    QCoro::Task<> chooseHomeUser(plex::PlexHomeUser user);
    QCoro::Task<> signOut();
    void maybeAutoDiscoverServers();

    // Servers, connection and collections.
    QWidget* buildSelectServerStep();
    QWidget* buildTestConnectionStep();
    QWidget* buildChooseCollectionsStep();
    QWidget* buildSaveStep();
    QCoro::Task<> discoverServers();
    void applySavedServerSelection();
    void setSelectedServer(const plex::PlexServer& server, bool resetState);
    void persistSelectedConnection(const plex::PlexConnection& connection);
    QCoro::Task<> testServerConnections();
    [[nodiscard]] plex::PlexServer serverWithPreferredConnection() const;
    std::optional<plex::PlexConnection> nextUntriedConnection(const QStringList& tried) const;
    QCoro::Task<> loadSections(QStringList triedUris = {});
    QCoro::Task<> loadSectionsForWizard();
    void applySavedSectionSelection();
    void applySectionFilter();
    QCoro::Task<> loadItems(QStringList triedUris = {});
    // True when the registry holds the choice.
    bool saveEnabledSectionsForMain();

    PlexUiServices _services;
    PlexPocPageOptions _options;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _body;

    // Life cycle.
    std::shared_ptr<plex::PlexService> _service;
    bool _initializing = true;
    QString _error;

    WizardStep _step = WizardStep::SignIn;
    bool _focusStepControl = true;  // the step's main control takes focus as soon as it is enabled
    bool _busy = false;

    // Sign-in.
    std::optional<plex::PlexPin> _pin;
    std::optional<QString> _token;
    std::unique_ptr<glaze::Timer> _pollTimer;
    std::vector<plex::PlexHomeUser> _homeUsers;
    std::optional<plex::PlexHomeUser> _selectedHomeUser;

    // Servers and connection.
    std::vector<plex::PlexServer> _servers;
    std::optional<plex::PlexServer> _selectedServer;
    QString _selectedConnectionUri;
    std::optional<plex::PlexConnection> _testedConnection;
    bool _testingConnections = false;
    QString _connectionError;  // a failed connection test, shown by its own step with "Retry"
    bool _autoDiscoveryStarted = false;
    std::optional<QString> _lastServerId;
    bool _hasSavedServer = false;
    bool _userPickedServer = false;

    // Collections.
    std::vector<plex::PlexLibrarySection> _sections;
    bool _sectionsLoading = false;
    std::optional<plex::PlexLibrarySection> _selectedSection;
    QStringList _enabledSectionKeys;
    bool _liveTvAvailable = false;
    std::optional<QString> _lastSectionId;
    bool _hasSavedSection = false;
    bool _savedSectionApplied = false;
    std::optional<QString> _requestedSectionType;
    QStringList _probeTitles;
    int _probeCount = 0;
};

}  // namespace korvid::plex_ui
