// NativeAppCommunication's audio and subtitle tracks: the host's track lists and the choice by preferred language.
#include "app/playback/native_app_communication.h"

#include "app/foundation/globals.h"
#include "app/playback/player_globals.h"
#include "app/playback/track_choice.h"
#include "glaze/value_json.h"

#include <stdexcept>

namespace korvid::playback {

// Returns at once; the lists are stored and the tracks chosen when the host's reply arrives.
void NativeAppCommunication::getTracksInfo()
{
    // This host sends no track lists of its own: its answer carries them, handed on as the "tracksInfo" call.
    _channel.invokeMethod(QStringLiteral("getTracksInfo"), {},
                          [this, lifetime = _lifetime.watch()](const glaze::MethodReply& reply) {
                              // The reply may come after this object has been destroyed, so the
                              // watch is checked before any member is used.
                              if (lifetime.ended())
                                  return;
                              if (!reply.isSuccess()) {
                                  logFailure(QStringLiteral("getTracksInfo"), reply);
                                  return;
                              }
                              if (!reply.result.isMap())
                                  return;
                              // The host's audio and subtitle lists make the media's full list.
                              glaze::ValueList tracks;
                              // Audio comes first, then subtitles. A key that is absent or not a
                              // list adds nothing, so media without subtitles still yields its
                              // audio tracks.
                              for (const char16_t* key : {u"audioTracks", u"subtitleTracks"}) {
                                  const glaze::Value& list = reply.result[QString::fromUtf16(key)];
                                  if (list.isList())
                                      tracks.insert(tracks.end(), list.list().begin(), list.list().end());
                              }
                              // Passed on under the name of the full list, so that it is stored in
                              // tracksInfo and both audio and subtitles are chosen from it.
                              handleTrackList(QStringLiteral("tracksInfo"), glaze::Value(std::move(tracks)));
                          });
}

void NativeAppCommunication::setAudioTrack(int index)
{
    send(QStringLiteral("setAudioTrack"), glaze::ValueMap{{QStringLiteral("index"), index}});
}

void NativeAppCommunication::setSpu(int index)
{
    send(QStringLiteral("setSpu"), glaze::ValueMap{{QStringLiteral("index"), index}});
}

void NativeAppCommunication::setFontSize()
{
    send(QStringLiteral("setFontSize"), glaze::ValueMap{{QStringLiteral("size"), 20}});
}

// Picks tracks by the languages in the settings. Subtitles are considered only when the caller
// says that the list contains them; audio is considered on each call.
void NativeAppCommunication::chooseTracks(const glaze::ValueList& tracks, bool subtitles)
{
    if (subtitles) {
        const QString preference = _globals.settings.defaultSubtitleLanguage.trimmed();
        // Without a preferred subtitle language no subtitle command is sent, and the host keeps
        // its own choice.
        if (!preference.isEmpty()) {
            if (const auto choice = chooseSubtitleTrack(tracks, preference)) {
                log(QStringLiteral("autoSelectSubtitles choosing track %1 for language %2%3")
                        .arg(choice->id)
                        .arg(preference.toLower(), choice->forced ? QStringLiteral(" (forced fallback)") : QString()));
                // The size is sent ahead of the track, so it is already requested when the
                // subtitles are switched on.
                setFontSize();
                setSpu(static_cast<int>(choice->id));
            } else if (!normalizeForComparison(preference).isEmpty()) {
                log(QStringLiteral("autoSelectSubtitles - No subtitle track found matching \"%1\".")
                        .arg(preference.toLower()));
            }
        }
    }
    // An empty audio preference is passed on as well, which leaves it to chooseAudioTrack whether
    // a track is picked without one.
    const QString audioPreference = _globals.settings.defaultAudioLanguage.trimmed().toLower();
    if (const auto audio = chooseAudioTrack(tracks, audioPreference)) {
        log(QStringLiteral("autoSelectAudio choosing track %1 for language %2").arg(*audio).arg(audioPreference));
        setAudioTrack(static_cast<int>(*audio));
    }
}

// Takes a track list either as a ready list or as JSON text and stores it in the player globals.
// An argument of any other type is ignored, without a change signal.
void NativeAppCommunication::handleTrackList(const QString& callName, const glaze::Value& argument)
{
    const bool full = callName == u"tracksInfo";
    const bool audioOnly = callName == u"audioTracks";
    // A reference, so the assignments below write straight into the player globals. Any name other
    // than the two compared above lands in spuTracks.
    glaze::ValueList& stored = full ? _player.tracksInfo : audioOnly ? _player.audioTracks : _player.spuTracks;
    if (argument.isList()) {
        // All elements are checked before anything is stored, so one bad element leaves the
        // previous list complete and sends no signal.
        for (const glaze::Value& element : argument.list()) {
            if (!element.isMap()) {
                log(QStringLiteral("Error processing %1 List: an element is not a map").arg(callName));
                return;
            }
        }
        stored = argument.list();
        if (full)
            log(QStringLiteral("_handleTracksInfoList - Received %1 tracks.").arg(stored.size()));
        // A list of subtitles alone triggers no choice. An audio list passes false for subtitles,
        // so only the audio track is chosen from it.
        if (full || audioOnly)
            chooseTracks(stored, full);
        Q_EMIT changed();
        return;
    }
    if (!argument.isString())
        return;
    const QString text = argument.string();
    // An empty full list needs neither parsing nor a track choice; it just clears what was known.
    if (full && text == u"[]") {
        stored.clear();
        Q_EMIT changed();
        return;
    }
    log(QStringLiteral("%1 (JSON): %2").arg(callName, _globals.logger().mask(text)));
    // The text "null" is valid JSON but not a list. Handled here, it clears the tracks without
    // being logged as a decoding error.
    if (text == u"null") {
        stored.clear();
        Q_EMIT changed();
        return;
    }
    try {
        glaze::Value decoded = glaze::valueFromJson(nlohmann::ordered_json::parse(text.toStdString()));
        // Valid JSON of another kind, such as an object, is thrown into the same handling as
        // malformed text.
        if (!decoded.isList())
            throw std::invalid_argument("not a list");
        stored = decoded.list();
        if (!stored.empty())
            log(QStringLiteral("Parsed %1 tracks from JSON.").arg(stored.size()));
        if (full || audioOnly)
            chooseTracks(stored, full);
    } catch (const std::exception& error) {
        log(QStringLiteral("Error decoding %1 JSON: %2").arg(callName, QString::fromUtf8(error.what())));
        // Text that cannot be decoded leaves an empty list rather than the old one, which may
        // describe earlier media.
        stored.clear();
    }
    // Sent after success and failure alike, because the stored list has been replaced or cleared
    // in both cases.
    Q_EMIT changed();
}

}  // namespace korvid::playback
