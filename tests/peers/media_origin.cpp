/*
 * Makes test media with ffmpeg and serves it over HTTP, partly as files from a mounted folder and
 * partly as streams produced for each request. The constructor makes the base files and registers
 * the routes; later generate calls add files to the same folder, and the encrypted playlist is
 * built from the movie the constructor put there. Server threads record requests under _mutex, and
 * stalled answers sleep on _stoppedChanged until stop() sets _stopped. start() has to run before
 * url() can give a usable address.
 */
#include "media_origin.h"

#include "tests/peers/generated_media.h"
#include "tests/peers/stand_in_server.h"

#include "app/web_server/guarded_server.h"

#include <httplib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace korvid::peers {

namespace {

// Pads to six digits so that leading zeros survive: 0x00FF10 gives "0x00FF10", not "0xFF10".
std::string hex(unsigned rgb)
{
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%06X", rgb);
    return text.data();
}

// The two-colour test pattern at size and rate, as an ffmpeg lavfi source.
std::string patternSource(int width, int height, int rate)
{
    // The double quotes keep the filter a single shell argument.
    return "-f lavfi -i \"" + MediaOrigin::patternFilter(width, height, rate) + "\"";
}

std::string toneSource(int frequency)
{
    return "-f lavfi -i \"sine=frequency=" + std::to_string(frequency) + ":sample_rate=48000\"";
}

// Built during static initialisation, so code in another file that runs before main() cannot count
// on it being filled.
const std::string kSmallPattern = patternSource(MediaOrigin::kWidth, MediaOrigin::kHeight, 25);
// -g 25 puts a keyframe at least every 25 frames, once a second at 25 fps. The HLS steps copy the
// video and can cut only at keyframes, so their 2 s segments depend on this.
constexpr char kVideoCodec[] = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25";
constexpr char kSubtitles[] = "1\n00:00:00,000 --> 00:00:59,000\nKorvid test subtitle\n";

// `seconds` of the test pattern with a tone as an MP4 with its index first, written to `file`.
std::string patternMovieStep(int seconds, const std::string& file)
{
    return kSmallPattern + " " + toneSource(440) + " -t " + std::to_string(seconds) + " " + kVideoCodec +
           " -c:a aac -movflags +faststart " + file;
}

void runFfmpegIn(const std::string& folder, const std::string& arguments)
{
    // Steps name their files relative to the folder, hence the cd. ffmpeg needs the hls folder to
    // exist before it writes segments there, and -y makes it overwrite old output instead of
    // asking. The && chain makes a failure of any part fail the whole command.
    const std::string command =
        "cd '" + folder + "' && mkdir -p hls && ffmpeg -hide_banner -loglevel error -y " + arguments;
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("media origin: ffmpeg failed: " + arguments);
}

}  // namespace

std::string MediaOrigin::patternFilter(int width, int height, int rate)
{
    // Fills the frame with the left colour and paints the right half over it: at 320x240 the box
    // starts at x=160 and is 160 wide. Widths should be even, because halving rounds down: at 321
    // the box would end one column short.
    return "color=c=" + hex(kTestPatternLeft) + ":s=" + std::to_string(width) + "x" + std::to_string(height) +
           ":r=" + std::to_string(rate) + ",drawbox=x=" + std::to_string(width / 2) +
           ":y=0:w=" + std::to_string(width / 2) + ":h=" + std::to_string(height) + ":color=" + hex(kTestPatternRight) +
           ":t=fill";
}

void MediaOrigin::writePatternMovie(const std::string& path, int seconds)
{
    // The movie has a fixed name inside the made folder, and only the copy takes the caller's
    // path. The length is part of the step text, so different lengths give different recipes.
    const std::string step = patternMovieStep(seconds, "movie.mp4");
    const std::string made = madeOnce(step, [&step](const std::string& folder) { runFfmpegIn(folder, step); });
    std::filesystem::copy_file(made + "/movie.mp4", path, std::filesystem::copy_options::overwrite_existing);
}

