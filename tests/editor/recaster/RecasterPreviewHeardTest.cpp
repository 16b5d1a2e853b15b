// The recaster's preview as it is heard: the hub renders it block by block through the FluidSynth
// synthesiser with the General MIDI font the system ships. Every note of the phrase sounds, "Loop" plays the
// phrase (or the ruler's region) again past its end, a stop in the middle of a held organ note lets the
// sound die away, and played with the composition the opened phrase is silent while the recast notes sound.
#include "editor/recaster/MIDIRecasterContext.h"

#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int32_t kRecasterHeardRate = 48000;
constexpr int32_t kRecasterHeardBlock = 480;
constexpr int64_t kRecasterHeardQuarter = kRecasterHeardRate / 2; // 120 BPM

class RecasterPreviewHeard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        font = roster.Load(kGeneralMidiFont.c_str());
        ASSERT_GE(font, 0);
        roster.SetChannelProgram(font, 0, 0, 0);
        editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, nullptr);
        // The hub's first renderer is the editor's song: the preview must not be taken for it.
        hub.AddRenderer(new RTSongRenderer(&composition, false, false), nullptr);
        root = new Context(nullptr, "recasterheardroot");
        recaster = new MIDIRecasterContext(root, editor.get(), &hub);
        piano.name = "Piano";
        piano.kind = InstrumentKind::kSoundFont;
        piano.fontId = font;
        piano.program = 0;
        recaster->previewInstrument = [this] { return &piano; };
        // A bar of four quarter notes.
        PhraseNoteList notes(PhraseNoteList::kEmpty);
        notes.length = 1024;
        for (int i = 0; i < 4; ++i)
            notes.AddEvent(PhraseNoteEvent(i * 256, 256, static_cast<int16_t>(60 + 2 * i), 100));
        recaster->Engine().LoadFromNoteList(notes);
        run.Block(kRecasterHeardBlock);
        run.left.clear();
        run.right.clear();
        run.frame = 0;
    }
    void TearDown() override
    {
        if (recaster == nullptr) return;
        recaster->StopPreview();
        // The preview's end is handed to a thread of its own: it has run before the page goes.
        for (int wait = 0; wait < 500 && midi_recaster_preview_end_pending(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        recaster->Release();
        root->Release();
        editor.reset();
        if (font >= 0) roster.Unload(font);
    }

    void RenderFor(int64_t frames) { run.Run(run.frame + frames, kRecasterHeardBlock); }
    float PeakBetween(int64_t from, int64_t to) const
    {
        return std::max(PeakOf(run.left, static_cast<size_t>(from), static_cast<size_t>(to)),
                        PeakOf(run.right, static_cast<size_t>(from), static_cast<size_t>(to)));
    }

    Song composition;
    SF2Roster roster{0.5f, false, false, nullptr, kRecasterHeardRate};
    RTSongRendererHandler hub{&roster, kRecasterHeardRate};
    hub_test::HostRun run{hub};
    std::unique_ptr<TESKEditor> editor;
    Context* root = nullptr;
    MIDIRecasterContext* recaster = nullptr;
    Instrument piano;
    int32_t font = -1;
};
} // namespace

TEST_F(RecasterPreviewHeard, EveryNoteSoundsAndThePreviewEndsWithThePhrase)
{
    recaster->StartPlayback();
    ASSERT_TRUE(recaster->IsPreviewPlaying());
    RenderFor(6 * kRecasterHeardQuarter);
    const SynthOutput audio{run.left, run.right};
    const int64_t onset = FirstOnset(audio, 0, 1e-3f);
    ASSERT_GE(onset, 0) << "nothing was heard";
    EXPECT_LE(onset, 2 * kRecasterHeardBlock) << "the first note sounds from the start";
    for (int64_t quarter = 0; quarter < 4; ++quarter)
    {
        const int64_t from = onset + quarter * kRecasterHeardQuarter;
        EXPECT_GT(PeakBetween(from, from + kRecasterHeardQuarter / 4), 0.01f) << "quarter " << quarter;
    }
    EXPECT_FALSE(recaster->IsPreviewPlaying()) << "the preview ends with the phrase";
}

