#pragma once

#include <memory>

class Song;

// A copy of the song to be rendered apart from it (a drag-out's render on a thread of its own), made through
// the song's own flat form: its tracks, phrases, structure and settings; its phrases render when the copy is
// first rendered (Song::RenderPhrases), on whichever thread owns it then. Its tracks play the instruments the
// song's play, plug-in instances included, which the copy never lets go of. Null when the song's lock is
// refused (the song is being taken down) or the copy does not read back. Takes the song's lock while it
// reads it. Reading the copy back selects instruments in the library: the thread that owns the song's
// edits calls it.
std::unique_ptr<Song> SongCopyForRender(Song& song);
