#include "app/shell/ui_notification_service.h"

#include "app/catalogue/broadcast_stream.h"
#include "app/catalogue/catalogue_updates.h"

namespace korvid::shell {

UINotificationService::UINotificationService(QObject* parent) : QObject(parent) {}

void UINotificationService::initialize(CatalogueUpdates& updates, BroadcastStream<QString>& onEpgUpdate)
{
    if (_initialized)
        return;
    _initialized = true;
    updates.onChannelUpdate().listen(this,
                                     [this](const QString& source) { forward(QStringLiteral("channel"), source); });
    updates.onVodUpdate().listen(this, [this](const QString& source) { forward(QStringLiteral("vod"), source); });
    onEpgUpdate.listen(this, [this](const QString& id) { forward(QStringLiteral("epg"), id); });
    updates.onLoadProgress().listen(this, [this](const LoadProgress& progress) {
        if (progress.isComplete)
            forward(QStringLiteral("progress"), progress.dataType);
    });
}

void UINotificationService::forward(const QString& kind, const QString& id)
{
    if (_handler) {
        Handler handler = _handler;  // the handler may unregister itself
        handler(kind, id);
    }
}

}  // namespace korvid::shell
