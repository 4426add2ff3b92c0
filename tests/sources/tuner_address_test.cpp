// The one rule every reader of a tuner address applies: private and link-local IPv4 addresses only, loopback
// only where the test seam maps it.
#include "app/sources/tuner_address.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid {
namespace {

struct AddressCase {
    const char* name;
    const char* text;
    bool accepted;
};

class TunerAddresses : public testing::TestWithParam<AddressCase> {};

TEST_P(TunerAddresses, OnlyLocalNetworkAddressesPass)
{
    QString reason;
    const auto checked =
        homerun::checkTunerAddress(QString::fromUtf8(GetParam().text), homerun::TunerEndpoints(), &reason);
    EXPECT_EQ(checked.has_value(), GetParam().accepted);
    EXPECT_EQ(reason.isEmpty(), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, TunerAddresses,
    testing::Values(AddressCase{"HomeNetwork", "192.168.1.40", true}, AddressCase{"TenNetwork", "10.0.0.5", true},
                    AddressCase{"OneSevenTwo", "172.20.1.2", true}, AddressCase{"LinkLocal", "169.254.3.4", true},
                    AddressCase{"Public", "8.8.8.8", false},
                    AddressCase{"OutsideOneSevenTwoBlock", "172.32.0.1", false},
                    AddressCase{"LoopbackUnmapped", "127.0.0.1", false},
                    AddressCase{"PathAndQuery", "10.0.0.5/x?", false}, AddressCase{"UserPart", "user@10.0.0.5", false},
                    AddressCase{"WithPort", "10.0.0.5:81", false}, AddressCase{"HostName", "tuner.example", false},
                    AddressCase{"PartOver255", "10.0.0.256", false}, AddressCase{"Empty", "", false}),
    test::CaseName());

TEST(TunerEndpoints, OnlyAMappedLoopbackAddressReachesAStandIn)
{
    homerun::TunerEndpoints endpoints;
    endpoints.mapLoopback(QHostAddress(QStringLiteral("127.0.0.1")), 80, 40123);
    endpoints.mapLoopback(QHostAddress(QStringLiteral("192.168.1.40")), 80, 40124);
    EXPECT_TRUE(homerun::checkTunerAddress(QStringLiteral("127.0.0.1"), endpoints));
    EXPECT_EQ(endpoints.httpUrl(QHostAddress(QStringLiteral("127.0.0.1")), QStringLiteral("/lineup.json")),
              QStringLiteral("http://127.0.0.1:40123/lineup.json"));
    EXPECT_EQ(endpoints.httpUrl(QHostAddress(QStringLiteral("192.168.1.40")), QStringLiteral("/lineup.json")),
              QStringLiteral("http://192.168.1.40/lineup.json"));
    EXPECT_EQ(endpoints.port(QHostAddress(QStringLiteral("127.0.0.1")), 65001), 65001);

    qputenv("KORVID_TUNER_PORTS", "127.0.0.1:65001=40200, 10.0.0.5:80=40201,127.0.0.1:80=notaport");
    const homerun::TunerEndpoints fromEnvironment = homerun::TunerEndpoints::fromEnvironment();
    qunsetenv("KORVID_TUNER_PORTS");
    EXPECT_EQ(fromEnvironment.port(QHostAddress(QStringLiteral("127.0.0.1")), 65001), 40200);
    EXPECT_EQ(fromEnvironment.port(QHostAddress(QStringLiteral("10.0.0.5")), 80), 80);
    EXPECT_EQ(fromEnvironment.port(QHostAddress(QStringLiteral("127.0.0.1")), 80), 80);
}

}  // namespace
}  // namespace korvid
