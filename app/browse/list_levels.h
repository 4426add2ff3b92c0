#pragma once

#include "app/widgets/image_requests.h"
#include "app/browse/browse_services.h"
#include "app/browse/list_levels_state.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace glaze {
class Clock;
}

namespace korvid {
class Globals;
}

namespace korvid::browse {

using widgets::ImageRequests;

// The browser in the main screen's start drawer (ListLevels): a holder that lives as long as the main screen and
// makes a fresh ListLevelsState each time the drawer opens, closing it when the drawer closes. It also holds
// what outlives one opening: the registered state, the last accepted refresh, the instance counter, the logo
// requests, and the pending launch of a chosen channel. One per window. GUI thread only.
class ListLevels : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshThrottleMs = 500;
    static constexpr int kLaunchDelayMs = 300;
    static constexpr int kLogoSize = 200;

    ListLevels(Globals& globals, const glaze::Clock& clock, BrowseServices services, QWidget* parent = nullptr);
    ~ListLevels() override;

    // The throttled refresh of the open browser: a call less than 500 ms after the last accepted one is dropped.
    void refreshDrawer();
    [[nodiscard]] int acceptedRefreshes() const { return _acceptedRefreshes; }

    // The state of the current opening, or null while the drawer is closed.
    [[nodiscard]] ListLevelsState* state() const { return _state; }
    void setCurrentState(ListLevelsState* state) { _registered = state; }
    [[nodiscard]] ListLevelsState* currentState() const { return _registered; }
    int nextInstanceNumber() { return ++_instanceCounter; }

    [[nodiscard]] Globals& globals() { return _globals; }
    [[nodiscard]] const glaze::Clock& clock() const { return _clock; }
    [[nodiscard]] const BrowseServices& services() const { return _services; }
    [[nodiscard]] ImageRequests& logos() { return *_logos; }

    // Starts the channel 300 ms from now; the choice is held here, so it starts although the browser has closed.
    void launchLater(const ExtendedChannelInfo& launch);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void closeState();

    Globals& _globals;
    const glaze::Clock& _clock;
    BrowseServices _services;
    ImageRequests* _logos;
    QPointer<ListLevelsState> _state;
    QPointer<ListLevelsState> _registered;
    std::int64_t _lastAcceptedMs = 0;
    int _instanceCounter = 0;
    int _acceptedRefreshes = 0;
};

}  // namespace korvid::browse
