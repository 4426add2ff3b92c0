#pragma once

#include "playlist_host.h"

#include <string>

namespace korvid::peers {

struct TunerWebOptions {
    std::string deviceId = "1050ABCD";
    std::string friendlyName = "HDHomeRun DUO";
    std::string deviceAuth = "auth+key/1";
    int channels = 3;
    // The LineupURL the device names; empty: its own "/lineup.json".
    std::string lineupUrl;
    // Where every lineup channel streams from; empty: "<base>/stream/<n>.ts".
    std::string streamUrl;
};

// A network tuner's web server on 127.0.0.1: "/discover.json" naming its lineup, "/lineup.json" with channels
// "<n>.1" "Channel <n>" streaming from "<base>/stream/<n>.ts", and the maker's cloud guide at "/api/guide.php"
// (setGuide; "null" until then).
class TunerWebPeer : public PlaylistHost {
public:
    explicit TunerWebPeer(TunerWebOptions options = {});

    // Binds and serves the documents; returns the base address.
    std::string startDevice();
    // A guide with `programmes` programmes for each lineup channel, starting at startUnix, each 30 minutes.
    static std::string guideBody(int channels, int programmes, long long startUnix = 1767225600);
    void setGuide(std::string body) { setDocument("/api/guide.php", std::move(body), "application/json"); }

    const TunerWebOptions& options() const { return _tuner; }

private:
    TunerWebOptions _tuner;
};

}  // namespace korvid::peers
