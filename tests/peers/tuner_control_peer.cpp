/*
 * Emulates the control port with one thread that polls a wake pipe, the listening socket and its
 * clients. Received bytes gather per client until answer() can cut whole packets; parseRequest()
 * decodes each, and reply() logs it, applies it to the tuner's state and builds the response. A
 * set that is accepted also goes through updateStream(), which matches the RTP sender to the new
 * state. The public getters read that state from other threads under the same mutex, and stop()
 * must wake the serving thread before joining it.
 */
#include "tuner_control_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <map>
#include <stdexcept>

namespace korvid::peers {

namespace {

// High byte first; bits above the low 16 are dropped.
void appendU16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>((value >> 8) & 0xff));
    out.push_back(static_cast<char>(value & 0xff));
}

// Going through unsigned char keeps bytes of 0x80 and above from turning negative where char is
// signed: 0xff reads as 255.
std::uint32_t byteAt(const std::string& bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]);
}

// The length byte counts the closing zero too, so "none" is written with length 5. Text must stay
// within 254 bytes to fit that one byte.
std::string textItem(char tag, const std::string& text)
{
    std::string item{tag, static_cast<char>(text.size() + 1)};
    return item + text + '\0';
}

std::string withoutZero(const std::string& value)
{
    return !value.empty() && value.back() == '\0' ? value.substr(0, value.size() - 1) : value;
}

// Walks the tagged items between the 4-byte header and the 4-byte CRC. The packet must have at
// least 8 bytes, or the unsigned subtraction would wrap; answer() cuts none shorter.
std::optional<TunerControlRequest> parseRequest(const std::string& packet)
{
    TunerControlRequest request;
    std::size_t at = 4;
    while (at + 2 <= packet.size() - 4) {
        const char tag = packet[at];
        const std::size_t length = byteAt(packet, at + 1);
        if (at + 2 + length > packet.size() - 4)
            return std::nullopt;
        const std::string value = packet.substr(at + 2, length);
        if (tag == 3) {
            const std::string name = withoutZero(value);
            // For "/tuner1/channel" the search skips the leading slash and finds the one at 7, so
            // the tuner is the text from 6 to 7, "1", and the variable is "channel".
            const std::size_t slash = name.find('/', 1);
            if (name.rfind("/tuner", 0) != 0 || slash == std::string::npos)
                return std::nullopt;
            request.tuner = std::stoi(name.substr(6, slash - 6));
            request.variable = name.substr(slash + 1);
        } else if (tag == 4) {
            // The presence of a value item is what makes a request a set; without one it stays a
            // get.
            request.set = true;
            request.value = withoutZero(value);
        } else if (tag == 21 && length == 4) {
            request.lockKey =
                (byteAt(value, 0) << 24) | (byteAt(value, 1) << 16) | (byteAt(value, 2) << 8) | byteAt(value, 3);
        }
        // Items with other tags are stepped over by their length.
        at += 2 + length;
    }
    return request;
}

void sendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that
        // has gone away into an error return instead of a SIGPIPE that would end the test program.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string tunerPacket(std::uint16_t type, const std::string& payload)
{
    std::string packet;
    appendU16(packet, type);
    appendU16(packet, static_cast<std::uint32_t>(payload.size()));
    packet += payload;
    // The CRC covers header and payload, and goes out low byte first, unlike the header fields:
    // 0x11223344 is sent as 44 33 22 11.
    const uLong crc =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(packet.data()), static_cast<uInt>(packet.size()));
    for (int shift = 0; shift <= 24; shift += 8)
        packet.push_back(static_cast<char>((crc >> shift) & 0xff));
    return packet;
}

TunerControlPeer::TunerControlPeer(TunerControlOptions options)
    : _options(std::move(options)), _state(static_cast<std::size_t>(_options.tuners))
{
    // A busy tuner number outside the configured count throws std::out_of_range here.
    for (const int tuner : _options.busy)
        _state.at(static_cast<std::size_t>(tuner)).lock = 1;
}

TunerControlPeer::~TunerControlPeer()
{
    stop();
}

int TunerControlPeer::start()
{
    _listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname() then reads back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (_listenFd < 0 || ::bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listenFd, 8) != 0 || ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe(_wakeFds) != 0)
        throw std::runtime_error("tuner control stand-in: cannot listen on 127.0.0.1");
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { serve(); });
    return _port;
}

