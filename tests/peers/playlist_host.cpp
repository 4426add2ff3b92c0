/*
 * Routes playlist, guide, stream and stored-document requests to handlers that answer from preset
 * options or from text generated on demand. Each request is reduced to a short fault key, so
 * faults can be set per kind of content. Handlers run on the server's threads while a test may be
 * storing documents, so one mutex covers the documents and both generated texts.
 */
#include "playlist_host.h"

#include "catalogue_generator.h"

#include <httplib.h>

namespace korvid::peers {

PlaylistHost::PlaylistHost(PlaylistHostOptions options) : _options(std::move(options))
{
    setKeyFunction([](const httplib::Request& req) -> std::string {
        if (req.path == "/playlist.m3u") {
            return "playlist";
        }
        if (req.path == "/guide.xml") {
            return "guide";
        }
        // A match at position 0 is a prefix test, so every stream shares one key: "/stream/12.ts"
        // gives "stream".
        if (req.path.rfind("/stream/", 0) == 0) {
            return "stream";
        }
        return req.path;
    });
    route("/playlist.m3u", [this](const httplib::Request&) { return playlist(); });
    route("/guide.xml", [this](const httplib::Request&) { return guide(); });
    route("/stream/.*", [](const httplib::Request&) {
        return PeerReply{200, std::string(1880, '\x47'), "video/mp2t"};
    });
    // This pattern also matches the paths above, so it stays last: httplib takes the first pattern
    // that matches.
    route("/.*", [this](const httplib::Request& req) { return document(req.path); });
}

PlaylistHost::~PlaylistHost()
{
    // Handlers use this class's members, which are destroyed before the base destructor runs, so
    // serving has to end here.
    stop();
}

void PlaylistHost::setDocument(const std::string& path, std::string body, std::string contentType)
{
    std::lock_guard lock(_docMutex);
    _documents[path] = {std::move(body), std::move(contentType)};
}

PeerReply PlaylistHost::playlist()
{
    std::lock_guard lock(_docMutex);
    if (!_options.playlist.empty()) {
        return {200, _options.playlist, "audio/x-mpegurl"};
    }
    // Generated on request rather than in the constructor because the entries need the base
    // address, whose port is known only after start().
    if (_playlist.empty()) {
        _playlist = m3uPlaylist(_options.entries, _options.groups, baseUrl());
    }
    return {200, _playlist, "audio/x-mpegurl"};
}

PeerReply PlaylistHost::guide()
{
    std::lock_guard lock(_docMutex);
    if (!_options.guideFile.empty()) {
        PeerReply reply{200, {}, "application/xml"};
        reply.bodyFile = _options.guideFile;
        return reply;
    }
    if (!_options.guide.empty()) {
        return {200, _options.guide, "application/xml"};
    }
    if (_guide.empty()) {
        _guide = xmltvGuide(_options.guideChannels, _options.guideProgrammes, _options.guideStartUnix);
    }
    return {200, _guide, "application/xml"};
}

PeerReply PlaylistHost::document(const std::string& path)
{
    std::lock_guard lock(_docMutex);
    const auto found = _documents.find(path);
    if (found == _documents.end()) {
        return {404, "not found", "text/plain"};
    }
    return {200, found->second.first, found->second.second};
}

}  // namespace korvid::peers
