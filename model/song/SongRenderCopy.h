#pragma once

#include <memory>

class Song;

// A copy of the song to be rendered apart from it (a drag-out's render on a thread of its own), made through
// the song's own flat form: its tracks, phrases, structure and settings, with the phrases rendered. Its
// plug-in tracks play the song's instances, which the copy never lets go of. Null when the song's lock is
// refused (the song is being taken down) or the copy does not read back. Takes the song's lock while it
// reads it; the copy is the caller's alone.
std::unique_ptr<Song> SongCopyForRender(Song& song);
