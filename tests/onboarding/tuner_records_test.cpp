// The pure parts of tuner discovery: which broadcast addresses a machine's networks give, which senders count as
// on a network, and what a device's replies turn into.
#include "app/onboarding/tuner_networks.h"
#include "app/onboarding/tuner_records.h"
#include "app/sources/tuner_lineup.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::onboarding::test {
namespace {

LocalNetwork net(const char* address, int prefix)
{
    // The address keeps its host bits, as a network interface reports it; applying the prefix is
    // left to the functions under test.
    return {QHostAddress(QString::fromLatin1(address)), prefix};
}

// One machine's networks, and the broadcast addresses that must come out of them after duplicates
// and IPv6 entries are dropped.
struct NetworksCase {
    const char* name;
    std::vector<LocalNetwork> networks;
    std::vector<const char*> broadcasts;  // one per distinct network, in order
};

class DiscoveryNetworks : public testing::TestWithParam<NetworksCase> {};

TEST_P(DiscoveryNetworks, OneBroadcastPerNetworkByItsRealMask)
{
    const NetworksCase& c = GetParam();
    QStringList got;
    for (const LocalNetwork& network : distinctNetworks(QList<LocalNetwork>(c.networks.begin(), c.networks.end())))
        got.append(broadcastAddress(network).toString());
    QStringList expected;
    for (const char* broadcast : c.broadcasts)
        expected.append(QString::fromLatin1(broadcast));
    EXPECT_EQ(got, expected);
}

// In TwoNetworksInOrder the third address falls in the first one's /24, so it adds nothing and the
// first appearance decides the order.
INSTANTIATE_TEST_SUITE_P(
    Table, DiscoveryNetworks,
    testing::Values(
        NetworksCase{"TwoAddressesOneNetwork", {net("192.168.1.20", 24), net("192.168.1.30", 24)}, {"192.168.1.255"}},
        NetworksCase{"Slash16", {net("10.0.5.7", 16)}, {"10.0.255.255"}},
        NetworksCase{"Slash20", {net("172.16.4.9", 20)}, {"172.16.15.255"}},
        NetworksCase{"Slash30", {net("192.168.7.9", 30)}, {"192.168.7.11"}},
        NetworksCase{"SingleHost", {net("127.0.0.1", 32)}, {"127.0.0.1"}},
        NetworksCase{"TwoNetworksInOrder",
                     {net("192.168.2.4", 24), net("10.1.0.2", 8), net("192.168.2.9", 24)},
                     {"192.168.2.255", "10.255.255.255"}},
        NetworksCase{"IPv6LeftOut", {net("fe80::1", 64), net("192.168.3.3", 24)}, {"192.168.3.255"}}),
    korvid::test::CaseName());

struct SenderCase {
    const char* name;
    LocalNetwork network;
    const char* sender;
    bool on;
};

class DiscoverySender : public testing::TestWithParam<SenderCase> {};

TEST_P(DiscoverySender, CountsOnlyOnItsNetwork)
{
    const SenderCase& c = GetParam();
    EXPECT_EQ(onNetwork(QHostAddress(QString::fromLatin1(c.sender)), c.network), c.on);
}

INSTANTIATE_TEST_SUITE_P(Table, DiscoverySender,
                         testing::Values(SenderCase{"SameSlash24", net("192.168.1.20", 24), "192.168.1.77", true},
                                         SenderCase{"NextSlash24", net("192.168.1.20", 24), "192.168.2.77", false},
                                         SenderCase{"InsideSlash16", net("10.0.5.7", 16), "10.0.200.1", true},
                                         SenderCase{"OutsideSlash30", net("192.168.7.9", 30), "192.168.7.12", false},
                                         SenderCase{"PublicSender", net("192.168.1.20", 24), "8.8.8.8", false},
                                         SenderCase{"IPv6Sender", net("192.168.1.20", 24), "::1", false}),
                         korvid::test::CaseName());

TEST(TunerLineup, EntriesGetTheIdsAndDeviceScopedGuideKeysOfEveryCatalogueLoad)
{
    // Five entries, two of them unusable: 3.1 has no URL and the bare 7 is not an object. They are
    // to be skipped one by one without losing the rest, so three channels come out.
    const QByteArray body = R"([{"GuideNumber":"2.1","GuideName":"KTWO","URL":"http://192.168.1.40:5004/auto/v2.1"},
        {"GuideNumber":"3.1","GuideName":"NoUrl"}, 7,
        {"GuideNumber":"4.1","GuideName":"KFOUR","URL":"http://hdhr-10aa.local:5004/auto/v4.1"},
        {"GuideNumber":"5.1","GuideName":"KFIVE","URL":"http://tuner.example:5004/auto/v5.1"}])";
    const homerun::TunerReach tuner{QStringLiteral("10AA"), QHostAddress(QStringLiteral("192.168.1.40")), {}};
    const std::optional<std::vector<XChannel>> channels = readTunerLineup(body, tuner);
    ASSERT_TRUE(channels);
    // The checks below index up to 2, so a shorter list has to stop the test here.
    ASSERT_EQ(channels->size(), 3u);
    EXPECT_EQ((*channels)[0].name, QStringLiteral("2.1 - KTWO"));
    EXPECT_EQ((*channels)[0].link, QStringLiteral("http://192.168.1.40:5004/auto/v2.1"));
    // The host name holds the device's ID, 10AA, in lower case. It is replaced by the address the
    // device was reached at, while port and path stay as they were.
    EXPECT_EQ((*channels)[1].link, QStringLiteral("http://192.168.1.40:5004/auto/v4.1")) << "on the device's own name";
    EXPECT_EQ((*channels)[2].link, QStringLiteral("http://tuner.example:5004/auto/v5.1")) << "another host stays";
    // Ids count the entries kept, not the positions in the reply: 2.1 gets 1001, and 4.1 gets 1002
    // although it is the fourth element.
    EXPECT_EQ((*channels)[0].streamId, 1001);
    EXPECT_EQ((*channels)[1].streamId, 1002) << "a skipped entry took an id";
    EXPECT_EQ((*channels)[1].categoryId, homerun::tunerCategory().categoryId);
    EXPECT_EQ((*channels)[1].epgChannelId, homerun::tunerGuideKey(QStringLiteral("10AA"), QStringLiteral("4.1")));
    // Two devices can carry the same channel number, so the key must differ by device or their
    // guides would mix.
    EXPECT_NE(homerun::tunerGuideKey(QStringLiteral("10AA"), QStringLiteral("4.1")),
              homerun::tunerGuideKey(QStringLiteral("10BB"), QStringLiteral("4.1")));
    // Unlike a bad entry, a bad body gives no list at all: first an object where an array is due,
    // then an array behind bytes that are not valid JSON.
    EXPECT_FALSE(readTunerLineup(R"({"GuideNumber":"2.1"})", tuner));
    EXPECT_FALSE(readTunerLineup("\xff\xfe[]", tuner));
}

