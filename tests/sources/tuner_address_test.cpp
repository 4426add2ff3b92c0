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
    // The reason is filled in exactly when the address is refused, so a caller can show it without
    // a further check.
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
    // Mappings are per port. Only port 80 was mapped, so 65001 comes back unchanged.
    EXPECT_EQ(endpoints.port(QHostAddress(QStringLiteral("127.0.0.1")), 65001), 65001);

    // Three entries, of which only the first counts: the second names an address that is not
    // loopback, and the third has a target that is no number. Neither spoils the entry before it.
    qputenv("KORVID_TUNER_PORTS", "127.0.0.1:65001=40200, 10.0.0.5:80=40201,127.0.0.1:80=notaport");
    const homerun::TunerEndpoints fromEnvironment = homerun::TunerEndpoints::fromEnvironment();
    // Removed as soon as it has been read, so that later tests in the same process do not pick up
    // the mapping.
    qunsetenv("KORVID_TUNER_PORTS");
    EXPECT_EQ(fromEnvironment.port(QHostAddress(QStringLiteral("127.0.0.1")), 65001), 40200);
    EXPECT_EQ(fromEnvironment.port(QHostAddress(QStringLiteral("10.0.0.5")), 80), 80);
    EXPECT_EQ(fromEnvironment.port(QHostAddress(QStringLiteral("127.0.0.1")), 80), 80);
}

struct ReachCase {
    const char* name;
    const char* named;
    const char* reached;   // "" for none
    bool standIn = false;  // answered from 127.0.0.1, whose port 80 is mapped
};

class TunerReachRule : public testing::TestWithParam<ReachCase> {};

// A tuner answered from 192.168.1.40, and a stand-in whose port 80 is mapped: what it names on its own name or on
// that address is read from that address; nothing else is.
TEST_P(TunerReachRule, OnlyTheDeviceItselfIsReached)
{
    const ReachCase& c = GetParam();
    const QString named = QString::fromUtf8(c.named);
    homerun::TunerReach tuner{QStringLiteral("1050ABCD"), QHostAddress(QStringLiteral("192.168.1.40")), {}};
    if (c.standIn) {
        // The address is replaced before the mapping is made, since the mapping is entered for
        // tuner.address.
        tuner.address = QHostAddress(QStringLiteral("127.0.0.1"));
        tuner.endpoints.mapLoopback(tuner.address, 80, 40123);
    }
    const std::optional<QUrl> reached = homerun::onTuner(QUrl(named), tuner);
    // A refused URL becomes an empty string here, which matches the "" in the table.
    EXPECT_EQ(reached ? reached->toString(QUrl::FullyEncoded) : QString(), QString::fromUtf8(c.reached));
}

// Host names match without regard to case, and scheme, path, query and a port such as 5004 are
// kept. Port 80 is dropped from an http URL unless it is mapped, when 40123 takes its place. A
// name differing in one character of the id, 1050ABCE, is refused, and so is one without any id.
INSTANTIATE_TEST_SUITE_P(
    Rule, TunerReachRule,
    testing::Values(ReachCase{"CurrentFirmwareName", "http://hdhr-1050ABCD.local:5004/auto/v2.1?duration=60",
                              "http://192.168.1.40:5004/auto/v2.1?duration=60"},
                    ReachCase{"NameInOtherCase", "http://HDHR-1050abcd.LOCAL/lineup.json",
                              "http://192.168.1.40/lineup.json"},
                    ReachCase{"IdName", "https://1050abcd.local/lineup.json", "https://192.168.1.40/lineup.json"},
                    ReachCase{"ItsAddress", "http://192.168.1.40:80/lineup.json", "http://192.168.1.40/lineup.json"},
                    ReachCase{"MappedStandIn", "http://hdhr-1050ABCD.local/lineup.json",
                              "http://127.0.0.1:40123/lineup.json", true},
                    ReachCase{"MappedStandInByAddress", "http://127.0.0.1:80/lineup.json",
                              "http://127.0.0.1:40123/lineup.json", true},
                    ReachCase{"AnotherAddress", "http://192.168.1.41/lineup.json", ""},
                    ReachCase{"AnotherDevicesName", "http://hdhr-1050ABCE.local/lineup.json", ""},
                    ReachCase{"SharedName", "http://hdhomerun.local/lineup.json", ""},
                    ReachCase{"NameOutsideTheLocalDomain", "http://hdhr-1050ABCD.example/lineup.json", ""},
                    ReachCase{"UserPart", "http://admin@hdhr-1050ABCD.local/lineup.json", ""},
                    ReachCase{"OtherScheme", "ftp://hdhr-1050ABCD.local/lineup.json", ""},
                    ReachCase{"NotAnAddress", "lineup.json", ""}),
    test::CaseName());

}  // namespace
}  // namespace korvid
