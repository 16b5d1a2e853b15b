#pragma once

#include <cstdint>

class Instrument;
class Song;
class Track;

// The metronome is an ordinary track of the song (id Track::kPreviewTrackId, so a solo elsewhere does not
// silence it), rebuilt from the song's structure whenever the structure, the signature or the metronome
// settings change: one click phrase per chord slot with a note on every beat, the first beat of each bar on
// strongNote with the strong accent and the others on weakNote with the weak accent. The track's
// "Expression" processor turns the accents into strongVelocity and weakVelocity.
//
// setting (may be null) becomes the track's instrument: a sound-font setting always on synthesiser channel
// kMetronomeSynthChannel, any other on its own channel.
namespace metronome
{
inline constexpr int32_t kMetronomeSynthChannel = 59;
inline constexpr const char* kTrackName = "Metronome";
// The channel a new metronome track starts on, before an instrument gives it its own: the drum channel.
inline constexpr int32_t kTrackChannel = 9;
// The overall value of the track's "Expression" processor. A click sounds at 127 x overall/100 x accent/100,
// so at 10000/127 the accent values (parameters 1 and 3) are the velocities themselves. A hair above it
// keeps the product from landing just below a whole velocity, which playback would truncate.
inline constexpr float kClickExpression = 10000.0f / 127.0f * 1.00001f;
} // namespace metronome

void BuildMetronomeTrack(Song* song, Track* track, const Instrument* setting, int32_t strongNote,
                         int32_t weakNote, int32_t strongVelocity, int32_t weakVelocity);
// The metronome of a song without chord slots (the phrase editor's preview): clicks over [0, length) in the
// root's signature (the root as long as that: the song keeps no phrase past its end), the track otherwise set
// up as above.
void BuildMetronomeTrackOver(Song* song, Track* track, int32_t length, const Instrument* setting,
                             int32_t strongNote, int32_t weakNote, int32_t strongVelocity,
                             int32_t weakVelocity);
