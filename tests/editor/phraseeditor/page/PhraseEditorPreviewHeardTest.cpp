// The phrase editor page's preview as it is heard: the hub renders it block by block through the FluidSynth
// synthesiser with the General MIDI font the system ships. The notes sound where the phrase puts them, a rest
// stays quiet, and the preview ends with the phrase.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/EditorTransportModel.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/Context.h"
#include "framework/PFontManager.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int32_t kPageHeardRate = 48000;
constexpr int32_t kPageHeardBlock = 480;
constexpr int64_t kPageHeardQuarter = kPageHeardRate / 2; // 120 BPM

PhraseNoteEvent PageHeardNote(int32_t start, int32_t length, int32_t pitch)
{
    PhraseNoteEvent note;
    note.start = start;
    note.length = length;
    note.flags = PhraseNoteEvent::kAbsoluteNote;
    note.note_index = static_cast<int8_t>(pitch);
    note.note_rendered = static_cast<int16_t>(pitch);
    note.note_fixed = static_cast<int16_t>(pitch);
    note.level = 100;
    return note;
}

// The period in frames of the sound from frame from on: the shortest lag whose normalised autocorrelation
// comes within a tenth of the best one (a note's harmonics also repeat at twice its period); 0 for silence.
double PageHeardPeriod(const std::vector<float>& samples, int64_t from, int64_t frames)
{
    const auto at = [&](int64_t i) { return i < static_cast<int64_t>(samples.size()) ? samples[i] : 0.0f; };
    std::vector<double> r;
    constexpr int64_t kShortest = 30;
    constexpr int64_t kLongest = 600;
    for (int64_t lag = kShortest; lag <= kLongest; ++lag)
    {
        double sum = 0, a = 0, b = 0;
        for (int64_t i = from; i < from + frames; ++i)
        {
            sum += at(i) * at(i + lag);
            a += at(i) * at(i);
            b += at(i + lag) * at(i + lag);
        }
        r.push_back(a > 0 && b > 0 ? sum / std::sqrt(a * b) : 0.0);
    }
    const double best = *std::max_element(r.begin(), r.end());
    if (best <= 0) return 0;
    for (size_t i = 1; i + 1 < r.size(); ++i)
        if (r[i] >= 0.9 * best && r[i] >= r[i - 1] && r[i] >= r[i + 1])
            return static_cast<double>(i) + kShortest;
    return 0;
}

class PhrasePagePreviewHeard : public ::testing::Test
{
protected:
    // As the window's thread does it: under the window's lock, which the preview's end takes too.
    template <typename Fn> auto Locked(Fn&& fn)
    {
        window->LockWindow();
        struct unlock
        {
            UIKitWindow* window;
            ~unlock() { window->UnlockWindow(); }
        } guard{window};
        return fn();
    }

    void SetUp() override
    {
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        font = roster.Load(kGeneralMidiFont.c_str());
        ASSERT_GE(font, 0);
        roster.SetChannelProgram(font, 0, 0, 0);
        PFontManager::Get()->LoadEmbeddedFonts();
        auto* song = new Song;
        song->GetRootFragment()->scale.SetMajor();
        auto* part = new SongFragment;
        song->GetRootFragment()->AddChild(part);
        auto* slot = new SongFragment;
        slot->length = 4096;
        slot->chord.SetTriad(0, false);
        part->AddChild(slot);
        song->SetStructureChanged(false);
        song->UpdateStructure();
        editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, nullptr);
        editor->SetSong(song);
        bus = new Context(nullptr, "phrasepageheardroot");
        page = new PhraseEditorPage(bus, *editor);
        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "phrasepageheard", "Phrase Editor");
        window->SetRootElement(page->GeneratePhraseEditorPanel(editor->GetSong()), nullptr, true, false);
        window->RecalculateLayout2(true);
        piano.name = "Piano";
        piano.kind = InstrumentKind::kSoundFont;
        piano.fontId = font;
        piano.program = 0;
        page->previewInstrument = [this] { return &piano; };
        run.Block(kPageHeardBlock);
        run.left.clear();
        run.right.clear();
        run.frame = 0;
    }
    void TearDown() override
    {
        if (page == nullptr) return;
        Locked([this] { page->StopPreview(); });
        // The ruler is put back on a thread of its own once the preview has ended: it has run before the
        // page goes.
        for (int i = 0; i < 400 && Locked([this] { return page->IsRulerFollowingPreview(); }); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        window->Quit();
        page->Release();
        bus->Release();
        editor.reset();
        if (font >= 0) roster.Unload(font);
    }

    void PutNotes(const std::vector<PhraseNoteEvent>& notes)
    {
        PhraseNoteList& list = page->WorkInstance()->edit_notes;
        list.events.MakeEmpty();
        for (const PhraseNoteEvent& note : notes)
            list.AddEventCopy(note);
        list.SortEvents();
        page->AfterPianoRollEdit(true);
    }

    void RenderFor(int64_t frames) { run.Run(run.frame + frames, kPageHeardBlock); }
    float PeakBetween(int64_t from, int64_t to) const
    {
        return std::max(PeakOf(run.left, static_cast<size_t>(from), static_cast<size_t>(to)),
                        PeakOf(run.right, static_cast<size_t>(from), static_cast<size_t>(to)));
    }

    SF2Roster roster{0.5f, false, false, nullptr, kPageHeardRate};
    RTSongRendererHandler hub{&roster, kPageHeardRate};
    hub_test::HostRun run{hub};
    ThemeScope theme{"Dark V5"};
    HeadlessPlatform platform;
    std::unique_ptr<TESKEditor> editor;
    Context* bus = nullptr;
    PhraseEditorPage* page = nullptr;
    UIKitWindow* window = nullptr;
    Instrument piano;
    int32_t font = -1;
};
} // namespace

