#pragma once

#include <QString>

namespace korvid {

// The error-report endpoint this build was configured with (CMake cache variable KORVID_ERROR_REPORT_ENDPOINT, an
// https address serving "/error.php"); empty when none was given, and then reports are never sent.
QString errorReportEndpoint();

}  // namespace korvid
