// The tuner protocol's bytes: requests as they travel, the CRC, and the reply reader over chunks that split,
// join, cut or damage packets.
#include "app/sources/homerun_packets.h"
#include "tests/peers/tuner_control_peer.h"
#include "tests/peers/tuner_discover_peer.h"
#include "tests/support/test_environment.h"
#include "tests/support/case_names.h"

#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>

namespace korvid {
namespace {

using homerun::ControlReplyReader;

QByteArray rawBytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int value : values)
        out.append(static_cast<char>(value));
    return out;
}

// The payload is two items, each a tag byte, a length byte and the text with its closing NUL,
// which the length counts: "/tuner1/lockkey" has 15 characters, so its item starts with 3 and 16.
// A length byte holds at most 255, so neither text may pass 254 characters here.
QByteArray reply(const std::string& name, const std::string& value)
{
    // The braces make a string of these two characters; parentheses would mean a repeat count and
    // a character.
    std::string payload{char(3), static_cast<char>(name.size() + 1)};
    payload += name + '\0';
    payload += std::string{char(4), static_cast<char>(value.size() + 1)} + value + '\0';
    return QByteArray::fromStdString(peers::tunerPacket(5, payload));
}

// The packet with its CRC made anew after an edit.
QByteArray recrc(const QByteArray& packet)
{
    // With the old CRC an edited packet could be refused for that alone, and the check the edit
    // aims at would go untested.
    return packet.chopped(4) + homerun::getCrc32(packet.chopped(4));
}

TEST(HomerunPackets, RequestsTravelAsTheTunerReadsThem)
{
    const QByteArray get = homerun::createGetMessage(0, QStringLiteral("lockkey"));
    // 4 bytes of header, 2 + 16 for the name item and 4 of CRC. The length field, 0x0012 = 18,
    // counts the item alone.
    ASSERT_EQ(get.size(), 26);
    EXPECT_EQ(get.first(6), rawBytes({0x00, 0x04, 0x00, 0x12, 0x03, 0x10}));
    EXPECT_EQ(get.sliced(6, 16), QByteArray("/tuner0/lockkey\0", 16));

    // The usual check input for CRC-32: the result is 0xCBF43926, here with its lowest byte first.
    const QByteArray crc = homerun::getCrc32("123456789");
    EXPECT_EQ(crc, rawBytes({0x26, 0x39, 0xF4, 0xCB}));
    // The CRC goes last, least significant byte first.
    const QByteArray packet = homerun::createGetMessage(1, QStringLiteral("status"));
    EXPECT_EQ(packet.last(4), homerun::getCrc32(packet.chopped(4)));

    // Zero and a negative number both stand for no key, and the packet then has no key item at
    // all.
    for (const std::int64_t noKey : {0LL, -1LL}) {
        const QByteArray set = homerun::createSetMessage(1, QStringLiteral("channel"), QStringLiteral("auto:5"), noKey);
        EXPECT_EQ(set.size(), 4 + (2 + 16) + (2 + 7) + 4) << noKey;
        // The CRC is cut off first, since its bytes could hold this pair by chance.
        EXPECT_FALSE(set.chopped(4).contains(rawBytes({0x15, 0x04}))) << noKey;
    }
    const QByteArray keyed =
        homerun::createSetMessage(1, QStringLiteral("channel"), QStringLiteral("auto:5"), 0x8a0b0c0d);
    // The key item comes last in the payload, and the key travels highest byte first, unlike the
    // CRC. This key has its top bit set, so it would not fit a signed 32-bit integer.
    EXPECT_EQ(keyed.chopped(4).last(6), rawBytes({0x15, 0x04, 0x8a, 0x0b, 0x0c, 0x0d}));
    // The length grows by the key item's 6 bytes to 33; header and CRC stay uncounted.
    EXPECT_EQ(keyed.mid(2, 2), rawBytes({0x00, 2 + 16 + 2 + 7 + 6}));
}

TEST(HomerunPackets, TheDiscoverRequestIsSixteenBytesAndTheirCrc)
{
    const QByteArray request = homerun::discoverRequest();
    ASSERT_EQ(request.size(), 20);
    EXPECT_EQ(request.first(16), rawBytes({0x00, 0x02, 0x00, 0x0C, 0x01, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x04, 0xFF,
                                           0xFF, 0xFF, 0xFF}));
    const QByteArray crc = homerun::getCrc32(request.first(16));
    EXPECT_EQ(request.last(4), crc);
}

