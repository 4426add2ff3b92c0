/*
 * Builds and reads the binary packets exchanged with tuner devices, for control over a stream and
 * for discovery by datagram. A packet is a type, a payload length, tagged items and a CRC; the
 * numbers in it are big-endian except the CRC, which travels lowest byte first. Requests are put
 * together from items and then framed. Control replies are cut out of the stream by
 * ControlReplyReader, which keeps unfinished bytes between calls, while a discover reply must fill
 * its datagram exactly. What is refused is described to the caller in text.
 */
#include "app/sources/homerun_packets.h"

#include <zlib.h>

#include <algorithm>

namespace korvid::homerun {

namespace {

constexpr quint16 kControlRequest = 4;
constexpr quint16 kControlReply = 5;
constexpr quint16 kDiscoverRequestType = 2;
constexpr quint16 kDiscoverReplyType = 3;
constexpr quint8 kTagDeviceType = 1;
constexpr quint8 kTagDeviceId = 2;
constexpr quint8 kTagName = 3;
constexpr quint8 kTagValue = 4;
constexpr quint8 kTagError = 5;
constexpr quint8 kTagLockKey = 21;
// The largest payload a tuner sends; a longer length means the stream is out of step.
constexpr int kMaxPayload = 1460;
constexpr int kHeaderSize = 4;
constexpr int kCrcSize = 4;

// High byte first: 258 is written as 01 02.
void appendU16(QByteArray& out, quint16 value)
{
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xff));
}

// The bytes go through quint8 because a plain char may be signed, and 0x80 and above would then
// spoil the upper bits. The caller makes sure that two bytes are there.
quint16 readU16(const QByteArray& bytes, qsizetype at)
{
    return static_cast<quint16>((static_cast<quint8>(bytes[at]) << 8) | static_cast<quint8>(bytes[at + 1]));
}

quint32 readU32(const QByteArray& bytes, qsizetype at)
{
    return (quint32{readU16(bytes, at)} << 16) | readU16(bytes, at + 2);
}

