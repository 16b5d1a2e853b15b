#pragma once

#include <cstdint>

class Song;
class Track;

// How the DAW view's phrase drag carries phrases across tracks (SongViewDAWDrag.cpp).
namespace daw_drag
{
// The tracks of the target's type between the pressed lane's first track and the target lane's first track,
// counted from the pressed one: positive downwards, negative upwards, 0 when either is not in the song.
int32_t TrackOffset(const Song& song, const Track* pressed, const Track* target);
// The track a phrase that began on origin goes to: offset steps down (up when negative), each to the next
// track of origin's type; the outermost such track when they run out. Null when origin left the song.
Track* Destination(const Song& song, Track* origin, int32_t offset);
} // namespace daw_drag
