/*
 * Opens a page or the source chooser on behalf of the menus, and empties the app's data on a
 * reset. Both menu actions take the same path: a missing context ends in a log line and a toast,
 * otherwise a one-shot timer runs and the context is looked at again before its navigator is used.
 * What finally opens comes from the callbacks given to setPages, so they must be set before the
 * timer fires or an option is chosen. The reset stands apart from the class and works on Globals
 * in a fixed order.
 */
#include "app/shell/app_menu_actions.h"

#include "app/caches/file_cache_manager.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/widgets/option_dialog.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "glaze/ui/navigator.h"

#include <array>

namespace korvid::shell {

namespace {

// Holds plain pointers to string literals, so the table can be constexpr; openChooser turns them
// into QString each time it builds the dialog.
struct ChooserOption {
    const char16_t* title;
    const char16_t* icon;
    onboarding::SourcePage page;  // opened after the dialog closed
};

// The five source types, in the order shown; the first has the initial focus.
constexpr std::array<ChooserOption, 5> kOptions{{
    {u"XStream API", u"", onboarding::SourcePage::AddXstream},
    {u"M3U URL", u"", onboarding::SourcePage::AddM3U},
    {u"HDHomeRun Tuner", u"", onboarding::SourcePage::AddHomerun},
    {u"Free Streams", u"", onboarding::SourcePage::FreeStreams},
    {u"Plex", u"", onboarding::SourcePage::PlexSetup},
}};

}  // namespace

AppMenuActions::AppMenuActions(const glaze::Clock& clock, const Logger& logger, QObject* parent)
    : QObject(parent), _clock(clock), _logger(logger)
{
}

// An 800x480 view is small landscape: inset 8, width min(480, 768) = 480, height 480 - 16 = 464. A
// 400x800 view gets inset 16, width 368 and height 768.
AppMenuActions::ChooserGeometry AppMenuActions::chooserGeometry(QSize viewSize)
{
    // Both comparisons are strict, so a square view or one whose shorter side is exactly 600 gets
    // the larger inset.
    const bool smallLandscape =
        std::min(viewSize.width(), viewSize.height()) < 600 && viewSize.width() > viewSize.height();
    const int inset = smallLandscape ? 8 : 16;
    return {inset, std::min(480, viewSize.width() - 32), viewSize.height() - 2 * inset};
}

void AppMenuActions::showAcknowledgementsPage(QWidget* appContext)
{
    if (!appContext) {
        _logger.logI(
            QStringLiteral("AppMenuActions.showAcknowledgementsPage: appContext is not mounted. Cannot push page."));
        util::showToastShort(_logger, QStringLiteral("Error: Cannot open Acknowledgements (context issue)."));
        return;
    }
    // The widget may be destroyed during the delay, so the callback holds it in a QPointer, which
    // then reads as null, and looks the navigator up only when it fires.
    _clock.singleShot(kDelayMs, this, [this, context = QPointer<QWidget>(appContext)] {
        glaze::Navigator* navigator = context ? glaze::Navigator::of(context) : nullptr;
        if (!navigator) {
            _logger.logI(
                QStringLiteral("AppMenuActions.showAcknowledgementsPage: appContext became unmounted during delay."));
            return;
        }
        // Without a page factory the action ends here silently; calling an empty std::function
        // would throw.
        if (_pages.makeAcknowledgements)
            navigator->pushPageRoute(_pages.makeAcknowledgements(), QStringLiteral("AcknowledgementsPage"));
    });
}

void AppMenuActions::showAddProviderDialog(QWidget* appContext)
{
    if (!appContext) {
        _logger.logI(
            QStringLiteral("AppMenuActions.showAddProviderDialog: appContext is not mounted. Cannot show dialog."));
        util::showToastShort(_logger, QStringLiteral("Error: Cannot open Add Provider dialog (context issue)."));
        return;
    }
    _clock.singleShot(kDelayMs, this, [this, context = QPointer<QWidget>(appContext)] {
        // openChooser uses the navigator without a null check, so this test is its precondition.
        if (!context || !glaze::Navigator::of(context)) {
            _logger.logI(
                QStringLiteral("AppMenuActions.showAddProviderDialog: appContext became unmounted during delay."));
            return;
        }
        openChooser(context);
    });
}

void AppMenuActions::openChooser(QWidget* appContext)
{
    glaze::Navigator* navigator = glaze::Navigator::of(appContext);
    const ChooserGeometry geometry = chooserGeometry(navigator->view()->size());
    std::vector<widgets::DialogOption> options;
    for (const ChooserOption& option : kOptions) {
        const QString name = QString::fromUtf16(option.title);
        const onboarding::SourcePage page = option.page;
        // The callback runs long after this function has returned, so it copies the name and page
        // and holds the navigator weakly; a navigator that is gone by then ends the choice after
        // the log lines.
        auto chosen = [this, name, page, navigator = QPointer<glaze::Navigator>(navigator)] {
            _logger.logI(name + QStringLiteral(" selected - closing dialog"));
            // Only the log text differs for Plex; every option goes on to the same openSourcePage
            // callback.
            if (page == onboarding::SourcePage::PlexSetup)
                _logger.logI(QStringLiteral("Dialog closed, opening Plex setup/servers dialog"));
            else
                _logger.logI(QStringLiteral("Dialog closed, navigating to ") + onboarding::routeName(page));
            if (!navigator)
                return;
            _logger.logI(QStringLiteral("AppMenuActions: Navigating to ") + onboarding::routeName(page));
            if (_pages.openSourcePage)
                _pages.openSourcePage(page, *navigator);
        };
        options.push_back({name, QString::fromUtf16(option.icon), std::move(chosen)});
    }
    widgets::showOptionDialog(*navigator, QStringLiteral("Add Provider"), std::move(options), QStringLiteral("Cancel"),
                              QStringLiteral("AddProviderDialog"), QSize(geometry.maxWidth, geometry.maxHeight));
    _logger.logI(QStringLiteral("AppMenuActions: Add Provider dialog shown"));
}

// Nothing is awaited in the body, so the steps run in one go on the calling thread, with no event
// loop turn between them.
QCoro::Task<> resetApp(Globals& globals, const glaze::Clock& clock)
{
    const Logger& log = globals.logger();
    // Every window drops its registry, favourites, history and filters and stops playing before the store is
    // cleared, so none of them writes the deleted sources back (App's clear listener).
    globals.pds.clear();
    globals.saveProviderDetails();
    log.logI(QStringLiteral("resetApp: Cleared provider details"));

    std::int64_t startMs = clock.monotonicMs();
    emptyAllFileStores(log, clock);
    log.logI(QStringLiteral("resetApp: Emptied the file caches in %1ms").arg(clock.monotonicMs() - startMs));

    startMs = clock.monotonicMs();
    // The store is cleared before the empty channel history is written; the other way round the
    // clear would remove that entry again.
    globals.prefs().clear();
    globals.channelHistory.clear();
    globals.prefs().setString(QStringLiteral("channel_history_full"), QStringLiteral("[]"));
    globals.favorites.clear();
    globals.hiddenCategories = Json::object();
    log.logI(QStringLiteral("resetApp: Cleared preferences in %1ms").arg(clock.monotonicMs() - startMs));
    co_return;
}

}  // namespace korvid::shell
