/*
 * Makes a free playlist one of the user's sources: it picks an unused name, builds the record and
 * puts it into the shared registry in memory before asking the forms to persist it. Once that has
 * worked, the main screen, when there is one, loads the channels. The forms can go away during a
 * co_await, so the lifetime watch taken at the start is checked after each one, before anything of
 * theirs is used again.
 */
#include "app/onboarding/free_streams_saving.h"

#include "app/foundation/error_handler.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/onboarding/free_streams_catalogue.h"
#include "app/onboarding/free_streams_repository.h"
#include "app/onboarding/source_forms.h"

#include <stdexcept>

namespace korvid::onboarding {

namespace {

const QString kContext = QStringLiteral("FreeStreams");

}  // namespace

QString generateUniqueName(const ProviderRegistry& registry, const QString& base)
{
    if (!registry.contains(base))
        return base;
    for (int n = 2;; ++n) {
        QString candidate = QStringLiteral("%1 (%2)").arg(base).arg(n);
        if (!registry.contains(candidate))
            return candidate;
    }
}

ProviderDetails freePlaylistRecord(const QString& name, const QString& downloadUrl)
{
    ProviderDetails record;
    record.name = name;
    record.m3uUrl = downloadUrl;
    record.hls = false;
    record.vodEnabled = false;
    record.enabled = true;
    record.epgEnabled = true;
    record.adultFilter = true;
    return record;
}

QCoro::Task<bool> saveFreePlaylist(SourceForms& forms, FreeStreamsPlaylist playlist)
{
    const Logger& log = forms.logger();
    Globals& globals = forms.globals();
    const glaze::Lifetime::Watch lifetime = forms.lifetime();
    try {
        // Checked before the registry is touched, so a refused address leaves nothing to undo.
        if (!isDownloadableAddress(playlist.downloadUrl))
            throw std::runtime_error("its address is not an http or https address");
        const QString name = generateUniqueName(globals.pds, playlist.providerDisplayName());
        // The copy must come before the insert: it is the state without the new source that
        // persistRegistry gets.
        const ProviderRegistry before = globals.pds;
        globals.pds.insertOrAssign(name, Provider{freePlaylistRecord(name, playlist.downloadUrl)});
        if (!co_await forms.persistRegistry(before))
            throw std::runtime_error("the sources could not be written to disk");
        // The source is already stored here, so the answer is true even though there is no one
        // left to show it to.
        if (lifetime.ended())
            co_return true;
        const std::optional<SourceForms::MainScreen> home =
            forms.services().mainScreen ? forms.services().mainScreen() : std::nullopt;
        // Without a main screen only the reload is lost, so this reports an error yet still
        // returns true.
        if (!home) {
            ErrorHandler::handleError(log, QStringLiteral("Unable to refresh UI after saving ") + name, kContext);
            co_return true;
        }
        util::showToastLong(log, QStringLiteral("Saved %1. Loading channels...").arg(name));
        co_await home->handleCategories();
        if (!lifetime.ended())
            home->refresh(false);
        co_return true;
    } catch (const std::exception& error) {
        const QString text = QString::fromStdString(error.what());
        if (lifetime.ended())
            co_return false;
        log.logW(QStringLiteral("Failed to save free stream provider: %1 - ").arg(text));
        ErrorHandler::handleError(log, QStringLiteral("Unable to save this playlist: ") + text, kContext);
        // A write that failed took the entry out again; a failed reload leaves it stored.
        co_return FreeStreamsRepository::isPlaylistSaved(globals.pds, playlist.downloadUrl);
    }
}

}  // namespace korvid::onboarding
