#pragma once

#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct libvlc_media_player_t;
struct libvlc_event_t;

namespace korvid::host {

class VideoFrameBuffer;

// Player states as the host numbers them. libVLC 3 has its own set (no "stopping", an "ended" and a
// "nothing special" state, buffering only as progress events); VlcPlayer maps them onto these.
enum class PlayerState { Stopped = 0, Stopping = 1, Opening = 2, Buffering = 3, Error = 4, Playing = 5, Paused = 6 };

enum class TrackKind { Audio, Video, Text };

struct TrackInfo {
    int id = 0;        // the track's position among the tracks of its kind: what selectTrack takes
    int channels = 0;  // audio channels where libVLC knows them, else 0
    TrackKind kind = TrackKind::Audio;
    QString name;
    QString language;
    QString description;
    bool selected = false;  // the player uses this track now
    bool operator==(const TrackInfo&) const = default;
};

// What a player tells its owner, in the order it happened. `mediaEnded` is true only for the stop that the
// end of the media caused (not for a stop command or a media switch).
struct PlayerEvent {
    enum class Kind { StateChanged, TimeChanged };
    Kind kind = Kind::StateChanged;
    PlayerState state = PlayerState::Stopped;
    bool mediaEnded = false;
    std::int64_t timeMs = 0;
    bool operator==(const PlayerEvent&) const = default;
};

// Media options: option name to value; an empty value is a flag.
using MediaOptions = std::map<QString, QString>;

// Our thin wrapper over one libVLC 3 media player.
// Threads: commands (setMedia, play, pause, stop, seeks, tracks, volume, delay, chapter) may block inside
// libVLC (stop is synchronous and joins the input thread), so the host issues them from its serial player
// queue, never from the GUI thread. state(), isPlaying(), timeMs() and lengthMs() read values cached from
// libVLC's events and are safe and non-blocking on any thread. The event handler runs on libVLC's threads
// (or on the thread calling stop()), one event at a time, and must only hand the event on.
class VlcPlayer {
public:
    using EventHandler = std::function<void(const PlayerEvent&)>;

    // Frames are decoded in software into `frames` (a GPU decoder could not hand them over).
    explicit VlcPlayer(std::shared_ptr<VideoFrameBuffer> frames);
    ~VlcPlayer();  // stops playback; no event is delivered from then on
    VlcPlayer(const VlcPlayer&) = delete;
    VlcPlayer& operator=(const VlcPlayer&) = delete;

    // Set before the first command; cleared (with a wait for a running delivery) by setEventHandler({}).
    void setEventHandler(EventHandler handler);

    // Creates a media for url with the options and makes it the player's media; false when libVLC refuses.
    bool setMedia(const QString& url, const MediaOptions& options);
    void play();
    void pause();
    // Synchronous: reports Stopping first when not already stopped, then Stopped.
    void stop();
    // How long a media may take to give its first stream before failUnopened calls it an error.
    static constexpr int kOpenTimeoutMs = 10'000;
    // The number of the media's latest opening: it grows with every Opening reported.
    [[nodiscard]] std::uint64_t openings() const { return _openings.load(); }
    // When opening number `opening` is still the current one and has given no stream yet: reports Error and stops,
    // as libVLC does for an address it cannot open. Otherwise nothing. Synchronous like stop().
    void failUnopened(std::uint64_t opening);
    void setTimeMs(std::int64_t ms);

    [[nodiscard]] PlayerState state() const { return _state.load(); }
    [[nodiscard]] bool isPlaying() const;
    [[nodiscard]] std::int64_t timeMs() const { return _timeMs.load(); }
    [[nodiscard]] std::int64_t lengthMs() const { return _lengthMs.load(); }

    // Volume on libVLC's scale (100 = normal); none while there is no audio output (nothing open).
    [[nodiscard]] std::optional<int> volume() const;
    bool setVolume(int volume);
    // The audio output's mute flag (false while there is no output).
    [[nodiscard]] bool isMuted() const;
    void setMuted(bool muted);
    // Playback rate, 1 = normal speed.
    [[nodiscard]] float rate() const;
    void setRate(float rate);
    void setAudioDelayUs(std::int64_t microseconds);
    void setChapter(int index);

    [[nodiscard]] std::vector<TrackInfo> tracks(TrackKind kind) const;
    // Selects the index-th track of that kind (0 = first); a negative index turns the kind off.
    void selectTrack(TrackKind kind, int index);
    // The position (as in tracks()) of the track of that kind that libVLC has selected; -1 when the kind is off.
    [[nodiscard]] int selectedTrack(TrackKind kind) const;

    [[nodiscard]] const std::shared_ptr<VideoFrameBuffer>& frames() const { return _frames; }
    // Asks libVLC for the picture's displayed size and gives it to the frame buffer: the buffer libVLC sets up
    // may be the decoder's padded size, with the visible picture scaled into it. A command: call it from the
    // player queue once the media plays.
    void refreshDisplaySize();

private:
    static void onVlcEvent(const libvlc_event_t* event, void* data);
    void handleVlcEvent(const libvlc_event_t& event);
    // Caller holds _eventMutex.
    void reportState(PlayerState state, bool mediaEnded = false);
    void attachEvents(bool attach);
    [[nodiscard]] bool hasAudioOutput() const;

    libvlc_media_player_t* _player = nullptr;
    std::shared_ptr<VideoFrameBuffer> _frames;

    // Serialises event mapping and delivery: libVLC threads and stop() both report through it.
    std::mutex _eventMutex;
    EventHandler _handler;
    bool _vlcPlaying = false;     // libVLC says playing (it does so before its first buffering completes)
    bool _bufferingDone = false;  // the input's buffer filled since the last opening or seek
    bool _streamOpened = false;   // the media gave an elementary stream since the last opening
    std::atomic<std::uint64_t> _openings{0};
    std::atomic<PlayerState> _state{PlayerState::Stopped};
    std::atomic<std::int64_t> _timeMs{0};
    std::atomic<std::int64_t> _lengthMs{0};
};

}  // namespace korvid::host