struct ChunkCase {
    const char* name;
    std::vector<QByteArray> chunks;
    std::vector<std::string> names;  // the replies read, in order
    // The size of the problem list after the last chunk; a reply that only waits for more bytes
    // adds nothing to it.
    int problems;
};

class ReplyChunks : public testing::TestWithParam<ChunkCase> {};

TEST_P(ReplyChunks, ReadsWholePacketsAndDropsDamagedOnes)
{
    // One reader serves the whole row, so a packet begun in one chunk can be finished by a later
    // one.
    ControlReplyReader reader;
    QStringList problems;
    std::vector<std::string> names;
    for (const QByteArray& chunk : GetParam().chunks) {
        // The chunk alone in its own buffer: a read past its end shows under the address sanitizer.
        const std::unique_ptr<char[]> exact(new char[static_cast<std::size_t>(chunk.size())]);
        std::copy(chunk.begin(), chunk.end(), exact.get());
        // fromRawData does not copy, and the buffer is freed before the next chunk comes, so the
        // reader has to keep its own copy of unfinished bytes.
        for (const homerun::ControlReply& read :
             reader.feed(QByteArray::fromRawData(exact.get(), chunk.size()), problems))
            names.push_back(read.name.toStdString() + "=" + read.value.toStdString());
    }
    EXPECT_EQ(names, GetParam().names);
    EXPECT_EQ(problems.size(), GetParam().problems) << problems.join(u'\n').toStdString();
}

const QByteArray kLocked = reply("/tuner0/lockkey", "192.168.1.9");
const QByteArray kFree = reply("/tuner1/lockkey", "none");

QByteArray withBadCrc(QByteArray packet)
{
    // Flipping one bit is sure to change the byte, whatever the CRC was.
    packet[packet.size() - 1] = static_cast<char>(packet.back() ^ 0x01);
    return packet;
}

QByteArray withItemLength(QByteArray packet, int length)
{
    // After the 4 header bytes come the first item's tag, at 4, and its length, at 5.
    packet[5] = static_cast<char>(length);
    return recrc(packet);
}

QByteArray withTag(QByteArray packet, char tag)
{
    packet[4] = tag;
    return recrc(packet);
}

// Most rows put the good kFree after the damage, to show that reading goes on. The three-way split
// cuts kFree inside its header, at 3, and inside its name, at 13. A length of 200 would carry the
// first item to byte 206 of a 40-byte packet.
INSTANTIATE_TEST_SUITE_P(
    HomerunPackets, ReplyChunks,
    testing::Values(
        ChunkCase{
            "TwoRepliesInOneChunk", {kLocked + kFree}, {"/tuner0/lockkey=192.168.1.9", "/tuner1/lockkey=none"}, 0},
        ChunkCase{"OneReplySplitOverThreeChunks",
                  {kFree.first(3), kFree.sliced(3, 10), kFree.sliced(13)},
                  {"/tuner1/lockkey=none"},
                  0},
        ChunkCase{"ATruncatedReplyWaitsAndReadsNothing", {kFree.chopped(5)}, {}, 0},
        ChunkCase{"AnItemRunningPastItsPayloadIsDropped",
                  {withItemLength(kLocked, 200) + kFree},
                  {"/tuner1/lockkey=none"},
                  1},
        ChunkCase{"ABadCrcIsDropped", {withBadCrc(kLocked) + kFree}, {"/tuner1/lockkey=none"}, 1},
        ChunkCase{"AnUnknownTagIsDropped", {withTag(kLocked, 9), kFree}, {"/tuner1/lockkey=none"}, 1},
        ChunkCase{"AnErrorNameIsDropped", {reply("ERROR: resource locked", "") + kFree}, {"/tuner1/lockkey=none"}, 1},
        ChunkCase{"AnotherPacketTypeIsDropped",
                  {QByteArray::fromStdString(peers::tunerPacket(3, "")), kFree},
                  {"/tuner1/lockkey=none"},
                  1},
        ChunkCase{"AnOverLongLengthDropsWhatIsHeld",
                  {rawBytes({0x00, 0x05, 0xff, 0xff, 0x03}), kFree},
                  {"/tuner1/lockkey=none"},
                  1}),
    test::CaseName());

