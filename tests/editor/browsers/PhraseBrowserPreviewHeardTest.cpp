// The phrase browser's one-click preview as it is heard: the selected track's piano through FluidSynth with
// the General MIDI font the system ships. Every note of the phrase sounds at its place, and a new selection
// ends the sounding preview first.
#include "editor/TESKEditor.h"
#include "editor/browsers/LibraryBrowser.h"
#include "editor/browsers/UIPhraseDB.h"
#include "framework/Context.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace
{
// Rendering runs at 48000 frames per second in blocks of 480, so one block is 10 ms. At 120 BPM a
// quarter note is 24000 frames, and the tests turn phrase positions into frames on the basis of
// 256 ticks per quarter: tick 768 is three quarters, or 72000 frames after the first note.
constexpr int32_t kPhraseHeardRate = 48000;
constexpr int32_t kPhraseHeardBlock = 480;
constexpr int64_t kPhraseHeardQuarter = kPhraseHeardRate / 2; // 120 BPM

// Builds an editor, a song with one MIDI track on a SoundFont piano, and a phrase browser bound to
// both. Tests select a record, start the preview, pull audio through the run member and then
// measure peaks in the recorded left and right channels.
class PhraseBrowserPreviewHeard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here leaves the test body unrun, but TearDown still runs with browser null.
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        font = roster.Load(kGeneralMidiFont.c_str());
        ASSERT_GE(font, 0);
        roster.SetChannelProgram(font, 0, 0, 0);
        editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, nullptr);
        hub.AddRenderer(new RTSongRenderer(&composition, false, false), nullptr);
        piano.name = "Piano";
        piano.kind = InstrumentKind::kSoundFont;
        piano.fontId = font;
        piano.program = 0;
        song = new Song;
        song->AddTrack(new Track(Track::kTypeMIDI, 1, &piano, song, false));
        editor->SetSong(song);
        // Four quarter notes, and a long held note to be cut short.
        line = phrases.AddPhraseDef(false, Phrase("Line", {{0, 60}, {256, 62}, {512, 64}, {768, 65}}, 256),
                                    "Mine", false);
        // 4096 ticks are 16 quarters, 8 seconds at 120 BPM, so the note is far from its natural
        // end whenever a test stops it.
        held = phrases.AddPhraseDef(false, Phrase("Held", {{0, 48}}, 4096), "Mine", false);
        browser = new UIPhraseDB(&parent, &phrases, editor.get());
        browser->SetPreviewSource(1);
    }
    void TearDown() override
    {
        // browser is set near the end of SetUp, so null means setup was skipped or failed early
        // and there is no song to detach or delete.
        if (browser == nullptr) return;
        // The browser goes first because it was built on the editor and the phrase database. The
        // editor then lets go of the song before the song is deleted, and the font is unloaded
        // once the editor is gone.
        browser->Release();
        phrases.SetBrowserModel(nullptr);
        editor->SetSong(nullptr);
        delete song;
        song = nullptr;
        editor.reset();
        if (font >= 0) roster.Unload(font);
    }
    static std::unique_ptr<PhraseDef>
    Phrase(const char* name, std::initializer_list<std::pair<int32_t, int>> notes, int32_t noteLength)
    {
        auto def = std::make_unique<PhraseDef>();
        def->name = name;
        // A phrase lasts at least 1024 ticks, four quarters. Notes of 256 or 64 ticks give 1024,
        // the held note of 4096 gives 4096.
        def->length = std::max(1024, noteLength);
        def->notes.Clear(def->length);
        for (const auto& [start, pitch] : notes)
            def->notes.AddEvent(PhraseNoteEvent(start, noteLength, static_cast<int16_t>(pitch), 100));
        return def;
    }
    void Select(DatabaseRecord* record)
    {
        // Hands the browser a list selection message directly, without a list view. A null record
        // stands for an empty selection.
        PMessage selection(LibraryBrowser::kListCode);
        selection.AddPointer("record", record);
        browser->MessageReceived(&selection);
    }
    float PeakBetween(int64_t from, int64_t to) const
    {
        // Takes the louder channel, so panning cannot hide a note. Both bounds are cast to size_t
        // and must not be negative, which is why tests assert that an onset was found before
        // deriving windows from it.
        return std::max(PeakOf(run.left, static_cast<size_t>(from), static_cast<size_t>(to)),
                        PeakOf(run.right, static_cast<size_t>(from), static_cast<size_t>(to)));
    }

    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    HeadlessPlatform platform;
    Song composition;
    // The hub takes a pointer to the roster, and run and editor are built on the hub. Members are
    // destroyed in reverse order, so this sequence keeps each one alive for as long as its users.
    SF2Roster roster{0.5f, false, false, nullptr, kPhraseHeardRate};
    RTSongRendererHandler hub{&roster, kPhraseHeardRate};
    hub_test::HostRun run{hub};
    std::unique_ptr<TESKEditor> editor;
    PhraseDB phrases{""};
    Context parent{nullptr, "phrase preview heard parent"};
    // Owned by the fixture and deleted in TearDown, while the piano its track points to still
    // exists.
    Song* song = nullptr;
    Instrument piano;
    int32_t font = -1;
    DatabaseRecord* line = nullptr;
    DatabaseRecord* held = nullptr;
    UIPhraseDB* browser = nullptr;
};
} // namespace

