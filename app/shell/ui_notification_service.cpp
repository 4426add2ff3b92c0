/*
 * Turns four announcement streams into CatalogueChange values and passes each to the one
 * registered handler.
 */
#include "app/shell/ui_notification_service.h"

#include "app/catalogue/broadcast_stream.h"
#include "app/catalogue/catalogue_updates.h"

namespace korvid::shell {

UINotificationService::UINotificationService(QObject* parent) : QObject(parent) {}

void UINotificationService::initialize(CatalogueUpdates& updates, BroadcastStream<QString>& onEpgUpdate)
{
    // Listening a second time would deliver each announcement twice.
    if (_initialized)
        return;
    _initialized = true;
    using Kind = CatalogueChange::Kind;
    updates.onChannelUpdate().listen(this, [this](const QString& source) { forward({Kind::channels, source}); });
    updates.onVodUpdate().listen(this, [this](const QString& source) { forward({Kind::vod, source}); });
    // The id itself is not passed on: "all" sets wholeGuide, and any other id gives a guide change
    // with an empty source.
    onEpgUpdate.listen(this, [this](const QString& id) { forward({Kind::guide, {}, id == u"all"}); });
    updates.onLoadProgress().listen(this, [this](const LoadProgress& progress) {
        // Progress within a stage is not forwarded, only its completion.
        if (progress.isComplete)
            forward({Kind::loadStep, progress.providerName});
    });
}

void UINotificationService::forward(const CatalogueChange& change)
{
    if (_handler) {
        Handler handler = _handler;  // the handler may unregister itself
        handler(change);
    }
}

}  // namespace korvid::shell
