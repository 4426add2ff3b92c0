#include "app/shell/wiring/forms_wiring.h"

#include "app/catalogue/catalogue_services.h"
#include "app/shell/app.h"
#include "app/shell/app_startup.h"
#include "app/shell/my_home_page.h"

#include <QPointer>

namespace korvid::shell {

onboarding::SourceForms::Links sourceFormLinks(App& app)
{
    onboarding::SourceForms::Links links;
    links.mainScreen = [&app]() -> std::optional<onboarding::SourceForms::MainScreen> {
        QPointer<MyHomePage> home = app.homePage();
        if (!home)
            return std::nullopt;
        return onboarding::SourceForms::MainScreen{
            .handleCategories = [home]() -> QCoro::Task<> {
                if (home)
                    co_await home->handleCategories();
            },
            .refresh =
                [home](bool allowFirstTimeReplace) {
                    if (home)
                        home->refresh(allowFirstTimeReplace);
                },
            .returnToMain =
                [home] {
                    if (home)
                        home->returnToMain();
                },
        };
    };
    links.loadEpgInBackground = [&app] {
        app.startInMainScope(app.startup().loadEpgInBackground());
    };
    links.removal.removeFromProgress = [&app](const QString& name) {
        app.catalogue().progress.removeProvider(name);
    };
    links.start = [&app](QCoro::Task<> task) {
        app.startInMainScope(std::move(task));
    };
    return links;
}

}  // namespace korvid::shell
