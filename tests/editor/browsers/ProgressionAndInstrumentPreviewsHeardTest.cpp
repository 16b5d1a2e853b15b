// The progression and instrument browsers' previews as they are heard: the hub renders them block by block
// through FluidSynth with the General MIDI font the system ships. What is checked is read from the audio:
// where the chords begin, which pitches sound in each (Goertzel's filter), and how a preset's sound lasts.
#include "editor/TESKEditor.h"
#include "editor/browsers/LibraryBrowser.h"
#include "editor/browsers/UIInstrumentDB.h"
#include "editor/browsers/UIProgressionDB.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/Context.h"
#include "framework/PFontManager.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "library/SoundFontRoster.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "model/song/TrackSoundOutput.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/standalone/audio/CaptureAnalysis.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/widgets/DatabaseUI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using capture_analysis::kCaptureRate;
constexpr int32_t kHeardBlock = 480;
// 120 BPM and 256 ticks a quarter note: a progression's chord (512 ticks) lasts a second.
constexpr int64_t kChordFrames = kCaptureRate;

// The pitches sent as note-ons from frame from on, lowest first.
std::vector<int> SentPitches(const std::vector<hub_test::SentEvent>& events, int64_t from, int64_t to)
{
    std::vector<int> pitches;
    for (const hub_test::SentEvent& event : events)
        if ((event.status & 0xF0) == 0x90 && event.data2 > 0 && event.frame >= from && event.frame < to)
            pitches.push_back(event.data1);
    std::sort(pitches.begin(), pitches.end());
    return pitches;
}

// The pitches (MIDI numbers lo … hi) whose fundamental is heard in samples [from, from + length): those
// within a twentieth of the strongest. A note's overtones lie above it, so the lowest of these is the lowest
// note.
std::vector<int> HeardPitches(const std::vector<float>& samples, size_t from, size_t length, int lo, int hi)
{
    std::vector<double> strength;
    for (int pitch = lo; pitch <= hi; ++pitch)
        strength.push_back(capture_analysis::PitchStrength(samples, from, length, pitch));
    const double strongest = *std::max_element(strength.begin(), strength.end());
    std::vector<int> heard;
    for (int pitch = lo; pitch <= hi; ++pitch)
        if (strength[static_cast<size_t>(pitch - lo)] > strongest / 20) heard.push_back(pitch);
    return heard;
}

std::set<int> PitchClasses(const std::vector<int>& pitches)
{
    std::set<int> classes;
    for (int pitch : pitches)
        classes.insert(pitch % 12);
    return classes;
}

