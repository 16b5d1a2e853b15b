// The phrase editor page while a take runs: one recorded note shown in the piano roll (goal: under 1 ms per
// note), and a Preview press up to its renderer's first queued event (goal: under 5 ms).
#include "bench/BenchData.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/MIDIOutputEvent.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"
#include "ui/window/UIKitWindow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
// The page in a window of 1280×720 over a song of one C major part, with a phrase of 64 notes.
struct recording_bench_page
{
    explicit recording_bench_page(benchmark::State& state)
    {
        const std::filesystem::path chordFile = BenchSourceFile("data/Chords/DefaultChords.vqCHRD");
        const std::filesystem::path scaleFile = BenchSourceFile("data/Scales/DefaultScales.vqSCAL");
        if (chords.LoadListFile(nullptr, chordFile.c_str(), 0) != 0)
        {
            BenchDataMissing(state, chordFile, "chord library");
            return;
        }
        if (scales.LoadListFile(nullptr, scaleFile.c_str(), 0) != 0)
        {
            BenchDataMissing(state, scaleFile, "scale library");
            return;
        }
        PFontManager::Get()->LoadEmbeddedFonts();
        auto* song = new Song;
        SongFragment* root = song->GetRootFragment();
        root->scale.SetMajor();
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* slot = new SongFragment;
        slot->length = 4096;
        slot->chord.SetTriad(0, false);
        part->AddChild(slot);
        song->SetStructureChanged(false);
        song->UpdateStructure();
        editor.SetSong(song);
        bus = new Context(nullptr, "recordingbenchroot");
        page = new PhraseEditorPage(bus, editor);
        page->showFeedback = [](const char*, bool) {};
        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "recordingbench", "Phrase Editor");
        window->SetRootElement(page->GeneratePhraseEditorPanel(editor.GetSong()), nullptr, true, false);
        window->RecalculateLayout2(true);
        PhraseNoteList& notes = page->WorkInstance()->edit_notes;
        for (int i = 0; i < 64; ++i)
            notes.AddEventCopy(PhraseNoteEvent(i * 64, 64, 48 + i % 24, 100));
        page->AfterPianoRollEdit(true);
        ready = true;
    }
    ~recording_bench_page()
    {
        if (window != nullptr) window->Quit();
        if (page != nullptr) page->Release();
        if (bus != nullptr) bus->Release();
    }
    ChordDB chords;
    ScaleDB scales;
    HeadlessPlatform platform;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Context* bus = nullptr;
    PhraseEditorPage* page = nullptr;
    UIKitWindow* window = nullptr;
    bool ready = false;
};

void BM_PhraseEditorRecordedNote(benchmark::State& state)
{
    recording_bench_page bench(state);
    if (!bench.ready) return;
    PhraseEditorPage& page = *bench.page;
    page.postFromHub = [](const PMessage&) {};
    page.SetRecording(true);
    int32_t time = 0;
    int64_t notes = 0;
    for (auto _ : state)
    {
        const uint32_t pitch = 48 + static_cast<uint32_t>(notes % 24);
        page.RecordedNoteEvent(time, 0x90u | (pitch << 8) | (100u << 16));
        page.RecordedNoteEvent(time + 100, 0x80u | (pitch << 8));
        time += 125;
        ++notes;
    }
    page.SetRecording(false);
    state.SetItemsProcessed(notes);
}
BENCHMARK(BM_PhraseEditorRecordedNote)->Unit(benchmark::kMicrosecond);

void BM_PhraseEditorPreviewFirstEvent(benchmark::State& state)
{
    recording_bench_page bench(state);
    if (!bench.ready) return;
    PhraseEditorPage& page = *bench.page;
    RTSongRendererHandler& hub = *bench.editor.PlaybackHub();
    Instrument instrument;
    instrument.name = "Piano";
    page.previewInstrument = [&instrument] { return &instrument; };
    std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
    for (auto _ : state)
    {
        // As on the window's thread, the page is worked under its window's lock: the end of each preview is
        // put back on a thread of its own that takes it too.
        bench.window->LockWindow();
        page.TogglePreview();
        bench.window->UnlockWindow();
        int32_t count = 0;
        hub.RenderMIDI(true, 0, 0, 512, &count, events.data(), static_cast<int32_t>(events.size()));
        benchmark::DoNotOptimize(count);
        state.PauseTiming();
        bench.window->LockWindow();
        page.StopPreview();
        bench.window->UnlockWindow();
        {
            // The ruler's tracking thread reads the preview's renderer under this lock.
            PAutoLock renderers(hub.RendererLock());
            hub.RemoveAllRenderers();
        }
        state.ResumeTiming();
    }
    // The last ends are put back before the page and its window go.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}
BENCHMARK(BM_PhraseEditorPreviewFirstEvent)->Unit(benchmark::kMillisecond);
} // namespace