TEST_F(PhraseBrowserPreviewHeard, EveryNoteOfTheSelectedPhraseSoundsInItsQuarter)
{
    Select(line);
    ASSERT_TRUE(browser->PlayPreviewThroughTrack());
    run.Run(3 * kPhraseHeardRate, kPhraseHeardBlock);
    const SynthOutput audio{run.left, run.right};
    // All windows are measured from the first audible frame, so a short start delay does not shift
    // them. The delay itself may be at most four blocks, 1920 frames or 40 ms.
    const int64_t onset = FirstOnset(audio, 0, 1e-3f);
    ASSERT_GE(onset, 0) << "nothing was heard";
    EXPECT_LE(onset, 4 * kPhraseHeardBlock) << "the first note sounds at once";
    for (int64_t quarter = 0; quarter < 4; ++quarter)
    {
        const int64_t from = onset + quarter * kPhraseHeardQuarter;
        // Looks only at the first 6000 frames of each quarter, where the note's attack falls.
        EXPECT_GT(PeakBetween(from, from + kPhraseHeardQuarter / 4), 0.01f) << "quarter " << quarter;
    }
    // The last note ends four quarters after the onset. Starting at five leaves half a second for
    // its release to fade.
    EXPECT_LT(PeakBetween(onset + 5 * kPhraseHeardQuarter, 3 * kPhraseHeardRate), 0.005f)
        << "silent after the phrase";
}

TEST_F(PhraseBrowserPreviewHeard, ANewPreviewEndsTheSoundingOne)
{
    // An organ holds its note while it is on: only a note-off ends it.
    piano.program = 19;
    // The program is changed in both places: on the instrument, which is assigned to the track
    // again, and on the roster's channel.
    song->tracks.ItemAt(0)->AssignInstrument(&piano, 0);
    roster.SetChannelProgram(font, 0, 0, 19);
    Select(held);
    ASSERT_TRUE(browser->PlayPreviewThroughTrack());
    run.Run(kPhraseHeardQuarter, kPhraseHeardBlock);
    ASSERT_GT(PeakBetween(0, run.frame), 0.01f);
    // The empty selection stops what sounds and plays nothing.
    Select(nullptr);
    EXPECT_FALSE(browser->PlayPreviewThroughTrack());
    const int64_t stopped = run.frame;
    // The stop comes at about 24000 frames. One second is left for the release, then the next
    // second is checked, from about 1.5 to 2.5 seconds, while the 8 second note would still be
    // sounding had it not been ended.
    run.Run(stopped + 2 * kPhraseHeardRate, kPhraseHeardBlock);
    EXPECT_LT(PeakBetween(stopped + kPhraseHeardRate, run.frame), 0.005f) << "the held note was ended";
}

// The rhythm browser's preview through the selected track: each hit of the pattern sounds on its beat, and
// nothing sounds once the pattern is over.
TEST_F(PhraseBrowserPreviewHeard, RhythmHitsSoundOnTheirBeats)
{
    RhythmDB rhythms{""};
    // Short hits on beats one, two and four.
    ASSERT_TRUE(rhythms.AddRhythm(Phrase("Skip", {{0, 60}, {256, 60}, {768, 60}}, 64), "Mine", false));
    DatabaseRecord* skip = rhythms.FindRecord("Skip");
    ASSERT_NE(skip, nullptr);
    auto* rhythmBrowser = new UIRhythmDB(&parent, &rhythms, editor.get());
    rhythmBrowser->SetPreviewSource(1);
    PMessage selection(LibraryBrowser::kListCode);
    selection.AddPointer("record", skip);
    rhythmBrowser->MessageReceived(&selection);
    // The result is kept and asserted only after the browser is released and detached, because a
    // failed ASSERT returns at once and would leave the browser behind while the local database is
    // destroyed.
    const bool played = rhythmBrowser->PlayPreviewThroughTrack();
    if (played) run.Run(3 * kPhraseHeardRate, kPhraseHeardBlock);
    rhythmBrowser->Release();
    rhythms.SetBrowserModel(nullptr);
    ASSERT_TRUE(played);

    const SynthOutput audio{run.left, run.right};
    const int64_t onset = FirstOnset(audio, 0, 1e-3f);
    ASSERT_GE(onset, 0) << "nothing was heard";
    EXPECT_LE(onset, 4 * kPhraseHeardBlock) << "the first hit sounds at once";
    for (int64_t beat : {0, 1, 3})
    {
        const int64_t from = onset + beat * kPhraseHeardQuarter;
        // A hit lasts 64 ticks, 6000 frames, and the window covers its first 3000.
        EXPECT_GT(PeakBetween(from, from + kPhraseHeardQuarter / 8), 0.01f) << "beat " << beat + 1;
    }
    // Beat three rests: what is left of the second hit is well below a hit.
    const int64_t rest = onset + 2 * kPhraseHeardQuarter + kPhraseHeardQuarter / 2;
    const int64_t fourth = onset + 3 * kPhraseHeardQuarter;
    // The window runs from the middle of beat three, 60000 frames after the onset, to one block
    // before beat four at 72000, so an attack landing slightly early is not counted as part of the
    // rest. The limit is relative to the fourth hit because a tail may still be ringing.
    EXPECT_LT(PeakBetween(rest, fourth - kPhraseHeardBlock),
              0.5f * PeakBetween(fourth, fourth + kPhraseHeardQuarter / 8));
    EXPECT_LT(PeakBetween(onset + 5 * kPhraseHeardQuarter, 3 * kPhraseHeardRate), 0.005f)
        << "silent after the pattern";
}
