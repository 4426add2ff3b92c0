/*
 * Carries a chosen Plex row from selection to playback in three awaited steps: fetch the item's
 * details, ask how to play it, then plan the playback and hand it to the player callback. A
 * missing service or a failed playback is reported to the user, while a failed detail fetch is
 * only logged and the row's own item is used instead. The context widget may vanish during a wait,
 * so it is held as a guarded pointer and tested before it is used for the dialog or a snack bar.
 */
#include "app/search/plex_selection.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_artwork.h"
#include "app/plex_client/plex_repository.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_ui/plex_details_dialog.h"
#include "app/search/plex_result.h"

#include "glaze/ui/snack_bars.h"

namespace korvid::search {

namespace {

void showPlexError(const QPointer<QWidget>& context, const QString& text)
{
    if (!context)
        return;
    if (glaze::SnackBars* bars = glaze::SnackBars::of(context))
        bars->show(text);
}

QCoro::Task<plex::PlexItem> detailsOf(const PlexResult& result, const Logger& log)
{
    const plex::PlexItem& item = result.item;
    // Filled both when there is no server and when the fetch throws; success has already returned,
    // so the dereference in the log call below holds a value.
    std::optional<QString> failure;
    try {
        if (item.server)
            co_return co_await result.service->repository().directory().fetchDetails(*item.server, item.ratingKey);
        failure = QStringLiteral("the item has no server");
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    log.logD(QStringLiteral("[Search] Failed to fetch Plex details: %1").arg(*failure));
    co_return item;
}

QCoro::Task<> playPlexItem(QPointer<QWidget> context, XChannelSearch row, plex::PlexItem item, bool resume,
                           PlexPlayer play, const Logger* log)
{
    const std::shared_ptr<plex::PlexService> service = row.plex->service;
    std::optional<QString> failure;
    try {
        plex::PlexPlayPlan plan = service->repository().playback().planPlayback(item);
        // Resume passes on the stored offset, which may be empty, while Play passes an explicit 0:
        // an item left at 90000 ms then starts at its beginning.
        const std::optional<qint64> startMs = resume ? item.viewOffsetMs : std::optional<qint64>(0);
        co_await play(item, std::move(plan), row.providerName, startMs, row.providerName, service);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure)
        co_return;
    log->logW(QStringLiteral("[Search] Failed to play Plex item: %1").arg(*failure));
    showPlexError(context, QString::fromUtf16(kPlexPlaybackFailed));
}

}  // namespace

QCoro::Task<> handlePlexSelection(QPointer<QWidget> context, XChannelSearch row, PlexPlayer play, const Logger* log)
{
    if (!row.plex || !row.plex->service) {
        showPlexError(context, QString::fromUtf16(kPlexServiceUnavailable));
        co_return;
    }
    const std::shared_ptr<const PlexResult> result = row.plex;
    const plex::PlexItem item = co_await detailsOf(*result, *log);
    // The widget can be destroyed while the details are fetched, and the dialog opens over it.
    if (!context)
        co_return;
    const std::optional<plex_ui::PlexPlayChoice> choice = co_await plex_ui::askHowToPlay(
        context, item, plex::plexArtworkAddress(item, result->accountToken), plex_ui::PlexDetailsForm::Brief);
    if (!choice)
        co_return;
    co_await playPlexItem(context, std::move(row), item, *choice == plex_ui::PlexPlayChoice::Resume, std::move(play),
                          log);
}

}  // namespace korvid::search