TEST_F(RecasterPreviewHeard, LoopPlaysThePhraseAgainPastItsEnd)
{
    recaster->LoopPressed(true);
    recaster->StartPlayback();
    RenderFor(10 * kRecasterHeardQuarter);
    EXPECT_TRUE(recaster->IsPreviewPlaying());
    const SynthOutput audio{run.left, run.right};
    const int64_t onset = FirstOnset(audio, 0, 1e-3f);
    ASSERT_GE(onset, 0);
    // The second and third times round: each first quarter sounds again.
    for (int64_t round = 1; round <= 2; ++round)
    {
        const int64_t from = onset + round * 4 * kRecasterHeardQuarter;
        EXPECT_GT(PeakBetween(from, from + kRecasterHeardQuarter / 4), 0.01f) << "round " << round;
    }
    // Loop off while it plays: the phrase ends at its end.
    recaster->LoopPressed(false);
    RenderFor(6 * kRecasterHeardQuarter);
    EXPECT_FALSE(recaster->IsPreviewPlaying());
}

TEST_F(RecasterPreviewHeard, AStopInTheMiddleOfANoteLeavesNoNoteSounding)
{
    // An organ holds its notes as long as they are on: only the stop's note-offs end them.
    piano.program = 19;
    roster.SetChannelProgram(font, 0, 0, 19);
    recaster->StartPlayback();
    RenderFor(kRecasterHeardQuarter + kRecasterHeardQuarter / 2);
    const float playing = PeakBetween(0, run.frame);
    ASSERT_GT(playing, 0.01f);
    recaster->StartPlayback(); // the second press stops it
    EXPECT_FALSE(recaster->IsPreviewPlaying());
    RenderFor(kRecasterHeardRate * 3 / 2);
    const int64_t end = run.frame;
    EXPECT_LT(PeakBetween(end - kRecasterHeardRate / 10, end), 0.2f * playing) << "a note still sounds";
}

TEST_F(RecasterPreviewHeard, WithoutAnInstrumentThePreviewSaysSoAndPlaysNothing)
{
    std::vector<std::string> feedback;
    recaster->showFeedback = [&feedback](const char* text, bool error)
    { feedback.push_back((error ? "error: " : "info: ") + std::string(text)); };
    recaster->previewInstrument = [] { return static_cast<const Instrument*>(nullptr); };
    recaster->StartPlayback();
    EXPECT_FALSE(recaster->IsPreviewPlaying());
    EXPECT_EQ(feedback, (std::vector<std::string>{"error: Preview Instrument not found!"}));
}

// A region looped: the preview starts at the region (not at the phrase's start, where nothing sounds) and
// comes round to it every half note, each time louder again than the dying note before it.
TEST_F(RecasterPreviewHeard, ALoopedRegionIsHeardFromItsStartOverAndOver)
{
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    notes.length = 2048;
    notes.AddEvent(PhraseNoteEvent(1024, 128, 72, 110));
    recaster->Engine().LoadFromNoteList(notes);
    recaster->fRegionOn = true;
    recaster->fRegionStart = 1024;
    recaster->fRegionEnd = 1536;
    recaster->LoopPressed(true);
    recaster->StartPlayback();
    RenderFor(7 * kRecasterHeardQuarter);
    EXPECT_TRUE(recaster->IsPreviewPlaying()) << "a looped region plays on";
    const SynthOutput audio{run.left, run.right};
    const int64_t onset = FirstOnset(audio, 0, 1e-3f);
    ASSERT_GE(onset, 0) << "nothing was heard";
    EXPECT_LE(onset, 2 * kRecasterHeardBlock) << "the preview starts at the region";
    for (int64_t round = 1; round <= 2; ++round)
    {
        const int64_t again = onset + round * 2 * kRecasterHeardQuarter;
        const float before = PeakBetween(again - kRecasterHeardQuarter / 4, again - kRecasterHeardBlock);
        const float after = PeakBetween(again, again + kRecasterHeardQuarter / 4);
        EXPECT_GT(after, 0.01f) << "round " << round;
        EXPECT_GT(after, 3 * before) << "round " << round;
    }
}

