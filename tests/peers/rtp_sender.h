#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace korvid::peers {

// A live MPEG-TS of the media origin's two-colour test pattern, encoded by ffmpeg in real time and sent as RTP to a
// port of 127.0.0.1, as a network tuner streams a tuned channel to its target. Stops when destroyed.
class RtpSender {
public:
    explicit RtpSender(int port);
    ~RtpSender();
    RtpSender(const RtpSender&) = delete;
    RtpSender& operator=(const RtpSender&) = delete;

    [[nodiscard]] int port() const { return _port; }

    // The loopback port of a target "rtp://127.0.0.1:<port>"; none for any other target, which is never sent to.
    static std::optional<int> loopbackPort(const std::string& target);

private:
    int _port;
    pid_t _encoder = -1;
};

}  // namespace korvid::peers
