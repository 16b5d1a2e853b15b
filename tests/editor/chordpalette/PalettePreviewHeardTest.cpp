// The Chord Selector's progression preview as it is heard: the hub renders it block by block through
// FluidSynth with the General MIDI font the system ships, on the chord preview slot's piano. What is checked
// is read from the audio: where each chord begins, which pitch classes sound in it (Goertzel's filter), that
// an edit made while it plays is heard from the next pass, and that the window's hiding leaves silence.
#include "editor/PhraseEditHistory.h"
#include "editor/TESKEditor.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/Context.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "library/InstrumentDB.h"
#include "library/SoundFontRoster.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/TrackSoundOutput.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/standalone/audio/CaptureAnalysis.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/ChordProgression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
using capture_analysis::kCaptureRate;
constexpr int32_t kHeardBlock = 480;
// 120 BPM and 256 ticks a quarter note: a progression's chord (512 ticks) lasts a second.
constexpr int64_t kChordFrames = kCaptureRate;

class PalettePreviewHeard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        ASSERT_TRUE(scratch.Ok());
        LoadShippedChords();
        const std::filesystem::path folder = std::filesystem::path(scratch.Path()) / "Instruments";
        std::filesystem::create_directories(folder);
        instruments = std::make_unique<InstrumentDB>(folder.c_str());
        const std::string presets = (folder / "TimGM6mb.sf2.vqINST").string();
        std::ofstream(presets) << "#Instrument Presets\r\n" << GeneralMidiPresetLine("Piano", 0);
        instruments->LoadListFile(folder.c_str(), presets.c_str(), 0);
        ASSERT_NE(instruments->FindInstrument("TimGM6mb.sf2", "Piano"), nullptr);
        SetSoundFontRoster(&roster);
        SetTrackSoundOutput(&roster);

        editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, nullptr);
        // The hub's first renderer is the editor's song: the preview must not be taken for it.
        hub.AddRenderer(new RTSongRenderer(&composition, false, false), nullptr);
        PreviewInstrumentSetting& chord = editor->Options().previews[static_cast<size_t>(PreviewRole::Chord)];
        chord.group = "TimGM6mb.sf2";
        chord.instrument = "Piano";
        chord.channel = 1;
        editor->Previews().InitPreviewInstruments(nullptr);
        song = hub_test::MakeSong(2);
        song->outputSampleRate = kCaptureRate;
        editor->SetSong(song.get());

        palette = std::make_unique<ChordPaletteContext>(&parent, editor.get());
        palette->platform = &platform;
        palette->runLooper = false;
        ASSERT_TRUE(palette->EnsureWindow());
        palette->currentScale.SetMajorOrMinor(0, false);
        palette->currentScale.UpdateDegreeTable();
    }
    void TearDown() override
    {
        if (editor != nullptr) editor->PhraseHistory().EditedPhrase().notes.events.MakeEmpty();
        palette.reset();
        if (editor != nullptr) editor->SetSong(nullptr);
        editor.reset();
        song.reset();
        if (GetTrackSoundOutput() == &roster) SetTrackSoundOutput(nullptr);
        if (GetSoundFontRoster() == &roster) SetSoundFontRoster(nullptr);
    }
    // Renders until the frame, counted from the preview's start.
    void HearUntil(int64_t frame) { run.Run(start + frame, kHeardBlock); }
    // The chord heard in the middle of chord number index.
    std::set<int> ChordHeard(int index) const
    {
        const auto from = static_cast<size_t>(start + index * kChordFrames + kChordFrames / 8);
        return capture_analysis::StrongestClasses(run.left, from, static_cast<size_t>(kChordFrames / 2), 3);
    }

    TheorySettingsForTest settings;
    HeadlessPlatform platform;
    ScratchFolder scratch;
    std::unique_ptr<InstrumentDB> instruments;
    Song composition;
    SF2Roster roster{0.5f, false, false, nullptr, kCaptureRate};
    RTSongRendererHandler hub{&roster, kCaptureRate};
    hub_test::HostRun run{hub};
    std::unique_ptr<TESKEditor> editor;
    std::unique_ptr<Song> song;
    Context parent{nullptr, "palette preview heard parent"};
    std::unique_ptr<ChordPaletteContext> palette;
    int64_t start = 0;
};
} // namespace

