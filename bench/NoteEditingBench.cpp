#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIColorManager.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kNoteBars = 200;
constexpr int kNoteTracks = 16;
constexpr int kBarsPerPhrase = 4;
constexpr int kNotesPerPhrase = 25; // 16 tracks × 50 phrases × 25 notes = 20,000 notes

// A 200-bar song in four-bar lines of C, Am, F, G, with 16 instrument tracks of four-bar phrases.
struct NoteEditingSong
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    StandaloneSongViewHost host;
    Song song;
    std::unique_ptr<SongView> view;

    NoteEditingSong()
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
        song.rootFragment->scale = SongFragment::DefaultScale();
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        const char* chords[] = {"C", "Am", "F", "G"};
        for (int bar = 0; bar < kNoteBars; bar += 4)
        {
            auto* line = new SongFragment;
            part->AddChild(line);
            for (const char* name : chords)
            {
                auto* slot = new SongFragment;
                slot->length = 1024;
                slot->chord.SetFromName(name);
                slot->chord.length = 1024;
                line->AddChild(slot);
            }
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
        for (int t = 0; t < kNoteTracks; ++t)
        {
            auto* track = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
            song.AddTrack(track);
            for (int bar = 0; bar < kNoteBars; bar += kBarsPerPhrase)
            {
                auto* phrase = new PhraseInstance();
                const int32_t length = kBarsPerPhrase * 1024;
                phrase->length = length;
                phrase->definition.length = length;
                PhraseNoteList notes(PhraseNoteList::kEmpty);
                notes.length = length;
                for (int n = 0; n < kNotesPerPhrase; ++n)
                    notes.AddEvent(
                        PhraseNoteEvent(n * 160, n % 4 == 0 ? 64 : 128, 48 + (n * 7 + t) % 36, 100));
                phrase->definition.notes = notes;
                phrase->edit_notes = notes;
                phrase->rendered_notes = notes;
                track->AddPhrase(phrase, bar * 1024);
            }
        }
        view = std::make_unique<SongView>(&editor, &host);
        view->SetSong(&song);
    }
};

// Goal: under 100 ms for every track of the song to chord-relative notes and back to absolute notes, the
// regeneration that follows excluded.
void BM_TracksToChordRelativeAndBack(benchmark::State& state)
{
    NoteEditingSong fixture;
    for (auto _ : state)
        for (Track* track : fixture.song.tracks)
        {
            fixture.view->fNoteConversions.ConvertTrackToChordRelative(track, nullptr, 0);
            fixture.view->fNoteConversions.ConvertTrackToAbsolute(track, nullptr);
        }
}
BENCHMARK(BM_TracksToChordRelativeAndBack)->Unit(benchmark::kMillisecond);

// Goal: under 5 ms for one selection rule over every lane of the song in note editing.
void BM_SelectionRuleOverAllLanes(benchmark::State& state)
{
    NoteEditingSong fixture;
    fixture.view->editing_mode = 1;
    fixture.view->RebuildLayout();
    for (auto _ : state)
    {
        for (PhraseEditorElement2* lane : fixture.view->piano_rolls)
        {
            lane->DeselectAll();
            lane->SelectNotesByRule(FourCC("=/16"));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SelectionRuleOverAllLanes)->Unit(benchmark::kMillisecond);
} // namespace