TEST_F(PhrasePagePreviewHeard, TheNotesSoundWhereThePhrasePutsThemAndThePreviewEndsWithIt)
{
    // A short note on the first beat, a rest, two short notes on the third and fourth beats.
    PutNotes({PageHeardNote(0, 64, 60), PageHeardNote(512, 64, 67), PageHeardNote(768, 64, 72)});
    Locked([this] { page->TogglePreview(); });
    ASSERT_TRUE(page->IsPreviewPlaying());
    RenderFor(6 * kPageHeardQuarter);
    const SynthOutput audio{run.left, run.right};
    const int64_t onset = FirstOnset(audio, 0, 1e-3f);
    ASSERT_GE(onset, 0) << "nothing was heard";
    EXPECT_LE(onset, 2 * kPageHeardBlock) << "the first note sounds from the start";
    const auto at = [&](int64_t quarter) { return onset + quarter * kPageHeardQuarter; };
    const float first = PeakBetween(at(0), at(0) + kPageHeardQuarter / 8);
    ASSERT_GT(first, 0.01f);
    // The second beat is a rest: what is left of the first note has died down by its end.
    const float rest = PeakBetween(at(2) - kPageHeardQuarter / 8, at(2) - kPageHeardBlock);
    for (int64_t quarter : {2, 3})
    {
        const float heard = PeakBetween(at(quarter), at(quarter) + kPageHeardQuarter / 8);
        EXPECT_GT(heard, 0.01f) << "quarter " << quarter;
        EXPECT_GT(heard, 2.0f * rest) << "quarter " << quarter << " rises out of the rest";
    }
    EXPECT_LT(rest, 0.5f * first) << "the rest is quieter than the notes";
    EXPECT_FALSE(page->IsPreviewPlaying()) << "the preview ends with the phrase";
}

