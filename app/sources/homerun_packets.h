#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// The bytes of the HDHomeRun tuner protocols: control packets on TCP and the discover datagram on UDP. Every
// number travels most significant byte first; every packet ends with its CRC-32.
namespace korvid::homerun {

inline constexpr quint16 kControlPort = 65001;
inline constexpr quint16 kHttpPort = 80;

// The low 32 bits of value as four bytes, least significant first.
QByteArray int32bytes(std::int64_t value);
// The CRC-32 (IEEE 802.3, as zlib computes it) of bytes, as four bytes least significant first, the order in which
// every tuner packet carries it (the devices check it so, and drop a packet whose CRC travels the other way round).
QByteArray getCrc32(const QByteArray& bytes);

// A get request for "/tuner<tuner>/<name>".
QByteArray createGetMessage(int tuner, const QString& name);
// A set request; the lock-key item is present only for a positive lockKey.
QByteArray createSetMessage(int tuner, const QString& name, const QString& value, std::int64_t lockKey = 0);

// One reply of the tuner: the variable's full name ("/tuner1/lockkey") and its value.
struct ControlReply {
    QString name;
    QString value;
};

// Reads the tuner's reply packets from the connection's chunks as they arrive. A packet split over chunks is held
// until it is whole; a packet of another type, with a bad CRC, an unknown tag or an item running past its
// payload is dropped and named in `problems`. No byte beyond the received data is read.
class ControlReplyReader {
public:
    std::vector<ControlReply> feed(const QByteArray& chunk, QStringList& problems);
    // Packets taken off the connection so far, read or dropped.
    [[nodiscard]] int packetsSeen() const { return _packetsSeen; }

private:
    QByteArray _pending;
    int _packetsSeen = 0;
};

// The discover request for any device type and any device id, with its CRC.
QByteArray discoverRequest();

// A checked discover reply: its device type and id.
struct DiscoverReply {
    quint32 deviceType = 0;
    QString deviceId;  // eight upper-case hexadecimal digits
};
// The reply in datagram when it is a whole, well-formed discover reply (type 3, lengths, tags and CRC right);
// otherwise none, with the reason in problem.
std::optional<DiscoverReply> parseDiscoverReply(const QByteArray& datagram, QString* problem);

// A hexadecimal dump of bytes for log lines ("00 04 00 12 ...").
QString hexDump(const QByteArray& bytes);

}  // namespace korvid::homerun