MediaOrigin::MediaOrigin(std::string mediaDir) : _dir(std::move(mediaDir)), _server(makeStandInServer())
{
    // Order matters: the last step cuts the HLS segments out of the movie.mp4 that the first one
    // makes.
    generate({patternMovieStep(20, "movie.mp4"),
              kSmallPattern + " " + toneSource(440) + " -t 2 " + kVideoCodec + " -c:a aac short.mp4",
              // A minute: the track dialogs' end-to-end test reads the track lists until its last step, which a
              // sanitizer build on a busy machine reaches after more than 20 s of playback, when a shorter file has
              // ended.
              kSmallPattern + " " + toneSource(440) + " " + toneSource(660) +
                  " -i subtitles.srt -t 60 -map 0:v -map 1:a -map 2:a -map 3:s " + kVideoCodec +
                  " -c:a aac -c:s srt -metadata:s:a:0 language=eng -metadata:s:a:1 language=fra"
                  " -metadata:s:s:0 language=eng tracks.mkv",
              kSmallPattern + " " + toneSource(440) + " -t 3 " + kVideoCodec + " -c:a aac -f mpegts stall_head.ts",
              "-i movie.mp4 -c copy -f hls -hls_time 2 -hls_playlist_type vod -hls_segment_filename "
              "hls/segment%03d.ts hls/index.m3u8"});

    _server->set_file_extension_and_mimetype_mapping("m3u8", "application/vnd.apple.mpegurl");
    _server->set_file_extension_and_mimetype_mapping("ts", "video/mp2t");
    _server->set_file_extension_and_mimetype_mapping("mkv", "video/x-matroska");
    _server->set_mount_point("/", _dir);
    // A range that runs past a file's end is answered up to its last byte, as file servers do (the library would
    // promise the bytes asked for).
    _server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::error_code error;
        // The error_code overload keeps paths without a file, such as the live routes, from
        // throwing; their ranges are left as they came.
        const auto size = static_cast<long long>(std::filesystem::file_size(_dir + req.path, error));
        if (!error) {
            for (auto& [first, last] : const_cast<httplib::Request&>(req).ranges) {
                // For a file of 1,000 bytes, 0-4999 becomes 0-999. Open-ended ranges (last is -1)
                // and suffix ranges (first is -1) do not meet the condition and pass through
                // unchanged.
                if (first >= 0 && last >= size)
                    last = size - 1;
            }
        }
        // Unhandled lets the normal file and route lookup go on with the adjusted request.
        return httplib::Server::HandlerResponse::Unhandled;
    });

    _server->Get("/live.ts",
                 [this](const httplib::Request& req, httplib::Response& res) { serveLive(req, res, kSmallPattern); });
    // The captured text ends up in the shell command serveLive() builds, so the pattern must go on
    // admitting exactly six hex digits. /colour/FF8000.ts becomes the source
    // color=c=0xFF8000:s=320x240:r=25.
    _server->Get(R"(/colour/([0-9A-Fa-f]{6})\.ts)", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
        serveLive(req, res, "-f lavfi -i \"color=c=0x" + req.matches[1].str() + ":s=" + size + ":r=25\"");
    });
    _server->Get("/stall_after.ts", [this](const httplib::Request& req, httplib::Response& res) {
        const_cast<httplib::Request&>(req).ranges.clear();
        {
            std::lock_guard lock(_mutex);
            ++_stallAfterRequests;
        }
        // The library calls the provider again and again while it returns true. `sent` lives in
        // this response's own lambda, so each client gets the whole head in the first call and
        // stalls in the second.
        res.set_content_provider("video/mp2t", [this, sent = false](std::size_t, httplib::DataSink& sink) mutable {
            if (!sent) {
                sent = true;
                std::FILE* head = std::fopen((_dir + "/stall_head.ts").c_str(), "rb");
                if (!head)
                    return false;
                // 188 bytes is one MPEG-TS packet, so a full buffer carries 64 whole packets,
                // 12,032 bytes.
                std::array<char, 188 * 64> buffer{};
                std::size_t read = 0;
                bool written = true;
                // A failed write, as when the client has gone, ends the loop but still reaches the
                // fclose().
                while (written && (read = std::fread(buffer.data(), 1, buffer.size(), head)) > 0)
                    written = sink.write(buffer.data(), read);
                std::fclose(head);
                return written;
            }
            std::unique_lock lock(_mutex);
            // The predicate is tested before sleeping, so a request that gets here after stop()
            // has set the flag returns at once. Returning false then ends the connection.
            _stoppedChanged.wait(lock, [this] { return _stopped; });
            return false;
        });
    });
    _server->Get("/stall.ts", [this](const httplib::Request& req, httplib::Response& res) {
        const_cast<httplib::Request&>(req).ranges.clear();
        res.set_content_provider("video/mp2t", [this](std::size_t, httplib::DataSink&) {
            std::unique_lock lock(_mutex);
            _stoppedChanged.wait(lock, [this] { return _stopped; });
            return false;
        });
    });
    // What a community playlist's link to a site's web player answers: the player's page, not a stream.
    _server->Get("/watch.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Channel One - Watch Live</title>\n"
            "<link rel=\"stylesheet\" href=\"/assets/site.css\"><script src=\"/assets/hls.min.js\"></script></head>\n"
            "<body><div id=\"player\"><video id=\"live\" controls autoplay muted></video></div>\n"
            "<script>var hls = new Hls(); hls.loadSource('/hls/index.m3u8'); "
            "hls.attachMedia(document.getElementById('live'));</script>\n"
            "<p>Watch Channel One live and free. Please enable JavaScript.</p></body></html>\n",
            "text/html; charset=utf-8");
    });
    // Paths not served above answer 404, /missing.ts among them.
    _server->set_logger([this](const httplib::Request& req, const httplib::Response&) {
        // The logger runs once an answer is finished, so live and stalled requests appear here
        // only when they end, whereas _stallAfterRequests rises on arrival. The Range recorded is
        // the header as the client sent it, untouched by changes to req.ranges.
        std::lock_guard lock(_mutex);
        _userAgents[req.path] = req.get_header_value("User-Agent");
        _requests[req.path].push_back({req.get_header_value("Range"), req.get_header_value("User-Agent")});
    });
}