class PreviewsHeard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        ASSERT_TRUE(scratch.Ok());
        PFontManager::Get()->LoadEmbeddedFonts();
        // The presets as the instrument library keeps them: two sounds of the font, one that fades and one
        // that holds.
        const std::filesystem::path folder = std::filesystem::path(scratch.Path()) / "Instruments";
        std::filesystem::create_directories(folder);
        instruments = std::make_unique<InstrumentDB>(folder.c_str());
        const std::string presets = (folder / "TimGM6mb.sf2.vqINST").string();
        const auto line = GeneralMidiPresetLine;
        std::ofstream(presets) << "#Instrument Presets\r\n" << line("Piano", 0) << line("Organ", 19);
        // And one for a MIDI output, which shows the notes the previews send.
        const std::string devices = (folder / "Devices.vqINST").string();
        std::ofstream(devices) << "#Instrument Presets\r\n"
                               << "name=\"MIDI Piano\"; kind=\"MIDI\"; _program=0; \r\n";
        instruments->LoadListFile(folder.c_str(), presets.c_str(), 0);
        instruments->LoadListFile(folder.c_str(), devices.c_str(), 0);
        SetSoundFontRoster(&roster);
        SetTrackSoundOutput(&roster);

        editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, nullptr);
        // The hub's first renderer is the editor's song: the previews must not be taken for it.
        hub.AddRenderer(new RTSongRenderer(&composition, false, false), nullptr);
        // The composition: four bars of chord slots, C, D minor, F and G, and a piano track.
        song = hub_test::MakeSong(4);
        SongFragment* slots = song->rootFragment->ChildAt(0)->ChildAt(0);
        const int roots[] = {0, 2, 5, 7};
        for (int i = 0; i < 4; ++i)
        {
            BasicChord chord;
            chord.SetTriad(roots[i], i == 1);
            slots->ChildAt(i)->chord.Assign(chord, false);
        }
        song->InvalidateAll();
        song->UpdateStructure();
        piano = instruments->FindInstrument("TimGM6mb.sf2", "Piano");
        midiPiano = instruments->FindInstrument("Devices", "MIDI Piano");
        ASSERT_NE(piano, nullptr);
        ASSERT_NE(midiPiano, nullptr);
        auto* track = new Track(Track::kTypeMIDI, 1, piano, song.get(), false);
        song->AddTrack(track);
        track->selected = 1;
        editor->SetSong(song.get());
    }
    void TearDown() override
    {
        if (editor != nullptr) editor->SetSong(nullptr);
        page.reset();
        songEditor = nullptr;
        editor.reset();
        song.reset();
        if (GetTrackSoundOutput() == &roster) SetTrackSoundOutput(nullptr);
        if (GetSoundFontRoster() == &roster) SetSoundFontRoster(nullptr);
    }

    void Restart()
    {
        run.events.clear();
        run.left.clear();
        run.right.clear();
        run.frame = 0;
    }
    static void Select(LibraryBrowser* browser, DatabaseRecord* record)
    {
        PMessage selection(LibraryBrowser::kListCode);
        selection.AddPointer("record", record);
        browser->MessageReceived(&selection);
    }

    ThemeScope theme{"Dark V5"};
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
    const Instrument* piano = nullptr;
    const Instrument* midiPiano = nullptr;
    Context parent{nullptr, "previews heard parent"};
    SongEditorContext* songEditor = nullptr;
    std::unique_ptr<UIElement> page;
};

struct BrowserRelease
{
    void operator()(LibraryBrowser* browser) const { browser->Release(); }
};

