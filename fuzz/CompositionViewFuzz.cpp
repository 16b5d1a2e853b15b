// Any bytes as a song body, plain or masked, read as composition_fuzz reads them (which also writes and reads
// back what it accepted). A song the reader accepted is shown line by line, as the song view's structure view
// shows it, laid out in a headless window and not drawn: the rows must match the structure. Drawing is
// composition_view_draw_fuzz's, note editing composition_note_editing_fuzz's (fuzz/SongViewFuzz.h).
#include "fuzz/SongViewFuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::unique_ptr<Song> song = song_view_fuzz::ReadSong(data, size);
    if (song == nullptr) return 0;
    song_view_fuzz::LineByLine shown(*song, static_cast<uint8_t>(size));
    shown.ShowRows(false);
    return 0;
}
