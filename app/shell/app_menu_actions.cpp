#include "app/shell/app_menu_actions.h"

#include "app/caches/file_cache_manager.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/shell/stand_in_page.h"
#include "app/widgets/option_dialog.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "glaze/ui/navigator.h"

#include <array>

namespace korvid::shell {

namespace {

struct ChooserOption {
    const char16_t* title;
    const char16_t* icon;
    const char16_t* page;  // the page pushed after the dialog closed
    const char16_t* navigatingTo;
};

// The five source types, in the order shown; the first has the initial focus.
constexpr std::array<ChooserOption, 5> kOptions{{
    {u"XStream API", u"", u"AddXstream", u"AddXstream"},
    {u"M3U URL", u"", u"AddM3U", u"AddM3U"},
    {u"HDHomeRun Tuner", u"", u"AddHomerun", u"AddHomerun"},
    {u"Free Streams", u"", u"FreeStreamsPage", u"FreeStreamsPage"},
    {u"Plex", u"", u"PlexSetup", nullptr},
}};

}  // namespace

AppMenuActions::AppMenuActions(const glaze::Clock& clock, const Logger& logger, QObject* parent)
    : QObject(parent), _clock(clock), _logger(logger)
{
}

AppMenuActions::ChooserGeometry AppMenuActions::chooserGeometry(QSize viewSize)
{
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
    _clock.singleShot(kDelayMs, this, [this, context = QPointer<QWidget>(appContext)] {
        glaze::Navigator* navigator = context ? glaze::Navigator::of(context) : nullptr;
        if (!navigator) {
            _logger.logI(
                QStringLiteral("AppMenuActions.showAcknowledgementsPage: appContext became unmounted during delay."));
            return;
        }
        const QString name = QStringLiteral("AcknowledgementsPage");
        if (!_openPage || !_openPage(name, *navigator))
            navigator->pushPageRoute(new StandInPage(name), name);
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
        const QString page = QString::fromUtf16(option.page);
        const QString target = option.navigatingTo ? QString::fromUtf16(option.navigatingTo) : QString();
        auto chosen = [this, name, page, target, navigator = QPointer<glaze::Navigator>(navigator)] {
            _logger.logI(name + QStringLiteral(" selected - closing dialog"));
            if (target.isEmpty())
                _logger.logI(QStringLiteral("Dialog closed, opening Plex setup/servers dialog"));
            else
                _logger.logI(QStringLiteral("Dialog closed, navigating to ") + target);
            if (!navigator)
                return;
            _logger.logI(QStringLiteral("AppMenuActions: Navigating to ") + page);
            if (!_openPage || !_openPage(page, *navigator))
                navigator->pushPageRoute(new StandInPage(page), page);
        };
        options.push_back({name, QString::fromUtf16(option.icon), std::move(chosen)});
    }
    widgets::showOptionDialog(*navigator, QStringLiteral("Add Provider"), std::move(options), QStringLiteral("Cancel"),
                              QStringLiteral("AddProviderDialog"), QSize(geometry.maxWidth, geometry.maxHeight));
    _logger.logI(QStringLiteral("AppMenuActions: Add Provider dialog shown"));
}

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
    globals.prefs().clear();
    globals.channelHistory.clear();
    globals.prefs().setString(QStringLiteral("channel_history_full"), QStringLiteral("[]"));
    globals.favorites.clear();
    globals.hiddenCategories = Json::object();
    log.logI(QStringLiteral("resetApp: Cleared preferences in %1ms").arg(clock.monotonicMs() - startMs));
    co_return;
}

}  // namespace korvid::shell
