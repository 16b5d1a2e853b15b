#pragma once

// The long song of the first-render and long-editing benchmarks: 16 tracks of four-bar phrases over a song
// of 4/4 with one chord per bar, in C major and G major by turns of four bars. Eighth notes unless step
// (in ticks, a quarter being 256) says otherwise.
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"

#include <cstdint>
#include <memory>

namespace arpeggio_song
{
inline constexpr int kBarsPerPhrase = 4;
inline constexpr int kTracks = 16;
inline constexpr int32_t kTicksPerBar = 1024;

inline BasicChord ChordOfBar(int bar)
{
    static const short kTriad[] = {0, 4, 7};
    static const int kRoots[] = {0, 9, 5, 7};
    BasicChord chord("chord", 3, kTriad);
    chord.SetRoot(kRoots[bar % 4]);
    return chord;
}

inline std::unique_ptr<Song> LongSong(int bars, int32_t step = 128)
{
    auto song = std::make_unique<Song>();
    SongFragment* root = song->rootFragment;
    root->signature = TimeSignature::FourFour();
    root->tempo = 120.0f;
    auto* part = new SongFragment;
    root->AddChild(part);
    for (int bar = 0; bar < bars; bar += kBarsPerPhrase)
    {
        auto* line = new SongFragment;
        // C major and G major by turns of a line.
        line->scale.SetMajorOrMinor((bar / kBarsPerPhrase) % 2 == 0 ? 0 : 7, false);
        part->AddChild(line);
        for (int i = 0; i < kBarsPerPhrase; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = kTicksPerBar;
            slot->chord = ChordOfBar(bar + i);
            line->AddChild(slot);
        }
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();

    for (int t = 0; t < kTracks; ++t)
    {
        auto* track = new Track(Track::kTypeMIDI, 0, nullptr, song.get(), false);
        song->AddTrack(track);
        for (int bar = 0; bar < bars; bar += kBarsPerPhrase)
        {
            PhraseDef def;
            def.name = "Arpeggio";
            def.length = kBarsPerPhrase * kTicksPerBar;
            def.notes.length = def.length;
            // Chord tones, scale degrees and an absolute note in turn.
            for (int32_t tick = 0; tick < def.length; tick += step)
            {
                PhraseNoteEvent note(tick, step - 8, 60, 90);
                const int32_t index = tick / step;
                switch (index % 3)
                {
                case 0:
                    note.flags = PhraseNoteEvent::kChordTone;
                    note.note_index = static_cast<int8_t>(index % 4);
                    break;
                case 1:
                    note.flags = PhraseNoteEvent::kScaleDegree;
                    note.note_index = static_cast<int8_t>(index % 7);
                    break;
                default:
                    note.flags = PhraseNoteEvent::kAbsoluteNote;
                    break;
                }
                def.notes.AddEvent(note);
            }
            def.notes.SortEvents();
            auto p = std::make_unique<PhraseInstance>(&def);
            p->start = bar * kTicksPerBar;
            p->track = track;
            p->id = song->nextPhraseId++;
            track->phrases.AddItem(p.release());
        }
        track->MarkAllDirty(true);
    }
    return song;
}
} // namespace arpeggio_song