void TunerControlPeer::stop()
{
    // Nothing to do when never started or already stopped, so the destructor can follow an
    // explicit stop().
    if (!_thread.joinable())
        return;
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    // The serving thread may be blocked in either of two places: the notification ends a wait
    // under hold(), the pipe byte ends poll(). The descriptors are closed only after the join,
    // because the thread still polls them.
    _holdChanged.notify_all();
    const char wake = 0;
    (void)::write(_wakeFds[1], &wake, 1);
    _thread.join();
    for (const int fd : {_listenFd, _wakeFds[0], _wakeFds[1]})
        ::close(fd);
    const std::lock_guard lock(_mutex);
    _streams.clear();
}

void TunerControlPeer::serve()
{
    std::map<int, std::string> clients;  // fd -> bytes not yet read as a packet
    for (;;) {
        std::vector<pollfd> fds{{_wakeFds[0], POLLIN, 0}, {_listenFd, POLLIN, 0}};
        for (const auto& [fd, pending] : clients)
            fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        {
            std::unique_lock lock(_mutex);
            // Waiting after poll() leaves the ready data unread in the sockets during a hold. When
            // stop() ends the hold, this round may still finish; the next poll() then sees the
            // wake byte.
            _holdChanged.wait(lock, [this] { return !_held || _stopping; });
        }
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(_listenFd, nullptr, nullptr);
            if (client >= 0)
                clients[client];
        }
        // Clients begin at index 2, after the pipe and the listener. One accepted in this round is
        // first polled in the next.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(fds[i].fd);
                // Dropping the entry also discards a partial packet, so a later connection that
                // reuses the descriptor number starts empty.
                clients.erase(fds[i].fd);
                ++_closed;
                continue;
            }
            std::string& pending = clients[fds[i].fd];
            pending.append(buffer, static_cast<std::size_t>(n));
            sendAll(fds[i].fd, answer(fds[i].fd, pending));
        }
    }
    for (const auto& [fd, pending] : clients)
        ::close(fd);
}

std::string TunerControlPeer::answer(int fd, std::string& pending)
{
    std::string out;
    while (pending.size() >= 4) {
        // The length field counts the payload alone; header and CRC add 8. A payload of 20 bytes
        // makes a packet of 28, and anything shorter waits in `pending` for the next read.
        const std::size_t whole = 8 + ((byteAt(pending, 2) << 8) | byteAt(pending, 3));
        if (pending.size() < whole)
            break;
        const std::string packet = pending.substr(0, whole);
        pending.erase(0, whole);
        const std::optional<TunerControlRequest> request = parseRequest(packet);
        // A request that cannot be parsed is answered here without reaching reply(), so it does
        // not appear in the log.
        std::string replyBytes = request ? reply(*request) : tunerPacket(5, textItem(3, "ERROR: bad request"));
        if (_options.badCrc)
            replyBytes.back() = static_cast<char>(replyBytes.back() ^ 0x5a);
        if (!_options.splitReplies) {
            out += replyBytes;
            continue;
        }
        // Pieces leave one by one so that the client reads them as separate chunks.
        const std::size_t third = replyBytes.size() / 3;
        // The last piece takes the remainder: 29 bytes leave as 9, 9 and 11. It stays in `out`, to
        // be sent by serve() or ahead of the next reply's first piece.
        sendAll(fd, out + replyBytes.substr(0, third));
        out.clear();
        ::usleep(2000);
        sendAll(fd, replyBytes.substr(third, third));
        ::usleep(2000);
        out = replyBytes.substr(2 * third);
    }
    return out;
}

