// One step of a phrase dragged over the song view, on the Composition page's lanes and in the DAW view: the
// pointer moves, the lane under it moves the phrase's preview (or takes it from the lane it left), and the
// window repaints what that changed. Goal: under 4 ms a step with 16 lanes of phrases on the screen.
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIKitWindow.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr int kTracks = 16;
constexpr int kBars = 64;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int32_t kBar = 1024;
// Each lane holds a four-bar phrase in every other four bars; the drag moves in the gaps.
constexpr int32_t kPhraseLength = 4 * kBar;

PhraseInstance* FourBarPhrase(int seed)
{
    auto* instance = new PhraseInstance();
    instance->length = kPhraseLength;
    instance->definition.length = kPhraseLength;
    instance->definition.name = "Phrase";
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = kPhraseLength;
    const int pitches[] = {60, 64, 67, 72, 65, 69};
    for (int32_t at = 0, i = seed; at < kPhraseLength; at += 128, ++i)
        list.AddEvent(PhraseNoteEvent(at, 128, pitches[i % 6], 100));
    instance->definition.notes = list;
    instance->edit_notes = list;
    instance->rendered_notes = list;
    instance->edit_lowest = instance->rendered_lowest = 60;
    instance->edit_highest = instance->rendered_highest = 72;
    return instance;
}

// A 16-track composition of 64 bars in a song view that fills a headless 1920 × 1080 window, every lane on
// the screen (in the DAW view as well).
struct DragPreviewPage
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    HeadlessPlatform platform;
    StandaloneSongViewHost host;
    Song song;
    UIKitWindow* window = nullptr;
    SongView* view = nullptr;
    std::vector<Track*> tracks;
    PhraseDef dragged;

    explicit DragPreviewPage(bool dawView)
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
        song.rootFragment->scale = SongFragment::DefaultScale();
        for (int p = 0; p < 4; ++p)
        {
            auto* part = new SongFragment;
            song.rootFragment->AddChild(part);
            for (int l = 0; l < kBars / 4 / 4; ++l)
            {
                auto* line = new SongFragment;
                part->AddChild(line);
                for (int s = 0; s < 4; ++s)
                {
                    auto* slot = new SongFragment;
                    slot->length = kBar;
                    const short intervals[] = {0, 4, 7};
                    slot->chord = BasicChord("maj", 3, intervals);
                    slot->chord.root = static_cast<int16_t>((s * 5) % 12);
                    slot->chord.valid = 1;
                    line->AddChild(slot);
                }
            }
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
        for (int t = 0; t < kTracks; ++t)
        {
            auto* track = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
            track->laneHeight = 56;
            song.AddTrack(track);
            for (int32_t start = 0; start < kBars * kBar; start += 2 * kPhraseLength)
                track->AddPhrase(FourBarPhrase(t), start);
            tracks.push_back(track);
        }
        window = new UIKitWindow(&platform, PRect(0, 0, kWidth, kHeight), "dragpreviewbench", "Drag bench");
        view = new SongView(&editor, &host);
        view->SetSong(&song);
        window->SetRootElement(view, nullptr, true, false);
        view->SetFrame(PRect{0, 0, kWidth, kHeight});
        view->pixels_per_beat = 8;
        view->UpdateLayout(false);
        if (dawView && window->LockWindow())
        {
            view->SetDAWView(true);
            view->UpdateLayout(false);
            window->UnlockWindow();
        }
        window->RunFrame();

        dragged.name = "Riff";
        dragged.length = 2 * kBar;
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = 2 * kBar;
        for (int32_t at = 0, i = 0; at < 2 * kBar; at += 128, ++i)
            list.AddEvent(PhraseNoteEvent(at, 128, 60 + (i * 5) % 12, 100));
        dragged.notes = list;
    }
    ~DragPreviewPage() { window->Quit(); }

    // The window point over a tick of the track's lane, in the middle of its band; (-1, -1) when the lane is
    // not laid out.
    PPoint Over(const Track* track, int32_t tick) const
    {
        for (const segmentinfo& band : view->segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track == track && band.piano_roll != nullptr)
                return PPoint{band.piano_roll->XForTick(tick) + 1,
                              static_cast<float>(band.y + band.height / 2)};
        return PPoint{-1, -1};
    }
    int32_t PhrasesOf(const Track* track) const { return track->phrases.CountItems(); }
    void Move(PPoint at, PMessage* message)
    {
        window->DispatchMouseMoved(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), message);
    }
};

// Steps between two points, each a move of the pointer and the frame that shows it; the preview must show at
// both (one phrase more on its lane), else the run fails.
void RunDragSteps(benchmark::State& state, bool acrossLanes, bool dawView = false)
{
    DragPreviewPage page(dawView);
    PMessage message(FourCC("DRph"));
    message.AddPointer("phrase", &page.dragged);
    // The gap from bar 4 to bar 8 of the middle lanes.
    Track* first = page.tracks[7];
    Track* second = acrossLanes ? page.tracks[8] : first;
    const PPoint a = page.Over(first, kPhraseLength + kBar);
    const PPoint b = page.Over(second, kPhraseLength + kBar + (acrossLanes ? 0 : kBar / 4));
    if (a.x < 0 || b.x < 0 || a.y >= kHeight || b.y >= kHeight)
    {
        state.SkipWithError("the middle lanes are not on the screen");
        return;
    }
    const int32_t phrases = page.PhrasesOf(first);
    page.Move(a, &message);
    page.window->RunFrame();
    if (page.PhrasesOf(first) != phrases + 1)
    {
        state.SkipWithError("the dragged phrase shows no preview");
        return;
    }
    bool atB = false;
    for (auto _ : state)
    {
        atB = !atB;
        page.Move(atB ? b : a, &message);
        page.window->RunFrame();
    }
    page.Move(atB ? b : a, &message);
    const bool shown = page.PhrasesOf(atB ? second : first) == phrases + 1;
    page.Move(PPoint{-1, -1}, nullptr);
    if (!shown) state.SkipWithError("the preview did not follow the pointer");
    state.SetLabel("goal: under 4 ms");
}

void BM_SongViewPhraseDragPreviewStepAlongALane16Lanes(benchmark::State& state)
{
    RunDragSteps(state, false);
}
BENCHMARK(BM_SongViewPhraseDragPreviewStepAlongALane16Lanes)->Unit(benchmark::kMillisecond);

void BM_SongViewPhraseDragPreviewStepToTheNextLane16Lanes(benchmark::State& state)
{
    RunDragSteps(state, true);
}
BENCHMARK(BM_SongViewPhraseDragPreviewStepToTheNextLane16Lanes)->Unit(benchmark::kMillisecond);

void BM_DAWViewPhraseDragPreviewStepAlongALane16Lanes(benchmark::State& state)
{
    RunDragSteps(state, false, true);
}
BENCHMARK(BM_DAWViewPhraseDragPreviewStepAlongALane16Lanes)->Unit(benchmark::kMillisecond);

void BM_DAWViewPhraseDragPreviewStepToTheNextLane16Lanes(benchmark::State& state)
{
    RunDragSteps(state, true, true);
}
BENCHMARK(BM_DAWViewPhraseDragPreviewStepToTheNextLane16Lanes)->Unit(benchmark::kMillisecond);
} // namespace
