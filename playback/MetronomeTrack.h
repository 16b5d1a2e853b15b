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
} // namespace metronome

void BuildMetronomeTrack(Song* song, Track* track, const Instrument* setting, int32_t strongNote,
                         int32_t weakNote, int32_t strongVelocity, int32_t weakVelocity);