// C Am F G, looped: one onset per chord, a second apart, each sounding its own triad; F becomes Dm while Am
// plays, the pass plays out with F and the loop's return brings Dm in its place; hiding the window ends the
// preview, and what follows is silence.
TEST_F(PalettePreviewHeard, ChordsSoundOnTimeFollowAnEditAndStopWithTheWindow)
{
    ChordProgression chords(PString("C Am F G"));
    palette->OpenForProgression(&chords, "");
    run.Run(kHeardBlock, kHeardBlock);
    start = run.frame;
    // Looped, so that only the hiding can end it.
    palette->loopProgression = 1;
    ASSERT_TRUE(palette->ToggleProgressionPreview());

    HearUntil(kChordFrames + kChordFrames / 2);
    palette->FollowProgressionPreview();
    ASSERT_EQ(palette->PlayingChord(), 1);
    palette->Progression().Select(2);
    palette->currentChord.SetFromName("Dm");
    ASSERT_TRUE(palette->ApplyChordToTarget());
    palette->FollowProgressionPreview();
    ASSERT_TRUE(palette->IsProgressionPreviewPlaying());
    HearUntil(4 * kChordFrames + kChordFrames / 2);
    palette->FollowProgressionPreview();
    EXPECT_EQ(palette->PlayingChord(), 0) << "the second pass";
    HearUntil(7 * kChordFrames + kChordFrames * 3 / 4);

    // The onsets: the preview's notes begin within about 20 ms of each chord's start (the measure is a
    // 256-frame stretch, and the piano's attack takes a few of them).
    const std::vector<int64_t> onsets =
        capture_analysis::OnsetsOf(run.left, static_cast<size_t>(start), run.left.size());
    std::vector<int64_t> chordStarts;
    for (int64_t onset : onsets)
        chordStarts.push_back(onset - start);
    // F keeps the A and C of the Am before it: its start makes no rise the measure can tell from the
    // piano's decay, and what sounds in it is checked below.
    ASSERT_GE(chordStarts.size(), 7u) << "fewer onsets than chords";
    for (int i = 0; i < 8; ++i)
    {
        if (i == 2) continue;
        const int64_t expected = i * kChordFrames;
        const bool found = std::any_of(chordStarts.begin(), chordStarts.end(),
                                       [&](int64_t at) {
                                           return at >= expected - 512 &&
                                                  at <= expected + 4 * int64_t(capture_analysis::kOnsetHop);
                                       });
        EXPECT_TRUE(found) << "no onset at chord " << i << " (onsets at "
                           << ::testing::PrintToString(chordStarts) << ")";
    }
    EXPECT_EQ(ChordHeard(0), (std::set<int>{0, 4, 7})) << "C";
    EXPECT_EQ(ChordHeard(1), (std::set<int>{9, 0, 4})) << "Am";
    EXPECT_EQ(ChordHeard(2), (std::set<int>{5, 9, 0})) << "F: the pass playing plays out";
    EXPECT_EQ(ChordHeard(3), (std::set<int>{7, 11, 2})) << "G";
    EXPECT_EQ(ChordHeard(4), (std::set<int>{0, 4, 7})) << "C";
    EXPECT_EQ(ChordHeard(5), (std::set<int>{9, 0, 4})) << "Am";
    EXPECT_EQ(ChordHeard(6), (std::set<int>{2, 5, 9})) << "Dm, not F";
    EXPECT_EQ(ChordHeard(7), (std::set<int>{7, 11, 2})) << "G";

    // Hidden in the middle of G: after the piano's release, nothing sounds.
    palette->CloseWindow();
    EXPECT_FALSE(palette->IsProgressionPreviewPlaying());
    const int64_t hidden = run.frame;
    run.Run(hidden + 2 * kChordFrames, kHeardBlock);
    const auto tail = static_cast<size_t>(hidden + kChordFrames);
    EXPECT_LT(PeakOf(run.left, tail, run.left.size()), 1e-3f) << "a note sounds on after the window hid";
    EXPECT_LT(PeakOf(run.right, tail, run.right.size()), 1e-3f);
}

namespace
{
// A bar whose first half holds the chord's triad (chord notes 0 to 2) and whose second half is silent.
void FillHalfBarTriad(PhraseDef& phrase)
{
    phrase.length = 1024;
    phrase.notes.Clear(1024);
    for (int n = 0; n < 3; ++n)
    {
        PhraseNoteEvent note;
        note.start = 0;
        note.length = 448;
        note.flags = PhraseNoteEvent::kChordToneSemi;
        note.note_index = static_cast<int8_t>(n);
        note.level = 100;
        phrase.notes.AddEventCopy(note);
    }
}
} // namespace