void MediaOrigin::serveLive(const httplib::Request& req, httplib::Response& res, const std::string& source)
{
    // A live server ignores Range: the answer is 200 with the stream from now on. (httplib would turn a
    // ranged request into a 206 without a length, which players rightly refuse.)
    const_cast<httplib::Request&>(req).ranges.clear();
    // A fresh real-time encoder per client: a live stream with steadily rising timestamps.
    const std::string command = "cd '" + _dir + "' && exec ffmpeg -hide_banner -loglevel error -re " + source + " " +
                                toneSource(440) + " " + kVideoCodec + " -tune zerolatency -c:a aac -f mpegts pipe:1";
    // exec replaces the shell with ffmpeg, so the pipe leads straight to the encoder. When the
    // response ends, in success or failure, the release callback's pclose() closes the pipe and
    // waits for ffmpeg, which ends when it can no longer write.
    std::FILE* encoder = popen(command.c_str(), "r");
    // This covers a pipe or process that could not be created. An ffmpeg that starts and then
    // fails shows up as an empty read in the provider instead, after the 200 was chosen.
    if (!encoder) {
        res.status = 500;
        return;
    }
    // No length and no chunking, as live TS servers answer: the body runs until the connection closes.
    res.set_content_provider(
        "video/mp2t",
        [this, encoder](std::size_t, httplib::DataSink& sink) {
            std::array<char, 188 * 64> buffer{};
            // Blocks until the buffer is full or the encoder ends, so stop() is noticed after the
            // current block and not in the middle of it.
            const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), encoder);
            if (read == 0 || stopping())
                return false;
            return sink.write(buffer.data(), read);
        },
        [encoder](bool) { pclose(encoder); });
}

std::vector<MediaOrigin::SeenRequest> MediaOrigin::requestsFor(const std::string& path) const
{
    std::lock_guard lock(_mutex);
    const auto found = _requests.find(path);
    // Hands out a copy, which the caller can keep reading while server threads append to the log.
    return found == _requests.end() ? std::vector<SeenRequest>() : found->second;
}

int MediaOrigin::stallAfterRequests() const
{
    std::lock_guard lock(_mutex);
    return _stallAfterRequests;
}

MediaOrigin::~MediaOrigin()
{
    // The handlers use this object's members, so the server thread has to be joined before any
    // member is destroyed.
    stop();
}

void MediaOrigin::generateFullHd()
{
    generate({patternSource(1920, 1080, 30) + " " + toneSource(440) + " -t 60 " + kVideoCodec +
              " -c:a aac -movflags +faststart full_hd.mp4"});
}

void MediaOrigin::generateLongMovie()
{
    // The flat pattern alone would compress into one chunk; filler keeps the rate constant.
    generate({kSmallPattern + " " + toneSource(440) + " -t " + std::to_string(kLongMovieMs / 1000) + " " + kVideoCodec +
              " -b:v 800k -minrate 800k -maxrate 800k -bufsize 800k -x264-params nal-hrd=cbr"
              " -c:a aac -movflags +faststart long.mp4"});
}

