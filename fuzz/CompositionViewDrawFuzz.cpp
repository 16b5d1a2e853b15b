// A song body as composition_view_fuzz reads and lays it out, drawn: the rows drawn, or, as the input's last
// byte picks, the view switched to the arrangement and back as the mode menu switches, each frame drawn
// (fuzz/SongViewFuzz.h).
#include "fuzz/SongViewFuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::unique_ptr<Song> song = song_view_fuzz::ReadSong(data, size);
    if (song == nullptr) return 0;
    song_view_fuzz::LineByLine shown(*song, static_cast<uint8_t>(size));
    // A last byte of 1 modulo 3 switches (the pick composition_view_fuzz's inputs made when one target showed
    // every piece); the others draw the rows.
    const bool switching = size > 0 && data[size - 1] % 3 == 1;
    shown.ShowRows(!switching);
    if (switching)
    {
        shown.view->SetEditingMode(0);
        shown.window->RunFrame();
        shown.view->SetEditingMode(5);
        shown.window->RunFrame();
        shown.CheckRows();
    }
    return 0;
}
