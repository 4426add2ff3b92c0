/*
 * Gives the coverage views the guide's coverage data, the window's clock and logger, and a way to
 * start tasks in the main scope.
 */
#include "app/shell/wiring/coverage_wiring.h"

#include "app/epg/epg_pipeline.h"
#include "app/shell/app.h"

namespace korvid::shell {

coverage_views::CoverageViewServices coverageViewServices(App& app)
{
    coverage_views::CoverageViewServices services{app.epg().coverage, app.clock(), app.logger(), {}};
    services.start = [&app](QCoro::Task<> task) {
        app.startInMainScope(std::move(task));
    };
    return services;
}

}  // namespace korvid::shell
