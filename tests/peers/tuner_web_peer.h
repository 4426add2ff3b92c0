#pragma once

#include "playlist_host.h"

#include <string>

namespace korvid::peers {

struct TunerWebOptions {
    // How the device names itself in its "/discover.json" and its lineup.
    enum class Naming {
        // Current firmwares: BaseURL, LineupURL and every channel's URL on "hdhr-<DeviceID>.local" (web server on
        // port 80, streams on 5004), and no "LocalIP".
        DeviceName,
        // Older firmwares: the same on the address it was reached at, 127.0.0.1.
        Address,
        // What this stand-in once sent: Address with a "LocalIP", which only the maker's cloud service gives.
        AddressWithLocalIp,
    };
    Naming naming = Naming::DeviceName;
    std::string deviceId = "1050ABCD";
    std::string friendlyName = "HDHomeRun DUO";
    std::string deviceAuth = "auth+key/1";
    int channels = 3;
    // The LineupURL the device names; empty: "<its base>/lineup.json".
    std::string lineupUrl;
    // The path every channel streams from on the device's stream port 5004; empty: "/auto/v<n>.1".
    std::string streamPath;
};

// A network tuner's web server on 127.0.0.1, answering as the device does at its fixed port 80 (the test maps the
// loopback address's ports 80 and 5004 to this server and to wherever its streams are served): "/discover.json"
// naming its lineup, "/lineup.json" with channels "<n>.1" "Channel <n>" streaming from port 5004, and the maker's
// cloud guide at "/api/guide.php" (setGuide; "null" until then).
class TunerWebPeer : public PlaylistHost {
public:
    explicit TunerWebPeer(TunerWebOptions options = {});

    // Binds and serves the documents; returns the base address.
    std::string startDevice();
    // A guide with `programmes` programmes for each lineup channel, starting at startUnix, each 30 minutes.
    static std::string guideBody(int channels, int programmes, long long startUnix = 1767225600);
    void setGuide(std::string body) { setDocument("/api/guide.php", std::move(body), "application/json"); }
    // The host the device names itself by: "hdhr-<DeviceID>.local" or "127.0.0.1".
    [[nodiscard]] std::string deviceHost() const;

    const TunerWebOptions& options() const { return _tuner; }

private:
    TunerWebOptions _tuner;
};

}  // namespace korvid::peers