QByteArray reversed(QByteArray bytes)
{
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// Writes the tag, a one-byte length, the UTF-8 text and a NUL. The length counts the NUL:
// "/tuner1/channel" has 15 bytes, so 16 is written and the item takes 18.
void appendText(QByteArray& out, quint8 tag, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    out.append(static_cast<char>(tag));
    out.append(static_cast<char>(utf8.size() + 1));
    out.append(utf8);
    out.append('\0');
}

// Type, payload length, payload and the CRC as it travels.
QByteArray framed(quint16 type, const QByteArray& payload)
{
    QByteArray packet;
    appendU16(packet, type);
    appendU16(packet, static_cast<quint16>(payload.size()));
    packet.append(payload);
    // The CRC covers header and payload, so it is taken before it is appended itself. An 18-byte
    // payload makes a packet of 4 + 18 + 4 = 26 bytes.
    const QByteArray crc = getCrc32(packet);
    packet.append(crc);
    return packet;
}

// Needs a packet of at least the CRC's 4 bytes; both callers have checked the size before.
bool crcMatches(const QByteArray& packet)
{
    const qsizetype body = packet.size() - kCrcSize;
    const QByteArray crc = getCrc32(packet.first(body));
    return packet.sliced(body) == crc;
}

// Drops one closing NUL if there is one; text sent without it is taken whole.
QString itemText(const QByteArray& value)
{
    return QString::fromUtf8(value.endsWith('\0') ? value.chopped(1) : value);
}

// One tagged value of a payload, its bytes still undecoded.
struct Item {
    quint8 tag;
    QByteArray value;
};

// The items of a payload, or none when one runs past its end.
std::optional<std::vector<Item>> readItems(const QByteArray& payload)
{
    // The payload 03 02 41 00 gives one item, tag 3 with the value 41 00, and moves on by 4. An
    // empty payload gives an empty list, which is not the same as a failure.
    std::vector<Item> items;
    qsizetype at = 0;
    while (at < payload.size()) {
        if (payload.size() - at < 2)
            return std::nullopt;
        const auto length = static_cast<quint8>(payload[at + 1]);
        if (payload.size() - at - 2 < length)
            return std::nullopt;
        items.push_back({static_cast<quint8>(payload[at]), payload.sliced(at + 2, length)});
        at += 2 + length;
    }
    return items;
}

// Expects exactly one whole packet, as feed cuts it. Type and CRC are checked before the items are
// read, and whatever is refused adds a line to problems.
std::optional<ControlReply> readControlPacket(const QByteArray& packet, QStringList& problems)
{
    if (readU16(packet, 0) != kControlReply) {
        problems << QStringLiteral("Unhandled response: ") + hexDump(packet);
        return std::nullopt;
    }
    if (!crcMatches(packet)) {
        problems << QStringLiteral("Dropped a tuner reply with a bad CRC: ") + hexDump(packet);
        return std::nullopt;
    }
    const std::optional<std::vector<Item>> items = readItems(packet.sliced(kHeaderSize, readU16(packet, 2)));
    if (!items) {
        problems << QStringLiteral("Dropped a tuner reply whose item runs past its end: ") + hexDump(packet);
        return std::nullopt;
    }
    ControlReply reply;
    // If a tag comes twice, the later item wins. A lock key is passed over, but an unknown tag
    // drops the whole reply.
    for (const Item& item : *items) {
        if (item.tag == kTagName) {
            reply.name = itemText(item.value);
        } else if (item.tag == kTagValue) {
            reply.value = itemText(item.value);
        } else if (item.tag == kTagError) {
            reply.name = QStringLiteral("ERROR: ") + itemText(item.value);
        } else if (item.tag != kTagLockKey) {
            problems << QStringLiteral("Dropped a tuner reply with the unknown tag %1").arg(item.tag);
            return std::nullopt;
        }
    }
    // An error item has been turned into a name beginning with "ERROR: " above, so this one test
    // refuses it and reports its text.
    if (reply.name.startsWith(u"ERROR")) {
        problems << QStringLiteral("getName: ") + reply.name;
        return std::nullopt;
    }
    return reply;
}

}  // namespace

// Keeps the low 32 bits, lowest byte first: 0x01020304 becomes 04 03 02 01.
QByteArray int32bytes(std::int64_t value)
{
    const auto low = static_cast<quint32>(value);
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((low >> shift) & 0xff));
    return bytes;
}

// The inner crc32 call with Z_NULL yields zlib's starting value. A CRC of 0x12345678 comes out as
// 78 56 34 12, ready to be appended or compared.
QByteArray getCrc32(const QByteArray& bytes)
{
    const uLong crc =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size()));
    return int32bytes(static_cast<std::int64_t>(crc));
}

QByteArray createGetMessage(int tuner, const QString& name)
{
    QByteArray payload;
    appendText(payload, kTagName, QStringLiteral("/tuner%1/%2").arg(tuner).arg(name));
    return framed(kControlRequest, payload);
}

QByteArray createSetMessage(int tuner, const QString& name, const QString& value, std::int64_t lockKey)
{
    QByteArray payload;
    appendText(payload, kTagName, QStringLiteral("/tuner%1/%2").arg(tuner).arg(name));
    appendText(payload, kTagValue, value);
    // A key of zero or below means no lock, and the item is left out.
    if (lockKey > 0) {
        payload.append(static_cast<char>(kTagLockKey));
        payload.append(static_cast<char>(4));
        // int32bytes puts the lowest byte first, but the key travels highest first, hence the
        // reversal: 258 gives 02 01 00 00 and is sent as 00 00 01 02.
        const QByteArray key = int32bytes(lockKey);
        payload.append(reversed(key));
    }
    return framed(kControlRequest, payload);
}

