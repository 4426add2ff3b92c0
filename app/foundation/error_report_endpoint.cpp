/*
 * Returns the endpoint text compiled in through the build definition.
 */
#include "app/foundation/error_report_endpoint.h"

namespace korvid {

QString errorReportEndpoint()
{
    return QStringLiteral(KORVID_ERROR_REPORT_ENDPOINT);
}

}  // namespace korvid
