/*
 * Combines build-time settings with an environment override to give the index address, and
 * supplies the product site.
 */
#include "app/onboarding/free_streams_config.h"

namespace korvid::onboarding {

FreeStreamsIndexConfig configuredFreeStreamsIndex()
{
    FreeStreamsIndexConfig config{QStringLiteral(KORVID_FREE_STREAMS_API), QStringLiteral(KORVID_FREE_STREAMS_OWNER),
                                  QStringLiteral(KORVID_FREE_STREAMS_REPOSITORY)};
    if (const QString override = qEnvironmentVariable("KORVID_FREE_STREAMS_API"); !override.isEmpty())
        config.apiBase = override;
    // Trailing slashes go, so "api//" becomes "api"; an all-slash value ends up empty, which stops
    // the loop.
    while (config.apiBase.endsWith(u'/'))
        config.apiBase.chop(1);
    return config;
}

QString configuredProductSite()
{
    return QStringLiteral(KORVID_PRODUCT_SITE);
}

}  // namespace korvid::onboarding
