// A large composition for the file writers' tests and benchmarks: 200 bars and 16 tracks, 25 parts of one
// line of eight 4/4 bars with a chord per bar, and on every track one phrase of eight notes per bar, every
// fourth a linked copy.
#pragma once

#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <memory>
#include <string>

namespace large_song
{
constexpr int kBars = 200;
constexpr int kBarsPerPart = 8;
constexpr int kTracks = 16;
constexpr int32_t kBar = 1024;

inline void Build(Song& song)
{
    SongFragment* root = song.rootFragment;
    root->tempo = 120.0f;
    for (int p = 0; p < kBars / kBarsPerPart; ++p)
    {
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int b = 0; b < kBarsPerPart; ++b)
        {
            auto* slot = new SongFragment;
            slot->length = kBar;
            slot->chord.SetTriad((b * 7) % 12, b % 3 == 1);
            line->AddChild(slot);
        }
    }
    song.SetStructureChanged(false);
    song.UpdateStructure();

    for (int t = 0; t < kTracks; ++t)
    {
        auto* track =
            new Track(t % 4 == 3 ? Track::kTypePercussion : Track::kTypeMIDI, 0, nullptr, &song, false);
        track->SetName(("Track " + std::to_string(t + 1)).c_str());
        song.AddTrack(track);
        PhraseInstance* source = nullptr;
        for (int bar = 0; bar < kBars; ++bar)
        {
            PhraseDef def;
            def.name = "Phrase";
            def.length = kBar;
            def.notes.length = kBar;
            for (int n = 0; n < 8; ++n)
            {
                PhraseNoteEvent& note = def.notes.AddEvent();
                note.start = n * 128;
                note.length = 120;
                note.note_index = static_cast<int8_t>(n % 3);
                note.flags = 0x1;
            }
            auto phrase = std::make_unique<PhraseInstance>(&def);
            phrase->start = bar * kBar;
            phrase->track = track;
            phrase->id = song.nextPhraseId++;
            if (bar % 4 == 0)
                source = phrase.get();
            else if (bar % 4 == 3)
                phrase->source = source;
            track->phrases.AddItem(phrase.release());
        }
    }
}
} // namespace large_song