// Works directly in _dir and not through generate(), because it reads the movie.mp4 already there
// and its key info file names this very folder. ffmpeg runs from inside _dir, so that path has to
// be absolute.
void MediaOrigin::generateEncryptedHls()
{
    std::filesystem::create_directories(_dir + "/hls_key");
    std::FILE* key = std::fopen((_dir + "/hls_key/key.bin").c_str(), "wb");
    std::FILE* info = std::fopen((_dir + "/hls_key/key_info").c_str(), "w");
    if (!key || !info)
        throw std::runtime_error("media origin: cannot write the HLS key");
    // Sixteen characters make the 16 bytes an AES-128 key needs; fputs() adds no newline or
    // terminator.
    std::fputs("0123456789abcdef", key);
    std::fclose(key);
    // The address written into the playlist, then the key file ffmpeg encrypts with.
    std::fputs(("key.bin\n" + _dir + "/hls_key/key.bin\n").c_str(), info);
    // Both files must be closed, and so flushed, before ffmpeg reads them from its own process.
    std::fclose(info);
    runFfmpeg(
        "-i movie.mp4 -c copy -f hls -hls_time 2 -hls_playlist_type vod -hls_key_info_file hls_key/key_info "
        "-hls_segment_filename hls_key/segment%03d.ts hls_key/index.m3u8");
}

void MediaOrigin::runFfmpeg(const std::string& arguments) const
{
    runFfmpegIn(_dir, arguments);
}

void MediaOrigin::generate(const std::vector<std::string>& steps)
{
    // The recipe joins the subtitle text and every step, one per line, so a change to any of them
    // gives madeOnce() a different text.
    std::string recipe = kSubtitles;
    for (const std::string& step : steps)
        recipe += '\n' + step;
    const std::string made = madeOnce(recipe, [&steps](const std::string& folder) {
        // The temporary stream closes at the end of this statement, so the subtitles are complete
        // on disk before the first step reads them.
        std::ofstream(folder + "/subtitles.srt") << kSubtitles;
        for (const std::string& step : steps)
            runFfmpegIn(folder, step);
    });
    // The origin gets its own copy, so files added to _dir later do not alter the shared result.
    copyTree(made, _dir);
}

std::string MediaOrigin::start()
{
    // Port 0 lets the system pick a free one. Binding before the thread starts means the port is
    // known by the time url() needs it.
    _port = _server->bindTo("127.0.0.1", 0);
    if (_port <= 0)
        throw std::runtime_error("media origin: cannot bind 127.0.0.1");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // Returning sooner would let a stop() arrive before the loop runs, where it could be lost and
    // leave join() waiting.
    while (!_server->is_running())
        std::this_thread::yield();
    return url("");
}

void MediaOrigin::stop()
{
    {
        // The lock covers just the flag: woken handlers and the logger need the same mutex, so
        // holding it through the join would deadlock. The early return makes the destructor's call
        // after an explicit stop() do nothing.
        std::lock_guard lock(_mutex);
        if (_stopped)
            return;
        _stopped = true;
    }
    // Has to come before the join, which would otherwise wait for handlers still asleep in their
    // stall.
    _stoppedChanged.notify_all();
    _server->stop();
    if (_thread.joinable())
        _thread.join();
}

std::string MediaOrigin::lastUserAgent(const std::string& path) const
{
    std::lock_guard lock(_mutex);
    const auto found = _userAgents.find(path);
    return found == _userAgents.end() ? std::string() : found->second;
}

bool MediaOrigin::stopping() const
{
    std::lock_guard lock(_mutex);
    return _stopped;
}

std::string MediaOrigin::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

std::string MediaOrigin::hlsPlaylistWithAbsoluteSegments(int repeats) const
{
    std::ifstream file(_dir + "/hls/index.m3u8");
    if (!file) {
        throw std::runtime_error("the HLS playlist was not made");
    }
    std::string head;
    std::string segments;
    std::string line;
    while (std::getline(file, line)) {
        // Left out here and written once at the very end, since players stop at this tag.
        if (line == "#EXT-X-ENDLIST") {
            continue;
        }
        // A segment is its #EXTINF line plus the address line after it. Other tags go into the
        // head if they precede the first segment and are dropped if they follow it.
        const bool segmentPart = line.rfind("#EXTINF", 0) == 0 || (!line.empty() && line.front() != '#');
        if (!segmentPart && segments.empty()) {
            head += line + '\n';
        } else if (segmentPart) {
            segments += (line.front() == '#' ? line : url("/hls/" + line)) + '\n';
        }
    }
    std::string playlist = head;
    for (int i = 0; i < repeats; ++i) {
        // Timestamps start over with each repeat, which the discontinuity tag announces. Two
        // repeats give head, segments, tag, segments; zero or fewer give the head and the end tag
        // alone.
        playlist += (i > 0 ? "#EXT-X-DISCONTINUITY\n" : "") + segments;
    }
    return playlist + "#EXT-X-ENDLIST\n";
}

}  // namespace korvid::peers