// The phrase the chord settings name, played over each chord of C Am F G: from the phrase editor page, and
// the phrase browser's selection. Each chord lasts the phrase (a bar, two seconds), sounding its own triad in
// the bar's first half and nothing in its second.
TEST_F(PalettePreviewHeard, APhraseSourcePlaysItsPhraseOverEachChordForThePhrasesLength)
{
    PhraseDB library{""};
    auto browsed = std::make_unique<PhraseDef>();
    browsed->name = "Half bar";
    FillHalfBarTriad(*browsed);
    DatabaseRecord* record = library.AddPhraseDef(false, std::move(browsed), "Mine", false);
    ASSERT_NE(record, nullptr);
    using namespace chord_preview_option;
    for (const uint32_t what : {kPhraseEditor, kBrowserPhrase})
    {
        SCOPED_TRACE(what == kPhraseEditor ? "phrase editor" : "phrase browser");
        if (what == kPhraseEditor) FillHalfBarTriad(editor->PhraseHistory().EditedPhrase());
        record->SetFlag(record_flag::kSelected, what == kBrowserPhrase);
        palette->Settings().SetPreviewOptions(static_cast<int32_t>(kWithPreviewInstrument | what));
        ChordProgression chords(PString("C Am F G"));
        palette->OpenForProgression(&chords, "");
        run.Run(run.frame + kHeardBlock, kHeardBlock);
        start = run.frame;
        palette->loopProgression = 0;
        ASSERT_TRUE(palette->ToggleProgressionPreview());
        HearUntil(8 * kChordFrames);
        const std::set<int> triads[] = {{0, 4, 7}, {9, 0, 4}, {5, 9, 0}, {7, 11, 2}};
        for (int i = 0; i < 4; ++i)
        {
            const auto bar = static_cast<size_t>(start + 2 * i * kChordFrames);
            EXPECT_EQ(capture_analysis::StrongestClasses(run.left, bar + kChordFrames / 8,
                                                         static_cast<size_t>(kChordFrames / 2), 3),
                      triads[i])
                << "bar " << i;
            // The piano's release has faded well before the bar's end.
            const auto quiet = bar + static_cast<size_t>(kChordFrames * 3 / 2);
            EXPECT_LT(PeakOf(run.left, quiet, quiet + static_cast<size_t>(kChordFrames / 2)), 0.02f)
                << "the second half of bar " << i << " sounds";
        }
        palette->StopProgressionPreview();
        editor->PhraseHistory().EditedPhrase().notes.events.MakeEmpty();
        run.Run(run.frame + kChordFrames, kHeardBlock);
    }
}

// Chord+Bass adds each chord's bass on the bass preview instrument, in the bass range from C2: C, A, F and G
// sound low, where the chord alone leaves that range silent.
TEST_F(PalettePreviewHeard, ChordAndBassAddsEachChordsBassInTheBassRange)
{
    PreviewInstrumentSetting& bass = editor->Options().previews[static_cast<size_t>(PreviewRole::Bass)];
    bass.group = "TimGM6mb.sf2";
    bass.instrument = "Piano";
    bass.channel = 2;
    editor->Previews().InitPreviewInstruments(nullptr);
    using namespace chord_preview_option;
    const int bassPitches[] = {36, 45, 41, 43};
    std::vector<double> strength[2];
    for (const uint32_t what : {kChord, kChordAndBass})
    {
        palette->Settings().SetPreviewOptions(static_cast<int32_t>(kWithPreviewInstrument | what));
        ChordProgression chords(PString("C Am F G"));
        palette->OpenForProgression(&chords, "");
        run.Run(run.frame + kHeardBlock, kHeardBlock);
        start = run.frame;
        palette->loopProgression = 0;
        ASSERT_TRUE(palette->ToggleProgressionPreview());
        HearUntil(4 * kChordFrames);
        for (int i = 0; i < 4; ++i)
            strength[what == kChordAndBass ? 1 : 0].push_back(capture_analysis::PitchStrength(
                run.left, static_cast<size_t>(start + i * kChordFrames + kChordFrames / 8),
                static_cast<size_t>(kChordFrames / 2), bassPitches[i]));
        palette->StopProgressionPreview();
        run.Run(run.frame + kChordFrames, kHeardBlock);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(strength[1][static_cast<size_t>(i)], 10 * strength[0][static_cast<size_t>(i)])
            << "the bass of chord " << i << " (pitch " << bassPitches[i] << ")";
}
