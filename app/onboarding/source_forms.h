#pragma once

// The onboarding room holds the add-source forms; this is what they keep per window and need of it.

#include "app/foundation/provider_details.h"
#include "app/foundation/provider_removal.h"
#include "app/onboarding/form_model.h"
#include "app/onboarding/free_streams_repository.h"
#include "app/onboarding/source_page.h"
#include "app/onboarding/tuner_discovery_config.h"
#include "glaze/lifetime.h"

#include <QHostAddress>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace glaze {
class Navigator;
class Scope;
}  // namespace glaze

namespace korvid {
class CCacheManager;
class Globals;
class Logger;
class NoCachePlainManager;
}  // namespace korvid

namespace korvid::onboarding {

class TunerDiscovery;

// What the add-source forms use of their window and what they keep between openings: the form models and the
// names of the records being edited. Two windows never share one. The window's App owns it; GUI thread only.
class SourceForms {
public:
    // The main screen's state, while it exists.
    struct MainScreen {
        std::function<QCoro::Task<>()> handleCategories;
        std::function<void(bool allowFirstTimeReplace)> refresh;
        std::function<void()> returnToMain;
    };
    // What the forms need of their window.
    struct WindowServices {
        std::function<std::optional<MainScreen>()> mainScreen;
        // Whether a Plex server is linked: it counts as a source for leaving the first-run screen.
        std::function<bool()> hasLinkedServer;
        std::function<void()> loadEpgInBackground;
        SourceRemovalServices removal;
        // After a source was saved under a new name: what the window keeps under its old name moves or goes.
        std::function<void(const QString& oldName, const QString& newName)> renamed;
        // Opens a page another room builds over `navigator`.
        std::function<void(WindowPage page, glaze::Navigator& navigator)> openPage;
        // Asks the host to show the UI view.
        std::function<void()> showGlazeView;
        // Plays a live address of `source` (not registered) in this window, as a channel of `groupName`.
        std::function<QCoro::Task<>(QString url, ProviderDetails source, QString groupName)> launchFreeStream;
        // Opens an address in the user's browser; false when the platform refuses.
        std::function<bool(const QString& url)> openExternalUrl;
        // Where the free-streams index lives, and the product's web site ("" when none: the copyright notice
        // button then opens nothing).
        FreeStreamsIndexConfig freeStreamsIndex;
        // Where tuner discovery looks, and what follows programmes it loaded (the current-programme cache).
        TunerDiscoveryConfig tunerDiscovery;
        std::function<void()> guideChanged;
        QString productSite;
        // Runs work nobody awaits; its failures reach the window's error handler.
        std::function<void(QCoro::Task<>)> start;
        // The window's scope: the forms' replies (free streams, tests, discovery) end with it. None in tests that
        // close no window.
        std::shared_ptr<const glaze::Scope> scope;
    };

    SourceForms(Globals& globals, WindowServices services);
    ~SourceForms();
    SourceForms(const SourceForms&) = delete;
    SourceForms& operator=(const SourceForms&) = delete;

    [[nodiscard]] Globals& globals() { return _globals; }
    [[nodiscard]] const Logger& logger() const;
    [[nodiscard]] const WindowServices& services() const { return _services; }
    // Ends with this object: forms outlive it when their window closes.
    [[nodiscard]] glaze::Lifetime::Watch lifetime() const { return _lifetime.watch(); }

    FormModel xstreamAddMap = newXstreamAddMap();
    FormModel m3uAddMap = newM3uAddMap();
    // The name each form's record had when the form opened; "" for a new record.
    QString xstreamEditedName;
    QString m3uEditedName;
    FormModel homerunMap = newHomerunAddMap();
    QString homerunEditedName;

    // The general file cache of this window's forms and free streams.
    CCacheManager& generalCache();
    // The free-streams reference tables, decoded on first use; throws when the built-in language table is unusable.
    const FreeStreamsTables& freeStreamsTables();

    // The account test of an Xtream record: "" when it works, else the user's message.
    QCoro::Task<QString> testXstream(ProviderDetails details);
    // The playlist test: "" when the address gives a playlist with entries, else the user's message.
    QCoro::Task<QString> testM3u(QString url);

    // Writes the registry and waits until the store has it on disk. On failure the registry goes back to
    // `before` (stored again, so the pending write holds the old sources) and the result is false.
    QCoro::Task<bool> persistRegistry(ProviderRegistry before);

    // The window's tuner discovery, made on first use.
    TunerDiscovery& tunerDiscovery();
    // Starts a discovery for the saved record savedName (and the typed address); one that cannot start says so in
    // a long toast and the log. Nobody awaits it.
    void startTunerDiscovery(const QString& savedName, std::optional<QHostAddress> typed);

    // Masks a secret typed into a form in every line and toast of the window from now on, before it is saved.
    void maskSecret(const QString& secret);

    // The network manager of this window's forms and discovery; its replies end with the window's scope.
    QNetworkAccessManager& network();

private:
    QCoro::Task<> discoverTuners(QString savedName, std::optional<QHostAddress> typed);

    Globals& _globals;
    WindowServices _services;
    glaze::Lifetime _lifetime;
    // The waits its end abandons resume from the event loop, after the caches below may have gone: they unwind
    // without touching a cache (its download places included).
    std::unique_ptr<QNetworkAccessManager> _network;
    std::unique_ptr<NoCachePlainManager> _noCache;
    std::unique_ptr<CCacheManager> _cache;
    std::unique_ptr<FreeStreamsTables> _freeStreamsTables;
    std::unique_ptr<TunerDiscovery> _tunerDiscovery;
};

}  // namespace korvid::onboarding
