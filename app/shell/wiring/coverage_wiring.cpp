#include "app/shell/wiring/coverage_wiring.h"

#include "app/epg/epg_pipeline.h"
#include "app/foundation/util/toast.h"
#include "app/shell/app.h"

namespace korvid::shell {

coverage_views::CoverageViewServices coverageViewServices(App& app)
{
    coverage_views::CoverageViewServices services{app.epg().coverage, app.clock(), {}, {}};
    services.start = [&app](QCoro::Task<> task) {
        app.startInMainScope(std::move(task));
    };
    services.toast = [&app](const QString& text, const QString& description, int durationMs) {
        util::showToastFor(app.logger(), description.isEmpty() ? text : text + QLatin1Char('\n') + description,
                           durationMs);
    };
    return services;
}

}  // namespace korvid::shell