// I vi IV V in C played by the progression browser through the selected track, with voice leading and
// without: first on a MIDI output, which shows the notes sent, then on the piano of the font. Each chord
// starts a second after the last and sounds its own pitch classes, its lowest note the lowest sent.
// Voice-led, each chord plays its voicing in the key, from middle C up with a note from G#4 an octave lower,
// so that the voices move little from chord to chord; without voice leading each chord stands on its root.
TEST_F(PreviewsHeard, AProgressionSoundsEachChordVoiceLedOrNot)
{
    ChordProgressionDB progressions;
    auto* fixture = new ChordProgression;
    const struct
    {
        int root;
        bool minor;
    } chords[] = {{0, false}, {9, true}, {5, false}, {7, false}};
    for (const auto& c : chords)
    {
        BasicChord chord;
        chord.SetTriad(c.root, c.minor);
        fixture->InsertChord(chord, -1);
    }
    fixture->SetName("Heard fixture");
    DatabaseRecord* record = progressions.AddProgression(fixture, "Mine");
    ASSERT_NE(record, nullptr);
    std::unique_ptr<UIProgressionDB, BrowserRelease> browser(
        new UIProgressionDB(&parent, &progressions, editor.get()));
    browser->SetPreviewSource(1);
    Select(browser.get(), record);
    Track* track = song->tracks.ItemAt(0);

    // The voice-led chords, worked out here, lowest first.
    const std::vector<std::vector<int>> voicings = {{60, 64, 67}, {57, 60, 64}, {57, 60, 65}, {59, 62, 67}};
    std::vector<std::vector<int>> voiced;
    std::vector<std::vector<int>> plain;
    for (bool voiceLeading : {true, false})
    {
        SCOPED_TRACE(voiceLeading ? "with voice leading" : "without voice leading");
        browser->SetVoiceLeading(voiceLeading);
        track->AssignInstrument(midiPiano, 0);
        Restart();
        ASSERT_TRUE(browser->PlayProgressionPreview());
        run.Run(5 * kChordFrames, kHeardBlock);
        std::vector<std::vector<int>> sent;
        for (int64_t i = 0; i < 4; ++i)
            sent.push_back(SentPitches(run.events, i * kChordFrames, (i + 1) * kChordFrames));
        int ons = 0;
        int offs = 0;
        for (const hub_test::SentEvent& event : run.events)
        {
            const int kind = event.status & 0xF0;
            if (kind == 0x90 && event.data2 > 0) ++ons;
            if (kind == 0x80 || (kind == 0x90 && event.data2 == 0)) ++offs;
        }
        EXPECT_EQ(ons, offs) << "every note that starts also ends";

        track->AssignInstrument(piano, 0);
        Restart();
        ASSERT_TRUE(browser->PlayProgressionPreview());
        run.Run(5 * kChordFrames, kHeardBlock);
        // The attacks found in the sound lie on the chords' starts, a second apart from the first; each
        // chord's start is heard as a rise of the sound.
        const SynthOutput audio{run.left, run.right};
        const int64_t first = FirstOnset(audio, 0, 1e-3f);
        ASSERT_GE(first, 0) << "nothing was heard";
        EXPECT_LE(first, 4 * kHeardBlock) << "the first chord sounds at once";
        const std::vector<int64_t> onsets = capture_analysis::OnsetsOf(run.left, 0, run.left.size());
        ASSERT_FALSE(onsets.empty());
        for (int64_t onset : onsets)
        {
            const int64_t offset = ((onset - first) % kChordFrames + kChordFrames) % kChordFrames;
            EXPECT_LT(std::min(offset, kChordFrames - offset), 2 * capture_analysis::kOnsetHop)
                << "an attack between the chords at " << onset;
        }
        EXPECT_GE(onsets.size(), 3u);
        for (size_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            const auto start = static_cast<size_t>(first + static_cast<int64_t>(i) * kChordFrames);
            if (i > 0)
            {
                EXPECT_GT(PeakOf(run.left, start, start + kChordFrames / 10),
                          1.2f * PeakOf(run.left, start - kChordFrames / 10, start - kHeardBlock))
                    << "the chord's attack";
            }
            BasicChord chord;
            chord.SetTriad(chords[i].root, chords[i].minor);
            std::set<int> classes;
            for (int j = 0; j < chord.intervals.Count(); ++j)
                classes.insert((chord.root + chord.intervals[j]) % 12);
            ASSERT_EQ(sent[i].size(), 3u);
            EXPECT_EQ(PitchClasses(sent[i]), classes) << "sent";
            if (voiceLeading)
            {
                EXPECT_EQ(sent[i], voicings[i]);
            }
            else
            {
                EXPECT_EQ(sent[i].front() % 12, chords[i].root) << "on its root";
            }
            // A tenth of a second after the attack, for half a second: the notes sent, and the chord's
            // pitch classes the strongest (what lingers of the chord before and the overtones are weaker).
            const std::vector<int> heard =
                HeardPitches(run.left, start + kChordFrames / 10, kChordFrames / 2, 40, 84);
            ASSERT_FALSE(heard.empty());
            EXPECT_EQ(heard.front(), sent[i].front()) << "the lowest note heard is the lowest sent";
            for (int pitch : sent[i])
                EXPECT_NE(std::find(heard.begin(), heard.end(), pitch), heard.end()) << "pitch " << pitch;
            EXPECT_EQ(
                capture_analysis::StrongestClasses(run.left, start + kChordFrames / 10, kChordFrames / 2, 3),
                classes);
        }
        if (voiceLeading)
        {
            voiced = sent;
        }
        else
        {
            plain = sent;
        }
    }
    // From chord to chord the voice-led notes lie nearer to the last chord's notes, in all, than those on
    // the roots.
    const auto movement = [](const std::vector<std::vector<int>>& progression)
    {
        int total = 0;
        for (size_t i = 1; i < progression.size(); ++i)
            for (int pitch : progression[i])
            {
                int nearest = 128;
                for (int before : progression[i - 1])
                    nearest = std::min(nearest, std::abs(pitch - before));
                total += nearest;
            }
        return total;
    };
    ASSERT_EQ(voiced.size(), 4u);
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_NE(voiced, plain);
    EXPECT_LT(movement(voiced), movement(plain));
}

