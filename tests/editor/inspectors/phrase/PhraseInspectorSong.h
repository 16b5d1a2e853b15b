#pragma once

#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"

// Eight bars of 4/4 at 120 BPM in one part of two lines of four one-bar slots, and two tracks: the song the
// phrase inspector's tests place their phrases on.
inline Song* MakePhraseInspectorSong()
{
    auto* song = new Song;
    SongFragment* root = song->rootFragment;
    root->tempo = 120.0f;
    root->signature = TimeSignature::FourFour();
    auto* part = new SongFragment;
    root->AddChild(part);
    for (int l = 0; l < 2; ++l)
    {
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int i = 0; i < 4; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = 1024;
            line->AddChild(slot);
        }
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();
    song->AddInstrumentTrack(nullptr, 0);
    song->AddInstrumentTrack(nullptr, 0);
    return song;
}
