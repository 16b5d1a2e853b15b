// The chord browser's one-click preview as it is heard: the hub renders it block by block through FluidSynth
// with the General MIDI font the system ships, on the selected track's piano. Each strum mode starts the
// chord's notes at its own offsets, every note sounds, and every note that starts also ends; a chord given by
// scale degrees sounds in the song's key.
#include "editor/TESKEditor.h"
#include "editor/browsers/LibraryBrowser.h"
#include "editor/browsers/UIChordDB.h"
#include "editor/chords/UIKeyboard.h"
#include "framework/Context.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/MIDIDeviceRig.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int32_t kStrumRate = 48000;
constexpr int32_t kStrumBlock = 480;
// Frames per tick at 120 BPM and 256 ticks a quarter note.
constexpr double kFramesPerTick = kStrumRate * 0.5 / 256;

class ChordStrumsHeard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        font = roster.Load(kGeneralMidiFont.c_str());
        ASSERT_GE(font, 0);
        roster.SetChannelProgram(font, 0, 0, 0);
        const std::filesystem::path file = SourceTree() / "data" / "Chords" / "DefaultChords.vqCHRD";
        ASSERT_EQ(chords.LoadListFile(nullptr, file.c_str(), 0), 0);
        editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, nullptr);
        // The hub's first renderer is the editor's song: the preview must not be taken for it.
        hub.AddRenderer(new RTSongRenderer(&composition, false, false), nullptr);
        piano.name = "Piano";
        piano.kind = InstrumentKind::kSoundFont;
        piano.fontId = font;
        piano.program = 0;
        midiPiano.name = "MIDI Piano";
        midiPiano.kind = InstrumentKind::kMIDI;
        midiPiano.program = 0;
        song = new Song;
        song->AddTrack(new Track(Track::kTypeMIDI, 1, &piano, song, false));
        editor->SetSong(song);
        browser = new UIChordDB(&parent, &chords, editor.get());
        browser->SetPreviewSource(1);
    }
    void TearDown() override
    {
        if (browser == nullptr) return;
        browser->Release();
        chords.SetBrowserModel(nullptr);
        editor->SetSong(nullptr);
        delete song;
        song = nullptr;
        editor.reset();
        if (font >= 0) roster.Unload(font);
    }

    // Plays the chord in the strum mode for the frames; the note-on frames, relative to the first.
    std::vector<int64_t> Play(const char* chordName, int32_t mode, int64_t frames, const Instrument& on)
    {
        song->tracks.ItemAt(0)->AssignInstrument(&on, 0);
        run.events.clear();
        run.left.clear();
        run.right.clear();
        run.frame = 0;
        PMessage selection(LibraryBrowser::kListCode);
        selection.AddPointer("record", chords.FindRecord(chordName));
        browser->MessageReceived(&selection);
        browser->SetStrumMode(mode);
        EXPECT_TRUE(browser->PlayChordPreview());
        run.Run(frames, kStrumBlock);
        std::vector<int64_t> starts;
        for (const hub_test::SentEvent& event : run.events)
            if ((event.status & 0xF0) == 0x90 && event.data2 > 0) starts.push_back(event.frame);
        for (size_t i = 1; i < starts.size(); ++i)
            starts[i] -= starts[0];
        if (!starts.empty()) starts[0] = 0;
        return starts;
    }
    int CountNoteOffs() const
    {
        int offs = 0;
        for (const hub_test::SentEvent& event : run.events)
            if ((event.status & 0xF0) == 0x80 || ((event.status & 0xF0) == 0x90 && event.data2 == 0)) ++offs;
        return offs;
    }

    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    HeadlessPlatform platform;
    Song composition;
    SF2Roster roster{0.5f, false, false, nullptr, kStrumRate};
    RTSongRendererHandler hub{&roster, kStrumRate};
    hub_test::HostRun run{hub};
    std::unique_ptr<TESKEditor> editor;
    ChordDB chords;
    Context parent{nullptr, "chord strums parent"};
    Song* song = nullptr;
    Instrument piano;
    Instrument midiPiano;
    int32_t font = -1;
    UIChordDB* browser = nullptr;
};
} // namespace

// "Play All Notes At Once" (0), "Fast Strum" (1), "Slow Strum" (2) and "Slow And Fast Strum" (3) over a
// major triad: the note-on ticks of each, heard through the synthesiser.
TEST_F(ChordStrumsHeard, EachStrumModeStartsTheNotesAtItsOwnOffsets)
{
    struct strum_case
    {
        int32_t mode;
        std::vector<int32_t> ticks;
    };
    const std::vector<strum_case> cases = {
        {0, {0, 0, 0}},
        {1, {0, 16, 32}},
        {2, {0, 128, 256}},
        {3, {0, 128, 256, 384, 400, 416}},
    };
    for (const strum_case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // The longest, the held slow strum, lasts 2048 ticks: 4 seconds. The notes as the MIDI output
        // receives them, then the same preview on the synthesiser.
        const std::vector<int64_t> starts = Play("Major", c.mode, 5 * kStrumRate, midiPiano);
        ASSERT_EQ(starts.size(), c.ticks.size());
        for (size_t i = 0; i < starts.size(); ++i)
            EXPECT_NEAR(static_cast<double>(starts[i]), c.ticks[i] * kFramesPerTick, kStrumBlock)
                << "note " << i;
        EXPECT_EQ(CountNoteOffs(), static_cast<int>(starts.size())) << "every note ends";

        Play("Major", c.mode, 5 * kStrumRate, piano);
        const SynthOutput audio{run.left, run.right};
        const int64_t onset = FirstOnset(audio, 0, 1e-3f);
        ASSERT_GE(onset, 0) << "nothing was heard";
        EXPECT_LE(onset, 2 * kStrumBlock) << "the first note sounds at once";
        // The last note to start is heard when it starts: the sound grows there.
        const auto last = static_cast<size_t>(onset + c.ticks.back() * kFramesPerTick);
        const auto peak = [&](size_t from, size_t to)
        { return std::max(PeakOf(run.left, from, to), PeakOf(run.right, from, to)); };
        EXPECT_GT(peak(last, last + kStrumRate / 8), 0.01f);
        // After the preview's end the synthesiser falls silent.
        EXPECT_LT(peak(static_cast<size_t>(4.5 * kStrumRate), static_cast<size_t>(5 * kStrumRate)), 0.01f);
    }
}

