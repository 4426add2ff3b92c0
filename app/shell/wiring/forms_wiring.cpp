#include "app/shell/wiring/forms_wiring.h"

#include "app/catalogue/catalogue_pipeline.h"
#include "app/shell/app.h"
#include "app/shell/app_startup.h"
#include "app/shell/my_home_page.h"

#include <QPointer>

namespace korvid::shell {

onboarding::SourceForms::WindowServices sourceFormServices(App& app)
{
    onboarding::SourceForms::WindowServices services;
    services.mainScreen = [&app]() -> std::optional<onboarding::SourceForms::MainScreen> {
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
    services.loadEpgInBackground = [&app] {
        app.startInMainScope(app.startup().loadEpgInBackground());
    };
    services.removal.removeFromProgress = [&app](const QString& name) {
        app.catalogue().progress.removeProvider(name);
    };
    services.start = [&app](QCoro::Task<> task) {
        app.startInMainScope(std::move(task));
    };
    return services;
}

}  // namespace korvid::shell
