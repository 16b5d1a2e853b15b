#include "BenchData.h"
#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordGroup.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/songview/ChordSlots.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/ChordDB.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace
{
// The chord library as shipped, found from this file's place.
void LoadChordsOnce()
{
    static ChordDB* chords = nullptr;
    if (chords != nullptr) return;
    chords = new ChordDB;
    const std::filesystem::path chordFile = BenchSourceFile("data/Chords/DefaultChords.vqCHRD");
    if (chords->LoadListFile(nullptr, chordFile.c_str(), 0) != 0)
    {
        gBenchMissingData.fetch_add(1);
        std::fprintf(stderr,
                     "the chord library missing: cannot read %s (set VQ_SOURCE_DIR to the source checkout)\n",
                     chordFile.c_str());
    }
    // The rule library registers itself as the program's and stays for the benchmark's life.
    static ChordProgressionRuleDB rules(nullptr);
}

// C F G C (repeated over lineCount lines) on "Default Major Scale Rules" in a song view filling a headless
// 1280 × 720 window.
struct ChordToolsPage
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    StandaloneSongViewHost host;
    Song song;
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    SongView* view = nullptr;
    std::vector<SongFragment*> slots;

    explicit ChordToolsPage(int lineCount = 1)
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
        LoadChordsOnce();
        song.rootFragment->scale = SongFragment::DefaultScale();
        song.rootFragment->ruleSetName.SetTo("Default Major Scale Rules");
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        for (int l = 0; l < lineCount; ++l)
        {
            auto* line = new SongFragment;
            part->AddChild(line);
            for (const char* name : {"C", "F", "G", "C"})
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
        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "chordbench", "Chord tools");
        auto* root = new UIElement(VERTICAL, "root", 0, 0);
        view = new SongView(&editor, &host);
        view->SetSong(&song);
        view->SetFrame(PRect(0, 0, 1280, 720));
        root->AddChild(view);
        window->SetRootElement(root, nullptr, true, false);
        view->UpdateLayout(false);
        ForEachChordSlot(song.rootFragment, [&](SongFragment* slot) { slots.push_back(slot); });
        view->fChordTools.active_chord_tool = chord_tool::kQuickSuggestions;
    }
    ~ChordToolsPage() { window->Quit(); }
};

// Goal: under 16 ms from the click on a chord slot until the quick suggestions are drawn.
void BM_ChordSlotClickToQuickSuggestionsDrawn(benchmark::State& state)
{
    ChordToolsPage page;
    PDrawSurface surface;
    surface.InitFromRect(PRect(0, 0, 1280, 720));
    for (auto _ : state)
    {
        page.view->fChordTools.first_chord_click = 1; // every click opens the tools
        page.view->fChordTools.OpenChordToolsForSlot(page.slots[1],
                                                     page.view->GetChordCellRect(page.slots[1]));
        UIElement* layer =
            page.window->GetLayerElement(page.view->fChordTools.Layers().toolLayer, nullptr, nullptr);
        UIWindowBase::DrawDetached(layer, layer->GetFrame(), &surface);
        benchmark::DoNotOptimize(surface.PixelAt(1, 1));
        state.PauseTiming();
        page.view->fChordTools.CloseChordLayers();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChordSlotClickToQuickSuggestionsDrawn)->Unit(benchmark::kMillisecond);

// Goal: under 16 ms from "More suggestions..." until the chord suggestion popup is drawn with its columns:
// the clicked slot and the two selected after it, each listed from the rules.
void BM_ChordSuggestionPopupOpenedAndDrawn(benchmark::State& state)
{
    ChordToolsPage page;
    page.slots[2]->selected = true;
    page.slots[3]->selected = true;
    const PRect cell = page.view->GetChordCellRect(page.slots[1]);
    const PPoint at = page.view->ToWindowPoint(PPoint(cell.left, cell.bottom));
    PDrawSurface surface;
    surface.InitFromRect(PRect(0, 0, 1280, 720));
    for (auto _ : state)
    {
        page.view->fChordTools.OpenChordSuggestionPopup(at, page.slots[1]);
        UIElement* layer =
            page.window->GetLayerElement(page.view->fChordTools.Layers().suggestionLayer, nullptr, nullptr);
        if (layer == nullptr)
        {
            state.SkipWithError("the popup did not open");
            break;
        }
        UIWindowBase::DrawDetached(layer, layer->GetFrame(), &surface);
        benchmark::DoNotOptimize(surface.PixelAt(1, 1));
        state.PauseTiming();
        page.window->CloseLayer(page.view->fChordTools.Layers().suggestionLayer, true, true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChordSuggestionPopupOpenedAndDrawn)->Unit(benchmark::kMillisecond);

// Goal: under 5 ms for one press of the chord operations on 64 selected chords (every chord rebuilt, named
// from the library, and the step recorded). The presses alternate between adding and removing the 7th.
void BM_ChordOperationOn64SelectedChords(benchmark::State& state)
{
    ChordToolsPage page(16);
    if (page.slots.size() != 64)
    {
        state.SkipWithError("the song does not hold 64 chords");
        return;
    }
    for (SongFragment* slot : page.slots)
        slot->selected = true;
    delete page.view->fChordTools.PrepareChordOperationsView();
    bool add = true;
    for (auto _ : state)
    {
        page.view->fChordTools.ApplyChordOperation(add ? 0x40000080u : 0u, 3072u);
        add = !add;
        benchmark::DoNotOptimize(page.slots[63]->chord.intervals.Count());
    }
}
BENCHMARK(BM_ChordOperationOn64SelectedChords)->Unit(benchmark::kMillisecond);

// Goal: under 2 ms from the press on a chord button until its first note is queued for the output.
void BM_ChordClickToFirstPreviewEventQueued(benchmark::State& state)
{
    LoadChordsOnce();
    RTSongRendererHandler hub(nullptr, 48000);
    TESKEditor editor(nullptr, &hub, nullptr, nullptr);
    Song song;
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    track->SetChannel(2);
    track->instrument.kind = InstrumentKind::kMIDI;
    track->selected = 1;
    editor.SetSong(&song);
    UIChordSettings settings;
    settings.previewOptions = chord_preview_option::kWithActiveTrack | chord_preview_option::kChordAndBass;
    UIChordGroup group;
    group.settings = &settings;
    group.scale = Scale("Major", 0, nullptr);
    BasicChord chord;
    chord.SetFromName("Am7");
    UIChordButton button(&chord, &group, CB_SELECTABLE | CB_EXCLUSIVE | CB_PREVIEW);
    group.buttons.AddItem(&button);
    for (auto _ : state)
    {
        button.MouseDown(PPoint(2, 2), 1, 1, 0);
        state.PauseTiming();
        // The hub takes what was queued, as the host's next block would.
        std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
        int32_t count = 0;
        hub.RenderMIDI(false, 0, 0, 480, &count, events.data(), static_cast<int32_t>(events.size()));
        state.ResumeTiming();
    }
    group.buttons.MakeEmpty();
    editor.SetSong(nullptr);
}
BENCHMARK(BM_ChordClickToFirstPreviewEventQueued)->Unit(benchmark::kMicrosecond);

} // namespace