// On a MIDI output the preview's preset is set first: its bank and program go to the track's port and
// channel before the chord's notes; a preset of the synthesiser sends no program.
TEST_F(ChordStrumsHeard, AMidiPresetsProgramIsSentBeforeThePreviewsNotes)
{
    device_test::DeviceRig devices{hub};
    midiPiano.program = 5;
    midiPiano.bankMSB = 1;
    midiPiano.bankLSB = 2;
    Play("Major", 0, kStrumRate / 2, midiPiano);
    devices.Advance(500000);
    ASSERT_FALSE(devices.sink->calls.empty());
    const device_test::DeviceCall& first = devices.sink->calls.front();
    EXPECT_STREQ(first.kind, "program");
    EXPECT_EQ(first.a, 5);
    EXPECT_EQ(first.b, 1);
    EXPECT_EQ(first.c, 2);
    EXPECT_FALSE(devices.sink->NoteOns().empty()) << "the notes follow";

    devices.sink->calls.clear();
    Play("Major", 0, kStrumRate / 2, piano);
    for (const device_test::DeviceCall& call : devices.sink->calls)
        EXPECT_STRNE(call.kind, "program");
}

// A chord given by scale degrees, its slash bass among them, is shown on the keyboard and played in the key
// at the play cursor (the composition's while it has no parts): the same degrees sound other notes in a minor
// and in a sharp key than in C major, and the bass falls on another key where the key's steps differ.
TEST_F(ChordStrumsHeard, ADegreeChordIsShownAndPlayedInTheSongsKey)
{
    struct key_case
    {
        const char* label;
        int root;
        bool minor;
        bool inPart; // the key is the part's at the cursor, the composition's stays C major
        const char* record;
        int16_t degree;
        int16_t bassDegree;
        std::set<int> pitchClasses;
        std::vector<int> keys;
        uint8_t bassKey;
    };
    const std::vector<key_case> cases = {
        {"C major V/VII: G B D over B", 0, false, false, "Major", 4, 6, {7, 11, 2}, {0, 4, 7}, 4},
        {"A minor V/VII: E G# B over G", 9, true, false, "Major", 4, 6, {4, 8, 11}, {0, 4, 7}, 3},
        {"E major ii/V: F# A C# over B", 4, false, false, "Minor", 1, 4, {6, 9, 1}, {0, 3, 7}, 5},
        {"F# minor iv/VI: B D F# over D", 6, true, true, "Minor", 3, 5, {11, 2, 6}, {0, 3, 7}, 3},
    };
    for (const key_case& c : cases)
    {
        SCOPED_TRACE(c.label);
        if (c.inPart)
        {
            song->rootFragment->scale.SetMajorOrMinor(0, false);
            auto* part = new SongFragment;
            part->scale.SetMajorOrMinor(c.root, c.minor);
            song->rootFragment->AddChild(part);
            auto* line = new SongFragment;
            part->AddChild(line);
            auto* slot = new SongFragment;
            slot->length = 2048;
            line->AddChild(slot);
            song->SetStructureChanged(true);
        }
        else
            song->rootFragment->scale.SetMajorOrMinor(c.root, c.minor);
        BasicChord* chord = GetChordOfRecord(chords.FindRecord(c.record));
        ASSERT_NE(chord, nullptr);
        chord->degreeMode = 1;
        chord->root = c.degree;
        chord->bass = c.bassDegree;

        Play(c.record, 0, kStrumRate / 2, midiPiano);
        std::set<int> heard;
        for (const hub_test::SentEvent& event : run.events)
            if ((event.status & 0xF0) == 0x90 && event.data2 > 0) heard.insert(event.data1 % 12);
        EXPECT_EQ(heard, c.pitchClasses);

        browser->UpdatePreviewKeyboard();
        const UIKeyboard* keyboard = browser->PreviewKeyboard();
        ASSERT_NE(keyboard, nullptr);
        std::vector<int> pressed;
        for (int key = 0; key < 24; ++key)
            if (keyboard->IsSelected(key)) pressed.push_back(key);
        EXPECT_EQ(pressed, c.keys);
        EXPECT_EQ(keyboard->highlightNote1, 0);
        EXPECT_EQ(keyboard->highlightNote2, c.bassKey);
        // The library's chord itself stays given by its degrees.
        EXPECT_EQ(chord->degreeMode, 1);
        EXPECT_EQ(chord->root, c.degree);
    }
}
