#pragma once

#include <QHostAddress>

#include <functional>
#include <mutex>
#include <optional>
#include <set>

namespace korvid::homerun {

// The local ports on which this process receives tuner streams. A port is handed out only when nothing else of
// the process holds it and a UDP bind on the listen address accepts it at that moment; it is given back when its
// stream ends. Any thread.
class ListenPorts {
public:
    using Draw = std::function<quint16()>;

    // The process's ports.
    static ListenPorts& process();

    // A free port drawn by draw (by default at random from 32769 to 65534), trying a few draws; none when every
    // draw was taken.
    std::optional<quint16> take(const QHostAddress& listenAddress, const Draw& draw = {});
    void giveBack(quint16 port);

private:
    std::mutex _mutex;
    std::set<quint16> _taken;
};

}  // namespace korvid::homerun