// "Sync to DAW playback": the renderer the host drives plays the page's phrase in place of the composition
// (which has no notes here), an edit reaches it at once, a local preview suspends it until it ends, and off
// again the renderer holds the composition.
TEST_F(PhrasePagePreviewHeard, WithDAWSyncTheHostsRendererPlaysThePhraseAndTheCompositionAfterwards)
{
    auto* host = new RTSongRenderer(editor->GetSong(), false, false);
    ASSERT_NE(hub.AddRenderer(host, nullptr), nullptr);
    PutNotes({PageHeardNote(0, 64, 60)});
    EditorTransportModel& transport = editor->GetTransportModel();
    ASSERT_TRUE(transport.TransportEnabled());
    Locked([this] { page->SyncWithHost(true); });
    ASSERT_TRUE(page->IsSyncedWithHost());
    EXPECT_FALSE(transport.TransportEnabled())
        << "the composition's transport waits while the host plays the phrase";
    const int64_t start = run.frame;
    RenderFor(kPageHeardQuarter);
    ASSERT_NE(host->GetSong(), editor->GetSong()) << "the host's renderer still plays the composition";
    EXPECT_GT(PeakBetween(start, run.frame), 0.01f) << "the phrase was not heard";

    // An edit gives the host's renderer the phrase as it is now.
    const Song* before = host->GetSong();
    PutNotes({PageHeardNote(0, 64, 67)});
    RenderFor(kPageHeardBlock);
    EXPECT_NE(host->GetSong(), before) << "the edit did not reach the host";
    EXPECT_NE(host->GetSong(), editor->GetSong());

    // A local preview suspends the sync and gives it back when it ends; the piano roll's own cursor goes back
    // to the start, its owner told.
    std::atomic<int> cursorReports{0};
    Locked(
        [&]
        {
            page->PianoRoll()->positionMarkerTick = 768;
            page->PianoRoll()->callbacks.ownPositionSet = [&](PhraseEditorElement2*) { ++cursorReports; };
            page->TogglePreview();
        });
    EXPECT_FALSE(page->IsSyncedWithHost());
    EXPECT_EQ(Locked([this] { return page->PianoRoll()->positionMarkerTick; }), 0);
    EXPECT_GE(cursorReports.load(), 1);
    RenderFor(kPageHeardBlock);
    EXPECT_EQ(host->GetSong(), editor->GetSong()) << "the host plays the composition meanwhile";
    // Rendered under the window's lock, the preview's end gives the phrase back only after the render (as a
    // busy window thread would): the host then plays it from its start.
    Locked([this] { RenderFor(6 * kPageHeardQuarter); });
    for (int i = 0; i < 400 && !Locked([this] { return page->IsSyncedWithHost(); }); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(Locked([this] { return page->IsSyncedWithHost(); })) << "the sync did not come back";
    const int64_t back = run.frame;
    RenderFor(2 * kPageHeardBlock);
    ASSERT_GT(PeakBetween(back, run.frame), 0.01f) << "the host does not play the phrase again";
    EXPECT_NE(host->GetSong(), editor->GetSong());

    // Off while the phrase's note sounds: the composition, which has no notes, from the next block on, and
    // the note ends there.
    Locked([this] { page->SyncWithHost(false); });
    EXPECT_TRUE(transport.TransportEnabled()) << "the transport is the user's again";
    Locked([this] { page->PianoRoll()->callbacks.ownPositionSet = nullptr; });
    RenderFor(2 * kPageHeardQuarter);
    EXPECT_EQ(host->GetSong(), editor->GetSong()) << "the composition is not back";
    EXPECT_LT(PeakBetween(run.frame - kPageHeardQuarter / 2, run.frame), 0.002f) << "the phrase still plays";
}

// A note clicked in the piano roll sounds at once, through the editor's preview instrument, at its own pitch:
// the onset comes within one block of the click, and a note an octave higher sounds at half the period.
TEST_F(PhrasePagePreviewHeard, AClickedNoteSoundsAtOnceAtItsPitch)
{
    Song* song = editor->GetSong();
    auto* track = new Track(Track::kTypeMIDI, 1, nullptr, song, false);
    song->AddTrack(track);
    track->GetInstrument() = piano;
    track->SetChannel(0);
    editor->Options().previewInstrumentIndex = 0;
    editor->Options().enablePreview = 1;
    editor->Options().notePreview = 0xFF;
    PutNotes({PageHeardNote(0, 256, 57), PageHeardNote(512, 256, 69)});
    Locked(
        [this]
        {
            window->ResizeTo(1280, 720, true);
            window->RequestLayout(page->Panel(), 0, 0);
            window->RecalculateLayout2(true);
        });
    // As the window paints between clicks (the first paint fits the rows to the notes).
    const auto paint = [this]
    {
        Locked(
            [this]
            {
                PDrawSurface surface = WindowCanvas(1280, 720);
                DrawElementTree(&surface, page->Panel(), surface.Bounds());
            });
    };
    PhraseEditorElement2* roll = page->PianoRoll();
    ASSERT_NE(roll, nullptr);
    // The middle of the note as the roll draws it.
    const auto noteAt = [this, roll](int index)
    {
        float left = 0, top = 0, right = 0, bottom = 0;
        PhraseInstance* work = page->WorkInstance();
        roll->GetNoteRect(work, work->edit_notes.EventAt(index), &left, &top, &right, &bottom);
        return PPoint{(left + right) / 2, (top + bottom) / 2};
    };

    RenderFor(20 * kPageHeardBlock);
    ASSERT_LT(PeakBetween(0, run.frame), 1e-4f) << "nothing sounds before the click";
    double periods[2] = {0, 0};
    const int32_t pitches[2] = {57, 69};
    for (int i = 0; i < 2; ++i)
    {
        paint();
        const PPoint on = noteAt(i);
        ASSERT_TRUE(roll->GetFrame().Contains(on)) << pitches[i];
        const int64_t clicked = run.frame;
        Locked(
            [&]
            {
                // The button is already up where it went down: a click, not a drag.
                platform.SetMouseState(window->GetNativeWindow(), on, 0);
                roll->MouseDown(on, 1, 1, 0);
                roll->MouseUp(on);
            });
        RenderFor(kPageHeardQuarter);
        const SynthOutput audio{run.left, run.right};
        const int64_t onset = FirstOnset(audio, static_cast<size_t>(clicked), 1e-3f);
        ASSERT_GE(onset, clicked) << "the click on " << pitches[i] << " was not heard";
        EXPECT_LE(onset - clicked, kPageHeardBlock) << pitches[i];
        periods[i] = PageHeardPeriod(run.left, onset + kPageHeardBlock * 4, 4096);
        // The next click starts from quiet.
        RenderFor(6 * kPageHeardQuarter);
        ASSERT_LT(PeakBetween(run.frame - kPageHeardBlock, run.frame), 1e-3f) << "the note has died away";
    }
    EXPECT_NEAR(periods[0], kPageHeardRate / 220.0, 3.0) << "the A below middle C";
    EXPECT_NEAR(periods[0] / periods[1], 2.0, 0.1) << "an octave up";
}