// The composition plays from the opened phrase with it muted, while the preview plays the recast notes in its
// place: the opened phrase's note (on the first beat) is not heard, the recast note (second beat) and another
// track's note (third beat) are; a second 'ME2>' stops both, un-mutes the phrase and leaves nothing sounding.
TEST_F(RecasterPreviewHeard, WithTheCompositionTheOpenedPhraseIsSilentAndTheRecastNotesSound)
{
    std::unique_ptr<Song> song = hub_test::MakeSong(4);
    song->outputSampleRate = kRecasterHeardRate;
    // As in the program, the song's sound-font notes reach the synthesiser through the audio renderer.
    auto output = std::make_unique<AudioRenderer>();
    output->LinkToHub(&hub);
    const auto onFont = [this](Track* track, int channel)
    {
        track->instrument.kind = InstrumentKind::kSoundFont;
        track->instrument.fontId = font;
        track->instrument.program = 0;
        roster.SetChannelProgram(font, 0, 0, channel);
    };
    Track* lead = hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 1, {});
    onFont(lead, 1);
    // The other track's note: bar 2, third beat.
    Track* other = hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 2, {{1024 + 512, 128, 67}});
    onFont(other, 2);
    PhraseDef definition;
    definition.length = 1024;
    definition.notes.length = 1024;
    definition.notes.AddEvent(PhraseNoteEvent(0, 128, 48, 110));
    PhraseInstance* placed = lead->AddNewPhrase(std::make_unique<PhraseInstance>(&definition), 1024);
    ASSERT_NE(placed, nullptr);
    lead->MarkAllDirty(true);
    hub.RemoveAllRenderers();
    editor->SetSong(song.get());
    hub.AddRenderer(new RTSongRenderer(song.get(), false, false), nullptr);
    struct song_reset
    {
        TESKEditor& editor;
        std::unique_ptr<AudioRenderer>& output;
        ~song_reset()
        {
            editor.PlaybackHub()->RemoveAllRenderers();
            editor.SetSong(nullptr);
            output.reset();
        }
    } reset{*editor, output};

    recaster->LoadFromInstances({placed});
    // The recast phrase: one note on its second beat.
    PhraseNoteList recast(PhraseNoteList::kEmpty);
    recast.length = 1024;
    recast.AddEvent(PhraseNoteEvent(256, 128, 72, 110));
    recaster->Engine().LoadFromNoteList(recast);
    recaster->Refresh(true);

    PMessage together(FourCC("ME2>"));
    recaster->MessageReceived(&together);
    ASSERT_TRUE(editor->IsSongPlaying());
    ASSERT_TRUE(recaster->IsPreviewPlaying());
    EXPECT_EQ(placed->muted, 1);
    // Three quarters: the preview (a bar) still plays when it is stopped.
    RenderFor(3 * kRecasterHeardQuarter);
    const int64_t q = kRecasterHeardQuarter;
    const float firstBeat = PeakBetween(0, q - kRecasterHeardBlock);
    const float secondBeat = PeakBetween(q, q + q / 4);
    const float beforeThird = PeakBetween(2 * q - q / 4, 2 * q - kRecasterHeardBlock);
    const float thirdBeat = PeakBetween(2 * q, 2 * q + q / 4);
    EXPECT_LT(firstBeat, 1e-3f) << "the opened phrase is heard though it is muted";
    EXPECT_GT(secondBeat, 0.01f) << "the recast note is not heard";
    EXPECT_GT(thirdBeat, 3 * beforeThird) << "the composition's other track is not heard";

    recaster->MessageReceived(&together);
    EXPECT_FALSE(editor->IsSongPlaying());
    EXPECT_FALSE(recaster->IsPreviewPlaying());
    EXPECT_EQ(placed->muted, 0);
    RenderFor(kRecasterHeardRate * 2);
    const int64_t end = run.frame;
    EXPECT_LT(PeakBetween(end - kRecasterHeardRate / 10, end), 1e-3f) << "a note still sounds after the stop";
}
