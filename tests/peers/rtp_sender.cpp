/*
 * Runs an ffmpeg child process that encodes a generated picture and sends it to a loopback port
 * for as long as the object lives. The constructor spawns the child and the destructor ends it;
 * loopbackPort() independently decides which target strings name a usable port.
 */
#include "rtp_sender.h"

#include "media_origin.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <regex>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace korvid::peers {

RtpSender::RtpSender(int port) : _port(port)
{
    const std::string pattern = MediaOrigin::patternFilter(MediaOrigin::kWidth, MediaOrigin::kHeight, 25);
    const std::string target = "rtp://127.0.0.1:" + std::to_string(port);
    std::vector<std::string> arguments{"ffmpeg",  "-hide_banner", "-loglevel", "error",       "-nostdin", "-re",
                                       "-f",      "lavfi",        "-i",        pattern,       "-c:v",     "libx264",
                                       "-preset", "ultrafast",    "-tune",     "zerolatency", "-pix_fmt", "yuv420p",
                                       "-g",      "25",           "-f",        "rtp_mpegts",  target};
    // These pointers lead into the strings of `arguments`, which must stay unchanged until the
    // spawn call; the list ends with a null, as exec-style calls require.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Spawned, not forked: the stand-in runs inside multi-threaded test programs.
    if (posix_spawnp(&_encoder, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("RTP sender: cannot start ffmpeg");
}

RtpSender::~RtpSender()
{
    ::kill(_encoder, SIGTERM);
    // Waiting reaps the child, so no zombie remains and ffmpeg has ended when the destructor
    // returns.
    int status = 0;
    ::waitpid(_encoder, &status, 0);
}

std::optional<int> RtpSender::loopbackPort(const std::string& target)
{
    static const std::regex kLoopback(R"(^rtp://127\.0\.0\.1:(\d{1,5})$)");
    std::smatch match;
    if (!std::regex_match(target, match, kLoopback))
        return std::nullopt;
    // Five digits at most cannot overflow an int; 99999 converts and is then refused by the range
    // check.
    const int port = std::stoi(match[1].str());
    return port > 0 && port < 65536 ? std::optional(port) : std::nullopt;
}

}  // namespace korvid::peers
