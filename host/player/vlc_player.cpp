/*
 * Drives one libVLC media player for the host. Decoded pictures go through the video callbacks
 * into the shared VideoFrameBuffer, while libVLC's events pass through handleVlcEvent() and
 * reportState(), which keep _state and call the handler under _eventMutex. Commands go straight to
 * libVLC and are skipped when no player could be made. Callers name tracks by their position in
 * the player's list, and the helpers translate between positions and libVLC's ids.
 */
#include "host/player/vlc_player.h"

#include "host/player/vlc_engine.h"
#include "host/player/video_frame_buffer.h"

#include <vlc/vlc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace korvid::host {

namespace {

// attachEvents() walks this table both to attach and to detach, so the two stay matched. A type
// added here also needs a case in handleVlcEvent(), whose default ignores it.
constexpr std::array<libvlc_event_e, 10> kEvents{
    libvlc_MediaPlayerOpening,          libvlc_MediaPlayerBuffering,   libvlc_MediaPlayerPlaying,
    libvlc_MediaPlayerPaused,           libvlc_MediaPlayerStopped,     libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerTimeChanged, libvlc_MediaPlayerLengthChanged,
    libvlc_MediaPlayerESAdded,
};

// The video callbacks run on libVLC's video output thread; opaque is the player's VideoFrameBuffer.
// The size offered is the decoder's buffer, which may be padded: libVLC scales the visible picture into it, and
// the display size (refreshDisplaySize) restores the picture's proportions when it is painted.
unsigned setupFormat(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches, unsigned* lines)
{
    // A size the buffer refuses (empty, abnormally large, not allocatable) leaves the media without video.
    const unsigned pitch = static_cast<VideoFrameBuffer*>(*opaque)->configure(*width, *height);
    if (pitch == 0)
        return 0;
    // 32-bit RGB in memory order B, G, R, X: what QImage::Format_RGB32 holds on little-endian machines.
    std::memcpy(chroma, "RV32", 4);
    // RV32 has a single plane, so only the first entries are filled. A width of 1920 gives a pitch
    // of 7680 bytes, four for each pixel.
    pitches[0] = pitch;
    lines[0] = *height;
    return 1;
}

// Hides the last picture when libVLC gives up the format, so that a closed video is not painted
// again. The images themselves stay until the next configure().
void cleanupFormat(void* opaque)
{
    static_cast<VideoFrameBuffer*>(opaque)->clear();
}

void* lockPicture(void* opaque, void** planes)
{
    planes[0] = static_cast<VideoFrameBuffer*>(opaque)->lockPicture();
    // The buffer itself knows which picture is being written, so no picture identifier is needed;
    // unlockPicture() and displayPicture() ignore that argument.
    return nullptr;
}

void unlockPicture(void* opaque, void*, void* const*)
{
    static_cast<VideoFrameBuffer*>(opaque)->unlockPicture();
}

// The picture has already changed places in unlockPicture(); this only counts it and calls the
// frame listener, which may ask for a repaint.
void displayPicture(void* opaque, void*)
{
    static_cast<VideoFrameBuffer*>(opaque)->frameShown();
}

// Builds a media option: "no-audio" with an empty value becomes ":no-audio", and "network-caching"
// with "1000" becomes ":network-caching=1000". The two-argument arg() fills both places in one
// pass, so a "%1" inside the name is not replaced.
QString optionText(const QString& name, const QString& value)
{
    return value.isEmpty() ? QStringLiteral(":%1").arg(name) : QStringLiteral(":%1=%2").arg(name, value);
}

// Copies the text, so the result outlives the libVLC structure it came from; null gives an empty
// string.
QString fromVlc(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

libvlc_track_type_t vlcTrackType(TrackKind kind)
{
    switch (kind) {
        case TrackKind::Audio:
            return libvlc_track_audio;
        case TrackKind::Video:
            return libvlc_track_video;
        case TrackKind::Text:
            return libvlc_track_text;
    }
    return libvlc_track_unknown;
}

// The player's selectable tracks of one kind, in its order, without libVLC 3's leading "Disable" entry.
std::vector<std::pair<int, QString>> trackDescriptions(libvlc_media_player_t* player, TrackKind kind)
{
    libvlc_track_description_t* list = nullptr;
    switch (kind) {
        case TrackKind::Audio:
            list = libvlc_audio_get_track_description(player);
            break;
        case TrackKind::Video:
            list = libvlc_video_get_track_description(player);
            break;
        case TrackKind::Text:
            list = libvlc_video_get_spu_description(player);
            break;
    }
    std::vector<std::pair<int, QString>> tracks;
    for (auto* entry = list; entry; entry = entry->p_next) {
        // Skipping negative ids makes positions differ from ids: entries -1, 0 and 2 leave
        // position 0 for id 0 and position 1 for id 2.
        if (entry->i_id >= 0)
            tracks.emplace_back(entry->i_id, fromVlc(entry->psz_name));
    }
    libvlc_track_description_list_release(list);
    return tracks;
}

// libVLC's id of the track of that kind it plays now; -1 for none.
int selectedTrackId(libvlc_media_player_t* player, TrackKind kind)
{
    switch (kind) {
        case TrackKind::Audio:
            return libvlc_audio_get_track(player);
        case TrackKind::Video:
            return libvlc_video_get_track(player);
        case TrackKind::Text:
            return libvlc_video_get_spu(player);
    }
    return -1;
}

}  // namespace

VlcPlayer::VlcPlayer(std::shared_ptr<VideoFrameBuffer> frames) : _frames(std::move(frames))
{
    libvlc_instance_t* instance = VlcEngine::instance().handle();
    // Without an engine or a player this stays null, and the methods that use libVLC check it
    // first.
    _player = instance ? libvlc_media_player_new(instance) : nullptr;
    if (!_player)
        return;
    // libVLC gets a bare pointer; the _frames member keeps the buffer alive until the destructor
    // has stopped the player.
    libvlc_video_set_callbacks(_player, &lockPicture, &unlockPicture, &displayPicture, _frames.get());
    libvlc_video_set_format_callbacks(_player, &setupFormat, &cleanupFormat);
    attachEvents(true);
}

VlcPlayer::~VlcPlayer()
{
    if (!_player)
        return;
    // The order matters. Clearing the handler first keeps the owner from hearing of the shutdown,
    // and detaching before the stop keeps its events from reaching this object. Only then is
    // playback ended and the player released.
    setEventHandler({});
    attachEvents(false);
    libvlc_media_player_stop(_player);
    libvlc_media_player_release(_player);
}

void VlcPlayer::attachEvents(bool attach)
{
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(_player);
    for (libvlc_event_e type : kEvents) {
        if (attach)
            libvlc_event_attach(events, type, &VlcPlayer::onVlcEvent, this);
        else
            libvlc_event_detach(events, type, &VlcPlayer::onVlcEvent, this);
    }
}

// The handler is called with _eventMutex held, so replacing it from another thread waits for a
// running call; once this returns, the old handler is not called again.
void VlcPlayer::setEventHandler(EventHandler handler)
{
    std::lock_guard lock(_eventMutex);
    _handler = std::move(handler);
}

bool VlcPlayer::setMedia(const QString& url, const MediaOptions& options)
{
    libvlc_instance_t* instance = VlcEngine::instance().handle();
    if (!_player || !instance)
        return false;
    libvlc_media_t* media = libvlc_media_new_location(instance, url.toUtf8().constData());
    if (!media)
        return false;
    // Options belong to the media and are added before the player receives it, so they are in
    // place when it is opened.
    for (const auto& [name, value] : options)
        libvlc_media_add_option(media, optionText(name, value).toUtf8().constData());
    libvlc_media_player_set_media(_player, media);
    // The player holds its own reference to the media, so this one can be given up.
    libvlc_media_release(media);
    // The previous media's length and time must not be shown for the new one.
    _lengthMs = 0;
    _timeMs = 0;
    return true;
}

void VlcPlayer::play()
{
    if (_player)
        libvlc_media_player_play(_player);
}

void VlcPlayer::pause()
{
    // Sets the pause instead of toggling it, so a second pause() does not resume playback.
    if (_player)
        libvlc_media_player_set_pause(_player, 1);
}

void VlcPlayer::stop()
{
    if (!_player)
        return;
    {
        // Stopping is reported before the blocking call, so the host sees it at once. The lock
        // ends with this block because handleVlcEvent() takes the same mutex: holding it through
        // the stop could block a libVLC thread that the stop is waiting for.
        std::lock_guard lock(_eventMutex);
        if (_state != PlayerState::Stopped)
            reportState(PlayerState::Stopping);
    }
    // libVLC 3 joins the input thread here and reports its Stopped event from this thread.
    libvlc_media_player_stop(_player);
    std::lock_guard lock(_eventMutex);
    // Covers a stop for which libVLC sent no Stopped event; if the event came, the state is
    // already Stopped and nothing is reported twice.
    if (_state != PlayerState::Stopped)
        reportState(PlayerState::Stopped);
}

// Gives up on an opening that has produced no stream. The argument is the value of _openings for
// the attempt meant: a late call with 3 does nothing once a new Opening event has raised the count
// to 4.
void VlcPlayer::failUnopened(std::uint64_t opening)
{
    if (!_player)
        return;
    {
        std::lock_guard lock(_eventMutex);
        if (_openings != opening || _streamOpened ||
            (_state != PlayerState::Opening && _state != PlayerState::Buffering))
            return;
        // Error is reported before the stop, so the handler learns of the failure ahead of any
        // Stopped event the stop brings.
        reportState(PlayerState::Error);
    }
    libvlc_media_player_stop(_player);
}

void VlcPlayer::setTimeMs(std::int64_t ms)
{
    if (_player)
        libvlc_media_player_set_time(_player, ms);
}

bool VlcPlayer::isPlaying() const
{
    return _state == PlayerState::Playing;
}

std::optional<int> VlcPlayer::volume() const
{
    if (!hasAudioOutput())
        return std::nullopt;
    const int volume = libvlc_audio_get_volume(_player);
    // A negative answer from libVLC means the volume is not known; zero is passed on as a real
    // volume.
    return volume < 0 ? std::nullopt : std::optional<int>(volume);
}

bool VlcPlayer::setVolume(int volume)
{
    return hasAudioOutput() && libvlc_audio_set_volume(_player, volume) == 0;
}

bool VlcPlayer::isMuted() const
{
    // libVLC can also answer that the mute state is undefined; only 1 counts as muted.
    return hasAudioOutput() && libvlc_audio_get_mute(_player) == 1;
}

void VlcPlayer::setMuted(bool muted)
{
    if (hasAudioOutput())
        libvlc_audio_set_mute(_player, muted ? 1 : 0);
}

float VlcPlayer::rate() const
{
    return _player ? libvlc_media_player_get_rate(_player) : 1.0F;
}

void VlcPlayer::setRate(float rate)
{
    if (_player)
        libvlc_media_player_set_rate(_player, rate);
}

// libVLC 3 makes the audio output with the player and keeps it between media; the host counts an output only
// while a media is open, as an engine that makes it per media would.
bool VlcPlayer::hasAudioOutput() const
{
    return _player && _state != PlayerState::Stopped;
}

void VlcPlayer::setAudioDelayUs(std::int64_t microseconds)
{
    if (_player)
        libvlc_audio_set_delay(_player, microseconds);
}

void VlcPlayer::setChapter(int index)
{
    if (_player)
        libvlc_media_player_set_chapter(_player, index);
}

// Joins two lists: the player's descriptions give the order, names and ids, and the media's tracks
// add language, description and channels where id and type match. A track without a match is still
// listed. The positions are those selectTrack() accepts.
std::vector<TrackInfo> VlcPlayer::tracks(TrackKind kind) const
{
    std::vector<TrackInfo> result;
    if (!_player)
        return result;
    libvlc_media_t* media = libvlc_media_player_get_media(_player);
    libvlc_media_track_t** mediaTracks = nullptr;
    const unsigned count = media ? libvlc_media_tracks_get(media, &mediaTracks) : 0;
    int position = 0;
    const int current = selectedTrackId(_player, kind);
    for (const auto& [id, name] : trackDescriptions(_player, kind)) {
        TrackInfo track{position++, 0, kind, name, {}, {}, id == current};
        for (unsigned i = 0; i < count; ++i) {
            if (mediaTracks[i]->i_id == id && mediaTracks[i]->i_type == vlcTrackType(kind)) {
                track.language = fromVlc(mediaTracks[i]->psz_language);
                track.description = fromVlc(mediaTracks[i]->psz_description);
                // libVLC keeps the audio, video and subtitle details in one union, so the audio
                // pointer is read only for an audio track.
                if (kind == TrackKind::Audio && mediaTracks[i]->audio)
                    track.channels = static_cast<int>(mediaTracks[i]->audio->i_channels);
            }
        }
        result.push_back(std::move(track));
    }
    if (mediaTracks)
        libvlc_media_tracks_release(mediaTracks, count);
    // libvlc_media_player_get_media() returned a reference of our own, which has to be released.
    if (media)
        libvlc_media_release(media);
    return result;
}

// Until libVLC knows a usable size, the request is set again, so the next takeDisplaySizeRequest()
// returns true and the caller can retry.
void VlcPlayer::refreshDisplaySize()
{
    unsigned width = 0;
    unsigned height = 0;
    if (_player && libvlc_video_get_size(_player, 0, &width, &height) == 0 && width > 0 && height > 0)
        _frames->setDisplaySize(QSize(static_cast<int>(width), static_cast<int>(height)));
    else
        _frames->requestDisplaySize();
}

// Translates a position into libVLC's id. With ids 0 and 2 listed, index 1 selects id 2 and index
// 2 changes nothing; a negative index passes -1, which turns that kind of track off.
void VlcPlayer::selectTrack(TrackKind kind, int index)
{
    if (!_player)
        return;
    int id = -1;
    if (index >= 0) {
        const auto tracks = trackDescriptions(_player, kind);
        if (static_cast<std::size_t>(index) >= tracks.size())
            return;  // no such track: nothing changes
        id = tracks[static_cast<std::size_t>(index)].first;
    }
    switch (kind) {
        case TrackKind::Audio:
            libvlc_audio_set_track(_player, id);
            break;
        case TrackKind::Video:
            libvlc_video_set_track(_player, id);
            break;
        case TrackKind::Text:
            libvlc_video_set_spu(_player, id);
            break;
    }
}

int VlcPlayer::selectedTrack(TrackKind kind) const
{
    if (!_player)
        return -1;
    int id = -1;
    switch (kind) {
        case TrackKind::Audio:
            id = libvlc_audio_get_track(_player);
            break;
        case TrackKind::Video:
            id = libvlc_video_get_track(_player);
            break;
        case TrackKind::Text:
            id = libvlc_video_get_spu(_player);
            break;
    }
    const auto tracks = trackDescriptions(_player, kind);
    const auto found =
        std::find_if(tracks.begin(), tracks.end(), [id](const auto& track) { return track.first == id; });
    // The inverse of selectTrack(). An id of -1 is not in the filtered list, so a disabled kind
    // also gives -1.
    return found == tracks.end() ? -1 : static_cast<int>(found - tracks.begin());
}

void VlcPlayer::onVlcEvent(const libvlc_event_t* event, void* data)
{
    // The data pointer is the one attachEvents() registered.
    static_cast<VlcPlayer*>(data)->handleVlcEvent(*event);
}

// libVLC's threads (or the thread inside stop()). Maps libVLC 3's states onto the host's: "playing" is
// reported once libVLC plays and its buffer has filled, so the order is Opening, Buffering, Playing as with
// the engine the app was written for; Ended becomes Stopped with mediaEnded; NothingSpecial counts as Stopped.
// An end before the media gave any stream (a web page, a text) is an error: libVLC "plays" such an address and
// ends it at once.
void VlcPlayer::handleVlcEvent(const libvlc_event_t& event)
{
    // Held through the handler call, so a state change and its report form one step even when
    // events and stop() run on different threads.
    std::lock_guard lock(_eventMutex);
    switch (event.type) {
        case libvlc_MediaPlayerOpening:
            _vlcPlaying = false;
            _bufferingDone = false;
            _streamOpened = false;
            // Numbers the attempts, so failUnopened() can tell this opening from an earlier one.
            ++_openings;
            _timeMs = 0;
            reportState(PlayerState::Opening);
            break;
        case libvlc_MediaPlayerESAdded:
            _streamOpened = true;
            break;
        case libvlc_MediaPlayerBuffering:
            // In a usual start, a fill of 0 moves Opening to Buffering, a Playing event then
            // leaves it there, and a fill of 100 reports Playing. A low fill while paused is only
            // remembered in _bufferingDone, and the state stays Paused.
            if (event.u.media_player_buffering.new_cache < 100.0f) {
                _bufferingDone = false;
                if (_state == PlayerState::Opening || _state == PlayerState::Playing)
                    reportState(PlayerState::Buffering);
            } else {
                _bufferingDone = true;
                if (_vlcPlaying && (_state == PlayerState::Buffering || _state == PlayerState::Opening))
                    reportState(PlayerState::Playing);
            }
            break;
        case libvlc_MediaPlayerPlaying:
            _vlcPlaying = true;
            // When the buffer filled before this event, Playing is reported here, as no further
            // buffering event need follow.
            reportState(_bufferingDone ? PlayerState::Playing : PlayerState::Buffering);
            break;
        case libvlc_MediaPlayerPaused:
            _vlcPlaying = false;
            reportState(PlayerState::Paused);
            break;
        case libvlc_MediaPlayerStopped:
            _vlcPlaying = false;
            reportState(PlayerState::Stopped);
            break;
        case libvlc_MediaPlayerEndReached:
            _vlcPlaying = false;
            if (_streamOpened)
                reportState(PlayerState::Stopped, true);
            else
                reportState(PlayerState::Error);
            break;
        case libvlc_MediaPlayerEncounteredError:
            _vlcPlaying = false;
            reportState(PlayerState::Error);
            break;
        case libvlc_MediaPlayerTimeChanged:
            _timeMs = event.u.media_player_time_changed.new_time;
            // Sent directly, because reportState() would drop it: the state has not changed.
            if (_handler)
                _handler(PlayerEvent{PlayerEvent::Kind::TimeChanged, _state, false, _timeMs});
            break;
        case libvlc_MediaPlayerLengthChanged:
            _lengthMs = event.u.media_player_length_changed.new_length;
            break;
        default:
            break;
    }
}

// Callers hold _eventMutex. A repeated state is dropped unless it carries mediaEnded, so the end
// of the media is reported even when the state is already Stopped.
void VlcPlayer::reportState(PlayerState state, bool mediaEnded)
{
    if (_state == state && !mediaEnded)
        return;
    if (state == PlayerState::Stopped)
        _timeMs = 0;
    // Stored before the handler runs, so a handler that asks isPlaying() gets the new state.
    _state = state;
    if (_handler)
        _handler(PlayerEvent{PlayerEvent::Kind::StateChanged, state, mediaEnded, 0});
}

}  // namespace korvid::host
