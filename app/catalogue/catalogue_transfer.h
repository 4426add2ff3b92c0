#pragma once

#include "app/foundation/provider_details.h"
#include "glaze/lifetime.h"
#include "glaze/method_channel.h"
#include "glaze/value.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace korvid {

class CatalogueUpdates;
class Globals;
struct DecodedCatalogue;

struct XStreamData;

// The client window's side of the catalogue hand-over between windows: "providerDataReceived" chunk messages,
// whole or in parts, are assembled, decoded (JSON or FlexBuffers) and handed to the catalogue's merge as a
// hand-over; the registry chunk replaces the window's registry in memory. Nothing of this system sends them; a
// master window ignores them. One per window; GUI thread only.
class CatalogueTransfer {
public:
    // What the hand-over needs of its window besides its values.
    struct WindowServices {
        std::function<bool()> isMasterWindow;
        std::function<std::int64_t()> windowId;
        // The main screen's refresh; an empty function while there is no main screen.
        std::function<std::function<void()>()> mainScreenRefresh;
    };

    CatalogueTransfer(Globals& globals, CatalogueUpdates& updates, WindowServices window)
        : _globals(globals), _updates(updates), _window(std::move(window))
    {
    }

    // "providerDataRequested" or "providerDataReceived"; throws std::invalid_argument for a chunk message of the
    // wrong shape (the host then gets an error answer).
    QCoro::Task<glaze::Value> handleMethodCall(glaze::MethodCall call);

    // Parts of chunks still waiting for their other parts, by chunk type.
    [[nodiscard]] const std::map<QString, std::vector<QByteArray>>& pendingParts() const { return _multiPartBuffers; }

private:
    void handleReceivedDataChunk(const QString& type, const QByteArray& data, bool isFlatBuffer, bool isMultiPart,
                                 qint64 partIndex, qint64 totalParts);
    QCoro::Task<> processChunkData(QString type, QByteArray bytes, bool isFlatBuffer);
    // The catalogue part of one chunk merged as a hand-over; marks the chunk received.
    QCoro::Task<> handOver(QString type, DecodedCatalogue decoded);
    void mergeProviders(const ProviderRegistry& providers);
    void mergeProviderDetails(const glaze::Value& decoded);
    // Refreshes the main screen once the registry, the categories and the channels have all come.
    void refreshWhenWhole();

    Globals& _globals;
    CatalogueUpdates& _updates;
    WindowServices _window;
    std::map<QString, std::vector<QByteArray>> _multiPartBuffers;
    glaze::Lifetime _lifetime;
};

}  // namespace korvid
