// The test-only variables that point tuner discovery at stand-ins: only loopback values are taken, so a variable
// left set can never turn discovery towards another host.
#include "app/onboarding/tuner_discovery_config.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::onboarding::test {
namespace {

// One row of the table: the raw text of both variables and what the configuration must make of it.
// The expected networks are compared in order as "address/prefix" text, and an empty list means
// that no part of the variable may be taken.
struct VariableCase {
    const char* name;
    const char* networks;  // KORVID_TUNER_NETWORKS
    const char* guide;     // KORVID_TUNER_GUIDE_SERVICE
    std::vector<const char*> expectedNetworks;
    bool guideTaken;
};

class TunerDiscoveryVariables : public testing::TestWithParam<VariableCase> {
protected:
    // The environment belongs to the whole process, so values left set here would reach any later
    // test that reads the same configuration.
    ~TunerDiscoveryVariables() override
    {
        qunsetenv("KORVID_TUNER_NETWORKS");
        qunsetenv("KORVID_TUNER_GUIDE_SERVICE");
    }
};

TEST_P(TunerDiscoveryVariables, TakeLoopbackValuesOnly)
{
    const VariableCase& c = GetParam();
    qputenv("KORVID_TUNER_NETWORKS", c.networks);
    qputenv("KORVID_TUNER_GUIDE_SERVICE", c.guide);
    // Read only once both variables are set, because the configuration is built from the
    // environment.
    const TunerDiscoveryConfig config = configuredTunerDiscovery();
    QStringList networks;
    for (const LocalNetwork& network : config.networks())
        networks.append(QStringLiteral("%1/%2").arg(network.address.toString()).arg(network.prefixLength));
    QStringList expected;
    for (const char* network : c.expectedNetworks)
        expected.append(QString::fromLatin1(network));
    EXPECT_EQ(networks, expected);
    EXPECT_EQ(config.guideService == QString::fromLatin1(c.guide), c.guideTaken) << config.guideService.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, TunerDiscoveryVariables,
    testing::Values(
        VariableCase{"Loopback", "127.0.0.1/32", "http://127.0.0.1:8080", {"127.0.0.1/32"}, true},
        VariableCase{"LanNetworkLeftOut", "192.168.1.5/24", "http://192.168.1.5:8080", {}, false},
        VariableCase{"MixedKeepsLoopback", "192.168.1.5/24, 127.0.0.1/8", "https://127.0.0.1", {"127.0.0.1/8"}, false},
        VariableCase{"Unreadable", "tuners", "http://127.0.0.1:8080/api", {}, false}),
    korvid::test::CaseName());

}  // namespace
}  // namespace korvid::onboarding::test
