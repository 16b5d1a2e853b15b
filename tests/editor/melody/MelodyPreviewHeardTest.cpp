// The melody page's preview as it is heard: the hub renders it block by block through the FluidSynth
// synthesiser with the General MIDI font the system ships. Every quarter of the melody sounds from its start,
// and a stop in the middle of a held organ note lets the sound die away.
#include "editor/melody/MelodyEditorContext.h"

#include "editor/TESKEditor.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/editor/melody/MelodyEditorFixture.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace melody_editor_test;

namespace
{
constexpr int32_t kMelodyHeardRate = 48000;
constexpr int32_t kMelodyHeardBlock = 480;
constexpr int64_t kMelodyHeardQuarter = kMelodyHeardRate / 2; // 120 BPM

class MelodyPreviewHeard : public MelodyEditorFixture
{
protected:
    void SetUp() override
    {
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        MelodyEditorFixture::SetUp();
        font = roster.Load(kGeneralMidiFont.c_str());
        ASSERT_GE(font, 0);
        roster.SetChannelProgram(font, 0, 0, 0);
        editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, nullptr);
        // The hub's first renderer is the editor's song, as a composition made current puts it there; the
        // preview must not be taken for it.
        hub.AddRenderer(new RTSongRenderer(&composition, false, false), nullptr);
        melody->Release();
        melody = new MelodyEditorContext(root, &hub, editor.get());
        piano.name = "Piano";
        piano.kind = InstrumentKind::kSoundFont;
        piano.fontId = font;
        piano.program = 0;
        melody->previewInstrument = [this] { return &piano; };
        melody->ResetToNewMelody(false);
        MakeMelody({{1, 1, 1024}, {2, 2, 1024}}, 2);
        run.Block(kMelodyHeardBlock);
        run.left.clear();
        run.right.clear();
        run.frame = 0;
    }
    void TearDown() override
    {
        if (melody != nullptr) melody->StopPreview();
        if (editor == nullptr) return;
        // The preview's end is handed to a thread of its own: it has run before the page goes.
        for (int wait = 0; wait < 500 && melody_editor_preview_end_pending(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        MelodyEditorFixture::TearDown();
        editor.reset();
        if (font >= 0) roster.Unload(font);
    }

    void RenderFor(int64_t frames) { run.Run(run.frame + frames, kMelodyHeardBlock); }
    float PeakBetween(int64_t from, int64_t to) const
    {
        return std::max(PeakOf(run.left, static_cast<size_t>(from), static_cast<size_t>(to)),
                        PeakOf(run.right, static_cast<size_t>(from), static_cast<size_t>(to)));
    }

    Song composition;
    SF2Roster roster{0.5f, false, false, nullptr, kMelodyHeardRate};
    RTSongRendererHandler hub{&roster, kMelodyHeardRate};
    hub_test::HostRun run{hub};
    std::unique_ptr<TESKEditor> editor;
    Instrument piano;
    int32_t font = -1;
};
} // namespace

TEST_F(MelodyPreviewHeard, EveryQuarterOfTheMelodySounds)
{
    melody->StartPlayback();
    ASSERT_TRUE(melody->IsPreviewPlaying());
    RenderFor(9 * kMelodyHeardQuarter);
    const SynthOutput audio{run.left, run.right};
    const int64_t onset = FirstOnset(audio, 0, 1e-3f);
    ASSERT_GE(onset, 0) << "nothing was heard";
    EXPECT_LE(onset, 2 * kMelodyHeardBlock) << "the first note sounds from the start";
    for (int64_t quarter = 0; quarter < 8; ++quarter)
    {
        const int64_t from = onset + quarter * kMelodyHeardQuarter;
        EXPECT_GT(PeakBetween(from, from + kMelodyHeardQuarter / 4), 0.01f) << "quarter " << quarter;
    }
}

TEST_F(MelodyPreviewHeard, AStopInTheMiddleOfANoteLetsItDieAway)
{
    // An organ holds its notes as long as they are on: only the stop's note-offs end them.
    piano.program = 19;
    roster.SetChannelProgram(font, 0, 0, 19);
    melody->StartPlayback();
    RenderFor(kMelodyHeardQuarter + kMelodyHeardQuarter / 2);
    const float playing = PeakBetween(0, run.frame);
    ASSERT_GT(playing, 0.01f);
    melody->StartPlayback();
    EXPECT_FALSE(melody->IsPreviewPlaying());
    RenderFor(kMelodyHeardRate * 3 / 2);
    const int64_t end = run.frame;
    EXPECT_LT(PeakBetween(end - kMelodyHeardRate / 10, end), 0.2f * playing) << "a note still sounds";
}

// A rest section between two sounding ones is heard as silence, and the sound comes back where the notes do.
TEST_F(MelodyPreviewHeard, TheRestSectionIsSilentAndTheNotesAroundItSound)
{
    // An organ sounds only while its notes are on.
    piano.program = 19;
    roster.SetChannelProgram(font, 0, 0, 19);
    MakeMelody({{1, 1, 1024}, {0, 0, 1024}, {2, 2, 1024}}, 2);
    melody->StartPlayback();
    ASSERT_TRUE(melody->IsPreviewPlaying());
    RenderFor(13 * kMelodyHeardQuarter);
    const SynthOutput audio{run.left, run.right};
    const int64_t onset = FirstOnset(audio, 0, 1e-3f);
    ASSERT_GE(onset, 0) << "nothing was heard";
    const auto quarter = [&](int64_t index)
    {
        const int64_t from = onset + index * kMelodyHeardQuarter;
        return PeakBetween(from, from + kMelodyHeardQuarter / 2);
    };
    const float first = quarter(0);
    ASSERT_GT(first, 0.01f);
    for (int64_t index : {1, 2, 3, 8, 9, 10, 11})
        EXPECT_GT(quarter(index), 0.2f * first) << "quarter " << index << " has a note";
    // The first quarter of the rest lets the last note die away.
    for (int64_t index : {5, 6, 7})
        EXPECT_LT(quarter(index), 0.05f * first) << "quarter " << index << " is a rest";
}
