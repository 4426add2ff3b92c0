#pragma once

#include "app/coverage_views/coverage_view_services.h"

namespace korvid::shell {

class App;

// The guide coverage views' view of the window.
coverage_views::CoverageViewServices coverageViewServices(App& app);

}  // namespace korvid::shell
