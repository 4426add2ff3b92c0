#pragma once

#include "app/caches/http_cache.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/provider_details.h"
#include "app/foundation/records/category_name_cache.h"
#include "app/sources/xstream_utils.h"
#include "tests/support/case_names.h"
#include "tests/peers/xtream_panel.h"

#include <glaze/clock.h>

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace korvid::test {

// Everything a source function needs on the test's (GUI) thread, over a fresh HTTP cache directory.
struct SourcesHarness {
    glaze::SystemClock clock;
    Logger logger{clock};
    QNetworkAccessManager network;
    simple_http_cache::HttpCache httpCache{logger, clock, network};
    CategoryNameCache names{&logger};
    XtreamFetchContext fetch{logger, httpCache, {}};
    XtreamParseContext parse{logger, names};
};

// The source a panel knows, with the panel's credentials.
inline ProviderDetails panelSource(const peers::XtreamPanel& panel, const std::string& baseUrl)
{
    ProviderDetails source;
    source.name = QStringLiteral("Panel");
    source.url = QString::fromStdString(baseUrl);
    source.username = QString::fromStdString(panel.options().account.username);
    source.password = QString::fromStdString(panel.options().account.password);
    return source;
}

// Standard output of a block of code: what the logger printed.
class CapturedOutput {
public:
    CapturedOutput() { testing::internal::CaptureStdout(); }
    ~CapturedOutput()
    {
        if (!_taken) {
            testing::internal::GetCapturedStdout();
        }
    }
    QString take()
    {
        _taken = true;
        return QString::fromStdString(testing::internal::GetCapturedStdout());
    }

private:
    bool _taken = false;
};

}  // namespace korvid::test
