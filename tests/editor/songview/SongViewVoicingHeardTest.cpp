// The voicing track's previews as they are heard: the hub renders the chord preview slot's piano through
// FluidSynth with the General MIDI font the system ships. A click that unvoices the third plays the chord
// without it, a click on an empty row plays the whole chord, and with the previews off nothing sounds.
#include "editor/TESKEditor.h"
#include "editor/chords/ChordVoicingPreview.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/songview/ChordVoicingEditorElement.h"
#include "editor/songview/SongView.h"
#include "framework/PFontManager.h"
#include "library/InstrumentDB.h"
#include "library/SoundFontRoster.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TrackSoundOutput.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/standalone/audio/CaptureAnalysis.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace
{
using capture_analysis::kCaptureRate;
constexpr int32_t kVoicingHeardBlock = 480;

// Drives the real press handler of the voicing lane and judges the result from rendered samples: a
// click starts a preview through the hub, run collects the output in run.left, and the tests
// measure pitch strength there. SetUp installs its roster in two globals, and TearDown undoes
// this.
class VoicingTrackHeard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here leaves the pointers null and savedOptions at -1. GoogleTest still calls
        // TearDown, which therefore has to cope with a half-built fixture.
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        ASSERT_TRUE(scratch.Ok());
        PFontManager::Get()->LoadEmbeddedFonts();
        LoadShippedChords();
        const std::filesystem::path folder = std::filesystem::path(scratch.Path()) / "Instruments";
        std::filesystem::create_directories(folder);
        instruments = std::make_unique<InstrumentDB>(folder.c_str());
        const std::string presets = (folder / "TimGM6mb.sf2.vqINST").string();
        // The temporary stream is destroyed at the end of this statement, so the list is flushed
        // and closed before LoadListFile reads it.
        std::ofstream(presets) << "#Instrument Presets\r\n" << GeneralMidiPresetLine("Piano", 0);
        instruments->LoadListFile(folder.c_str(), presets.c_str(), 0);
        ASSERT_NE(instruments->FindInstrument("TimGM6mb.sf2", "Piano"), nullptr);
        SetSoundFontRoster(&roster);
        SetTrackSoundOutput(&roster);

        editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, nullptr);
        hub.AddRenderer(new RTSongRenderer(&composition, false, false), nullptr);
        // The preview settings are filled in before InitPreviewInstruments is called on the
        // editor.
        PreviewInstrumentSetting& chord = editor->Options().previews[static_cast<size_t>(PreviewRole::Chord)];
        chord.group = "TimGM6mb.sf2";
        chord.instrument = "Piano";
        chord.channel = 1;
        editor->Previews().InitPreviewInstruments(nullptr);
        song = hub_test::MakeSong(2);
        song->outputSampleRate = kCaptureRate;
        const short triad[] = {0, 4, 7};
        for (SongFragment* slot : {Slot(0), Slot(1)})
        {
            // Assigning a fresh BasicChord replaces the slot's chord as a whole, so the start is
            // read beforehand, and start and length are put back afterwards.
            const int32_t start = slot->start;
            slot->chord = BasicChord("maj", 3, triad);
            slot->chord.start = start;
            slot->chord.length = slot->length;
        }
        editor->SetSong(song.get());
        // The Chord Selector's preview word: the chord on the chord preview instrument.
        savedOptions = ChordPaletteSettings()->PreviewOptions();
        ChordPaletteSettings()->SetPreviewOptions(chord_preview_option::kWithPreviewInstrument |
                                                  chord_preview_option::kChord);

        view = std::make_unique<SongView>(editor.get(), nullptr);
        view->SetSong(song.get());
        view->show_voicing_track = 1;
        view->voicing_track_height = 200;
        view->SetFrame(PRect{0, 0, 1000, 600});
        view->UpdateLayout(false);
        run.Run(kVoicingHeardBlock, kVoicingHeardBlock);
    }
    void TearDown() override
    {
        // The palette settings outlive the fixture, so the former options return, unless SetUp
        // stopped before saving them.
        if (savedOptions >= 0) ChordPaletteSettings()->SetPreviewOptions(savedOptions);
        // The view goes first because it was built on raw pointers to the editor and the song; the
        // editor then lets go of the song before that is destroyed.
        view.reset();
        if (editor != nullptr) editor->SetSong(nullptr);
        editor.reset();
        song.reset();
        // The roster is a member and dies with the fixture, so a global still pointing to it is
        // cleared; one that points elsewhere is left alone.
        if (GetTrackSoundOutput() == &roster) SetTrackSoundOutput(nullptr);
        if (GetSoundFontRoster() == &roster) SetSoundFontRoster(nullptr);
    }
    SongFragment* Slot(int index) const { return song->rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(index); }
    // Returns null when the layout has no voicing band. ClickRow passes the result on unchecked,
    // so a test asserts it first.
    segmentinfo* Band() const
    {
        for (segmentinfo& band : view->segments)
            if (band.kind == segment_kind::SEG_VOICING_TRACK) return &band;
        return nullptr;
    }
    void ClickRow(int slot, int pitch)
    {
        ChordVoicingEditorElement& lane = *view->fVoicingLane.voicing_lane;
        const SongFragment* fragment = Slot(slot);
        // Aims at the middle of the slot and half a row above the row's bottom edge, well away
        // from slot boundaries, where a press is no note click.
        const PPoint at{lane.TickToX(fragment->start + fragment->length / 2),
                        lane.RowBottomOf(pitch) - lane.RowHeight() / 2};
        view->fVoicingLane.HandleVoicingLanePress(Band(), at, 1, 1, 0);
    }
    // Renders a second from now; returns where it began.
    size_t HearASecond()
    {
        const auto from = static_cast<size_t>(run.frame);
        // Run takes the frame to reach, not a number of frames, hence the sum.
        run.Run(run.frame + kCaptureRate, kVoicingHeardBlock);
        return from;
    }
    double Strength(size_t from, int pitchClass) const
    {
        double sum = 0;
        // Adds up five octaves, so the octave of a voiced note does not matter: class 4 covers
        // pitches 40, 52, 64, 76 and 88. Measuring starts an eighth of a second in, past the
        // onset.
        for (int pitch = 36 + pitchClass; pitch < 96; pitch += 12)
            sum +=
                capture_analysis::PitchStrength(run.left, from + kCaptureRate / 8, kCaptureRate / 2, pitch);
        return sum;
    }

    TheorySettingsForTest settings;
    ScratchFolder scratch;
    std::unique_ptr<InstrumentDB> instruments;
    Song composition;
    // Declaration order matters from here: the hub takes the roster's address and run takes the
    // hub, so each must be constructed before its user and destroyed after it.
    SF2Roster roster{0.5f, false, false, nullptr, kCaptureRate};
    RTSongRendererHandler hub{&roster, kCaptureRate};
    hub_test::HostRun run{hub};
    std::unique_ptr<TESKEditor> editor;
    std::unique_ptr<Song> song;
    std::unique_ptr<SongView> view;
    int32_t savedOptions = -1;
};
} // namespace