// Takes chunks cut at any point: one may end inside a packet or bring several. Replies come back
// in the order they arrived, and an unfinished rest waits in _pending for the next call.
std::vector<ControlReply> ControlReplyReader::feed(const QByteArray& chunk, QStringList& problems)
{
    _pending.append(chunk);
    std::vector<ControlReply> replies;
    while (_pending.size() >= kHeaderSize) {
        const int payloadLength = readU16(_pending, 2);
        // With a length that cannot be right, the start of the next packet is unknown too, so all
        // pending bytes go. This counts as one packet seen.
        if (payloadLength > kMaxPayload) {
            problems << QStringLiteral("Dropped %1 bytes of an over-long tuner reply").arg(_pending.size());
            _pending.clear();
            ++_packetsSeen;
            break;
        }
        const qsizetype whole = kHeaderSize + payloadLength + kCrcSize;
        if (_pending.size() < whole)
            break;
        const QByteArray packet = _pending.first(whole);
        _pending.remove(0, whole);
        // Counted before the packet is read, so a refused one counts as well, and the number can
        // be higher than that of the replies returned.
        ++_packetsSeen;
        if (std::optional<ControlReply> reply = readControlPacket(packet, problems))
            replies.push_back(std::move(*reply));
    }
    return replies;
}

// Two items of 2 + 4 bytes make a payload of 12 and a packet of 20.
QByteArray discoverRequest()
{
    QByteArray payload;
    for (const quint8 tag : {kTagDeviceType, kTagDeviceId}) {
        payload.append(static_cast<char>(tag));
        payload.append(static_cast<char>(4));
        payload.append(QByteArray(4, '\xff'));
    }
    return framed(kDiscoverRequestType, payload);
}

std::optional<DiscoverReply> parseDiscoverReply(const QByteArray& datagram, QString* problem)
{
    // The problem pointer may be null for a caller that does not want the reason.
    auto refuse = [problem](const QString& why) -> std::optional<DiscoverReply> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    // Has to come first: the type and length read below need the header to be there.
    if (datagram.size() < kHeaderSize + kCrcSize)
        return refuse(QStringLiteral("too short"));
    if (readU16(datagram, 0) != kDiscoverReplyType)
        return refuse(QStringLiteral("not a discover reply"));
    // A datagram carries one packet, so surplus bytes are refused here, whereas the stream reader
    // would keep them for the next packet.
    if (datagram.size() != kHeaderSize + readU16(datagram, 2) + kCrcSize)
        return refuse(QStringLiteral("its length does not match"));
    if (!crcMatches(datagram))
        return refuse(QStringLiteral("bad CRC"));
    const std::optional<std::vector<Item>> items = readItems(datagram.sliced(kHeaderSize, readU16(datagram, 2)));
    if (!items)
        return refuse(QStringLiteral("an item runs past its end"));
    std::optional<quint32> type;
    std::optional<quint32> id;
    for (const Item& item : *items) {
        // readU32 takes four bytes without checking, so the size is tested before either value is
        // read. Items with other tags are ignored.
        if ((item.tag == kTagDeviceType || item.tag == kTagDeviceId) && item.value.size() != 4)
            return refuse(QStringLiteral("a device item is not 4 bytes"));
        if (item.tag == kTagDeviceType)
            type = readU32(item.value, 0);
        else if (item.tag == kTagDeviceId)
            id = readU32(item.value, 0);
    }
    if (!type || !id)
        return refuse(QStringLiteral("no device type or id"));
    // The id is padded to eight hex digits in capitals: 0x1020abc becomes "01020ABC".
    return DiscoverReply{*type, QStringLiteral("%1").arg(*id, 8, 16, QLatin1Char('0')).toUpper()};
}

QString hexDump(const QByteArray& bytes)
{
    // Bytes are parted by spaces, as in "00 05 00 12".
    return QString::fromLatin1(bytes.toHex(' '));
}

}  // namespace korvid::homerun