struct DiscoverCase {
    const char* name;
    QByteArray datagram;
    bool accepted;
};

// The conversion goes by size, so zero bytes inside the items survive it.
QByteArray discoverReply(const QByteArray& items, quint16 type = 3)
{
    return QByteArray::fromStdString(peers::tunerPacket(type, items.toStdString()));
}

// Two items of 2 + 4 bytes. The second holds the device id, 10 5A BC DE, read as "105ABCDE"; the
// first six bytes alone make a reply without an id.
const QByteArray kDeviceItems = rawBytes({0x01, 0x04, 0x00, 0x00, 0x00, 0x01, 0x02, 0x04, 0x10, 0x5A, 0xBC, 0xDE});

class DiscoverReplies : public testing::TestWithParam<DiscoverCase> {};

TEST_P(DiscoverReplies, OnlyAWholeWellFormedReplyIsTaken)
{
    QString problem;
    const std::optional<homerun::DiscoverReply> read = homerun::parseDiscoverReply(GetParam().datagram, &problem);
    EXPECT_EQ(read.has_value(), GetParam().accepted) << problem.toStdString();
    // The expectation above does not stop the test, so a wrongly refused reply must not be
    // dereferenced.
    if (read) {
        EXPECT_EQ(read->deviceId, QStringLiteral("105ABCDE"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    HomerunPackets, DiscoverReplies,
    testing::Values(DiscoverCase{"Whole", discoverReply(kDeviceItems), true},
                    DiscoverCase{"BadCrc", withBadCrc(discoverReply(kDeviceItems)), false},
                    DiscoverCase{"AnotherType", discoverReply(kDeviceItems, 2), false},
                    DiscoverCase{"SecondByteThreeOnly", rawBytes({0x01, 0x03, 0x00}), false},
                    DiscoverCase{"Truncated", discoverReply(kDeviceItems).chopped(2), false},
                    DiscoverCase{"NoDeviceId", discoverReply(kDeviceItems.first(6)), false},
                    DiscoverCase{"ShortDeviceItem",
                                 discoverReply(kDeviceItems.first(6) + rawBytes({0x02, 0x02, 0x10, 0x5A})), false}),
    test::CaseName());

}  // namespace
}  // namespace korvid

namespace korvid {
namespace {

// The discover exchange with the device stand-in: the request goes out as built, the reply is taken.
TEST(HomerunDiscover, TheStandInAnswersTheRequestWithAReplyThatIsTaken)
{
    for (const auto spoilt : {peers::TunerDiscoverOptions::Reply::Whole, peers::TunerDiscoverOptions::Reply::BadCrc,
                              peers::TunerDiscoverOptions::Reply::OtherType}) {
        peers::TunerDiscoverPeer device({0x1050ABCD, spoilt});
        const auto port = static_cast<quint16>(device.start());
        QUdpSocket socket;
        ASSERT_TRUE(socket.bind(QHostAddress(QHostAddress::LocalHost), 0));
        socket.writeDatagram(homerun::discoverRequest(), QHostAddress(QHostAddress::LocalHost), port);
        // Without a waiting datagram the size below would be -1, so the test stops here if none
        // comes.
        ASSERT_TRUE(test::waitUntil([&] { return socket.hasPendingDatagrams(); }));
        QByteArray datagram(static_cast<qsizetype>(socket.pendingDatagramSize()), '\0');
        socket.readDatagram(datagram.data(), datagram.size());
        const std::optional<homerun::DiscoverReply> reply = homerun::parseDiscoverReply(datagram, nullptr);
        // Only the whole reply may be taken; stopping on a mismatch keeps the id check below to
        // that case.
        ASSERT_EQ(reply.has_value(), spoilt == peers::TunerDiscoverOptions::Reply::Whole);
        if (reply) {
            EXPECT_EQ(reply->deviceId, QStringLiteral("1050ABCD"));
        }
        // Exactly one datagram, byte for byte as built, must have reached the device, also when
        // its reply is spoilt.
        EXPECT_EQ(device.datagrams(), std::vector{homerun::discoverRequest().toStdString()});
    }
}

}  // namespace
}  // namespace korvid