TEST_F(VoicingTrackHeard, AClickPlaysTheChordAsItIsNowVoiced)
{
    ASSERT_NE(Band(), nullptr);
    // Both bits are on: 1 previews a changed voicing, 2 a click on an empty row.
    editor->Preferences().voicing_track_chord_preview = 3;

    // An empty row (D) plays the chord as it stands: C, E and G.
    ClickRow(0, 62);
    const size_t whole = HearASecond();
    EXPECT_EQ(capture_analysis::StrongestClasses(run.left, whole + kCaptureRate / 8, kCaptureRate / 2, 3),
              (std::set<int>{0, 4, 7}));

    // E unvoiced: what sounds is C and G, the third far below them.
    StopChordPreview(editor.get(), ChordPaletteSettings()->PreviewOptions());
    // A second is rendered and ignored so that the first chord can die away; its E would otherwise
    // be measured as part of the next one.
    run.Run(run.frame + kCaptureRate, kVoicingHeardBlock);
    ClickRow(0, 64);
    ASSERT_STREQ(Slot(0)->chord.VoicingNameText().String(), "Custom@0;;0");
    const size_t open = HearASecond();
    // E is compared by ratio, not with zero: the fifth harmonic of C4 lies close to E6, pitch 88,
    // which the sum for class 4 includes.
    const double c = Strength(open, 0), e = Strength(open, 4), g = Strength(open, 7);
    EXPECT_GT(c, 20 * e) << "the unvoiced third still sounds";
    EXPECT_GT(g, 20 * e);

    // With the previews off a click changes the voicing in silence.
    StopChordPreview(editor.get(), ChordPaletteSettings()->PreviewOptions());
    run.Run(run.frame + kCaptureRate, kVoicingHeardBlock);
    editor->Preferences().voicing_track_chord_preview = 0;
    // Slot 1 gets both kinds of click, G unvoiced and then the empty D row, so neither preview
    // path may sound. Only the first alters the pattern, leaving its last section empty.
    ClickRow(1, 67);
    ClickRow(1, 62);
    const size_t quiet = HearASecond();
    EXPECT_LT(PeakOf(run.left, quiet, run.left.size()), 1e-3f) << "a click sounded with the previews off";
    EXPECT_STREQ(Slot(1)->chord.VoicingNameText().String(), "Custom@0;0;");
}