// One discover.json body and the exact problem text it must give.
struct DeviceCase {
    const char* name;
    const char* body;
    const char* problem;  // "" when the device reads
};

class TunerDeviceReply : public testing::TestWithParam<DeviceCase> {};

TEST_P(TunerDeviceReply, ReadsOnlyAWholeDevice)
{
    const DeviceCase& c = GetParam();
    QString problem;
    const std::optional<TunerDevice> device = readTunerDevice(c.body, &problem);
    EXPECT_EQ(problem, QString::fromUtf8(c.problem));
    // Device and problem exclude each other: a caller gets either a device and an empty text, or
    // no device and a reason.
    EXPECT_EQ(device.has_value(), problem.isEmpty());
}

// A DeviceID of the wrong type counts as missing, so the number 7 gives the same text as no
// DeviceID at all. Text that is not JSON and JSON that is not an object share one message too.
INSTANTIATE_TEST_SUITE_P(
    Table, TunerDeviceReply,
    testing::Values(
        DeviceCase{"Whole", R"({"DeviceID":"10AA","FriendlyName":"Duo","DeviceAuth":"k","LineupURL":"http://x"})", ""},
        DeviceCase{"NotAnObject", "[1]", "its discover.json is not a JSON object"},
        DeviceCase{"NotJson", "<html>", "its discover.json is not a JSON object"},
        DeviceCase{"NoDeviceId", R"({"FriendlyName":"Duo","DeviceAuth":"k"})", "its discover.json has no DeviceID"},
        DeviceCase{"NumericDeviceId", R"({"DeviceID":7,"FriendlyName":"Duo","DeviceAuth":"k"})",
                   "its discover.json has no DeviceID"},
        DeviceCase{"NoAuth", R"({"DeviceID":"10AA","FriendlyName":"Duo"})", "its discover.json has no DeviceAuth"}),
    korvid::test::CaseName());

}  // namespace
}  // namespace korvid::onboarding::test