std::string TunerControlPeer::reply(const TunerControlRequest& request)
{
    const std::lock_guard lock(_mutex);
    // Logged before the checks, so refused requests are recorded too.
    _log.push_back(request);
    const std::string name = "/tuner" + std::to_string(request.tuner) + "/" + request.variable;
    if (request.tuner < 0 || request.tuner >= static_cast<int>(_state.size()))
        return tunerPacket(5, textItem(3, "ERROR: unknown tuner"));
    Tuner& tuner = _state[static_cast<std::size_t>(request.tuner)];
    std::string value;
    if (request.set) {
        const bool claims = request.variable == "lockkey" && !request.lockKey && !tuner.lock;
        // A free tuner accepts a set with or without a key. With lock 7, a request carrying 8 or
        // no key is refused.
        const bool keyFits = !tuner.lock || (request.lockKey && *request.lockKey == *tuner.lock);
        if (!claims && !keyFits)
            return tunerPacket(5, textItem(3, "ERROR: resource locked by another key"));
        if (request.variable == "lockkey") {
            if (request.value == "none")
                tuner.lock.reset();
            else
                tuner.lock = static_cast<std::uint32_t>(std::stoul(request.value));
        } else if (request.variable == "channel") {
            tuner.channel = request.value;
            // Each channel set restarts the count, so the signal has to build up again.
            tuner.statusPolls = 0;
        } else if (request.variable == "program") {
            tuner.program = request.value;
        } else if (request.variable == "target") {
            tuner.target = request.value;
            tuner.targetAnswered = false;
        }
        updateStream(request.tuner);
    }
    // Sets continue into this part as well, so their reply reports the state after the change. A
    // lock is shown as a holder's address derived from the key, not the key itself: key 1 gives a
    // last number of 3.
    if (request.variable == "lockkey") {
        value = tuner.lock ? "192.168.1." + std::to_string(*tuner.lock % 250 + 2) : "none";
    } else if (request.variable == "status") {
        const bool tuned = tuner.channel != "none";
        // With the default of 2, the first two polls compare 0 and 1 and show no signal; the third
        // compares 2 and does. Polls of an untuned tuner are not counted.
        const bool signal =
            tuned && _options.statusPollsBeforeSignal >= 0 && tuner.statusPolls++ >= _options.statusPollsBeforeSignal;
        value = "ch=" + (tuned ? tuner.channel : std::string("none")) + " lock=8vsb ss=" + (tuned ? "80" : "0") +
                " snq=" + (tuned ? "90" : "0") + " seq=" + (signal ? "100" : "0") +
                " bps=" + (signal ? "19394080" : "0") + " pps=0";
    } else if (request.variable == "target") {
        const bool sayNone = _options.firstTargetNone && !tuner.targetAnswered;
        tuner.targetAnswered = true;
        value = sayNone ? "none" : tuner.target;
    } else {
        value = request.variable == "channel" ? tuner.channel : tuner.program;
    }
    return tunerPacket(5, textItem(3, name) + textItem(4, value));
}

// Called with _mutex held, so it must not lock it again. Only a locked tuner with a loopback
// target has a port; a sender already on that port is kept, so setting the channel does not
// restart it.
void TunerControlPeer::updateStream(int tuner)
{
    const Tuner& state = _state[static_cast<std::size_t>(tuner)];
    std::optional<int> port;
    if (state.lock)
        port = RtpSender::loopbackPort(state.target);
    const auto running = _streams.find(tuner);
    if (running != _streams.end() && (!port || running->second->port() != *port))
        _streams.erase(running);
    if (_options.sendRtp && port && !_streams.contains(tuner)) {
        _streams[tuner] = std::make_unique<RtpSender>(*port);
        ++_streamsStarted;
    }
}

void TunerControlPeer::hold(bool held)
{
    {
        // Changing the flag under the mutex keeps serve() from missing the notification between
        // its check and its wait.
        const std::lock_guard lock(_mutex);
        _held = held;
    }
    _holdChanged.notify_all();
}

int TunerControlPeer::rtpStreamsStarted() const
{
    const std::lock_guard lock(_mutex);
    return _streamsStarted;
}

std::vector<TunerControlRequest> TunerControlPeer::requests() const
{
    const std::lock_guard lock(_mutex);
    return _log;
}

std::optional<std::uint32_t> TunerControlPeer::lockOf(int tuner) const
{
    const std::lock_guard lock(_mutex);
    return _state.at(static_cast<std::size_t>(tuner)).lock;
}

std::string TunerControlPeer::targetOf(int tuner) const
{
    const std::lock_guard lock(_mutex);
    return _state.at(static_cast<std::size_t>(tuner)).target;
}

}  // namespace korvid::peers
