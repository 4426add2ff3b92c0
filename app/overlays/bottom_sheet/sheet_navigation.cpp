/*
 * Orders closing the sheet against opening what follows it, either after a delay and a focus
 * change or at once.
 */
#include "app/overlays/bottom_sheet/sheet_navigation.h"

#include "app/overlays/bottom_sheet.h"
#include "glaze/clock.h"

namespace korvid::overlays {

namespace {

constexpr int kDrawerAfterCloseMs = 100;

}  // namespace

void closeThenLater(MyBottomSheet& host, const std::function<void()>& onClose, std::function<void()> action)
{
    // onClose may destroy the host, so it is tracked from before that call and checked after it.
    QPointer<MyBottomSheet> owner = &host;
    if (onClose)
        onClose();
    if (!owner || !action)
        return;
    owner->services().clock->singleShot(kDrawerAfterCloseMs, owner, [owner, action = std::move(action)] {
        QMetaObject::invokeMethod(
            owner,
            [owner, action] {
                owner->unfocus();
                action();
            },
            Qt::QueuedConnection);
    });
}

void openSearchDrawer(const SheetServices& services, const std::function<void()>& onClose)
{
    if (onClose)
        onClose();
    // Runs after the close; the list is created only when there is a drawer setter to receive it.
    if (services.setEndDrawerWidget && services.newSearchList)
        services.setEndDrawerWidget(services.newSearchList());
}

}  // namespace korvid::overlays