// The instrument browser's one-click preview plays the chosen preset over the chord under the song view's
// play cursor, the cursor in the second bar: the notes sent to a MIDI output and the notes heard from the
// font are D minor's. The preset's pattern for a plain instrument is a broken chord (two eighths, then the
// third note held): the piano's held note fades while the organ's holds, so each is heard with its own sound.
TEST_F(PreviewsHeard, AnInstrumentSoundsTheChordUnderThePlayCursor)
{
    // The Composition page's song view, whose play cursor the browser reads.
    songEditor = new SongEditorContext(editor.get(), editor->GetBusContext(), nullptr);
    songEditor->SetSong(song.get());
    page.reset(songEditor->CreatePanel());
    ASSERT_NE(songEditor->GetSongView(), nullptr);
    songEditor->GetSongView()->timeline_position.store(1024 + 300);

    std::unique_ptr<UIInstrumentDB, BrowserRelease> browser(
        new UIInstrumentDB(&parent, instruments.get(), editor.get()));
    auto* button = dynamic_cast<UIButton*>(browser->HeaderRow()->FindChild("one_click_preview_button"));
    ASSERT_NE(button, nullptr);
    button->SetState(1);
    browser->OnOneClickPreviewButton(button);
    const auto choose = [&](const char* name)
    {
        DatabaseRecord* preset = nullptr;
        for (DatabaseRecord* each : instruments->Records())
            if (InstrumentDB::GetInstrumentOfRecord(each)->name.View() == std::string_view(name))
                preset = each;
        ASSERT_NE(preset, nullptr) << name;
        Restart();
        browser->ListModel()->SelectRecord(preset, false);
        Select(browser.get(), preset);
        run.Run(3 * kCaptureRate, kHeardBlock);
    };

    const std::set<int> dMinor = {2, 5, 9};
    choose("MIDI Piano");
    const std::vector<int> sent = SentPitches(run.events, 0, run.frame);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(PitchClasses(sent), dMinor) << "sent";

    std::vector<double> holds;
    for (const char* name : {"Piano", "Organ"})
    {
        SCOPED_TRACE(name);
        choose(name);
        const SynthOutput audio{run.left, run.right};
        const int64_t onset = FirstOnset(audio, 0, 1e-3f);
        ASSERT_GE(onset, 0) << "nothing was heard";
        EXPECT_LE(onset, 4 * kHeardBlock) << "the preview starts at once";
        // Each note of the pattern in its own stretch: an eighth note (a quarter of a second) each, the
        // third held to 1.5 s.
        std::set<int> heard;
        for (int64_t note = 0; note < 3; ++note)
        {
            const auto from = static_cast<size_t>(onset + note * kCaptureRate / 4 + kCaptureRate / 40);
            const std::vector<int> pitches = HeardPitches(run.left, from, kCaptureRate / 5, 40, 84);
            ASSERT_FALSE(pitches.empty()) << "note " << note;
            EXPECT_NE(std::find(pitches.begin(), pitches.end(), sent[static_cast<size_t>(note)]),
                      pitches.end())
                << "note " << note;
            for (int pitch : pitches)
                heard.insert(pitch % 12);
        }
        EXPECT_EQ(heard, dMinor);
        // How much of the held note's sound is left near its end against just after it began.
        const auto held = static_cast<size_t>(onset + kCaptureRate / 2);
        const double early = PeakOf(run.left, held + kCaptureRate / 20, held + kCaptureRate / 5);
        const double late = PeakOf(run.left, held + 8 * kCaptureRate / 10, held + 9 * kCaptureRate / 10);
        ASSERT_GT(early, 0.0);
        holds.push_back(late / early);
    }
    ASSERT_EQ(holds.size(), 2u);
    EXPECT_LT(holds[0], 0.6) << "the piano fades";
    EXPECT_GT(holds[1], 0.8) << "the organ holds";
}
} // namespace
