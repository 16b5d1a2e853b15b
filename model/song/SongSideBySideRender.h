#pragma once

class Song;

// Renders every track of a song that no other thread reaches yet (an import, before it hands the song on),
// the tracks side by side (TracksSideBySide; threads 0: the machine's cores, at most eight). Each track's
// notes come out as rendering the tracks one after the other leaves them.
void RenderSongTracksSideBySide(Song& song, unsigned threads = 0);
