#include "editor/chords/ChordPreview.h"

#include "ChordWidgetFixture.h"

#include "editor/PhraseEditHistory.h"
#include "editor/TESKEditor.h"
#include "editor/chords/ChordPreviewStopper.h"
#include "editor/chords/UIChordSettings.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "platform/os/OsThread.h"
#include "playback/AudioRenderer.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/support/ThreadState.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace chord_preview_test
{

namespace
{
using namespace hub_test;
using namespace chord_preview_option;

constexpr int32_t kPreviewRate = 48000;

TEST(ChordPreviewPitches, BassLandsOnTheFirstPitchOfItsClassFromTheLowNote)
{
    const std::tuple<int, int, int> rows[] = {
        {2, 40, 50}, {0, 36, 36}, {11, 36, 47}, {62, 40, 50}, {4, 40, 40}};
    for (const auto& [bass, low, expected] : rows)
        EXPECT_EQ(PlaceBassPitch(bass, low), expected) << bass << " from " << low;
}

TEST(ChordPreviewPitches, VoicedChordsDropAnOctaveAndPlainOnesOnlyAbove67)
{
    EXPECT_EQ(PreviewNotePitch(67, false, false), 67);
    EXPECT_EQ(PreviewNotePitch(68, false, false), 56);
    EXPECT_EQ(PreviewNotePitch(60, true, false), 48);
    EXPECT_EQ(PreviewNotePitch(60, true, true), 60);
    EXPECT_EQ(PreviewNotePitch(72, false, true), 60) << "from C4 concerns voiced chords only";
}

// An editor on a hub that a host runs block by block: what a preview sends reaches the host as MIDI, since
// every instrument here is a MIDI output.
class ChordPreviewThroughHub : public ::testing::Test
{
public:
    void SetUp() override
    {
        LoadShippedChords();
        run.withAudio = false;
        run.Block(480);
        song = MakeSong(4);
        active = AddNoteTrack(*song, InstrumentKind::kMIDI, 3, {});
        active->selected = 1;
        other = AddNoteTrack(*song, InstrumentKind::kMIDI, 5, {});
        editor.SetSong(song.get());
        editor.Previews().InitPreviewInstruments(nullptr);
        Track* chordPreview = editor.Previews().GetPreviewTrack(PreviewRole::Chord);
        chordPreview->instrument.kind = InstrumentKind::kMIDI;
        chordPreview->SetChannel(9);
        Track* bass = editor.Previews().GetPreviewTrack(PreviewRole::Bass);
        bass->instrument.kind = InstrumentKind::kMIDI;
        bass->SetChannel(10);
        ChordPreviewTiming().stopDeadline.store(0);
    }
    void TearDown() override { editor.SetSong(nullptr); }

    struct sent
    {
        int status;
        int note;
        int velocity;
        bool operator==(const sent&) const = default;
    };
    // What reached the host since the last call.
    std::vector<sent> Sent()
    {
        run.events.clear();
        run.Block(480);
        run.Block(480);
        std::vector<sent> out;
        for (const SentEvent& e : run.events)
            out.push_back({e.status, e.data1, e.data2});
        return out;
    }
    static BasicChord Chord(const char* name)
    {
        BasicChord chord;
        chord.SetFromName(name);
        return chord;
    }

    RTSongRendererHandler hub{nullptr, kPreviewRate};
    HostRun run{hub};
    TESKEditor editor{nullptr, &hub, nullptr, nullptr};
    std::unique_ptr<Song> song;
    Track* active = nullptr;
    Track* other = nullptr;
    Scale cMajor{"Major", 0, nullptr};
};

TEST_F(ChordPreviewThroughHub, ChordAndBassReachTheActiveTracksChannel)
{
    ASSERT_TRUE(
        PreviewChordsOrPhrase(&editor, kWithActiveTrack | kChordAndBass, Chord("C"), &cMajor, nullptr));
    const std::vector<sent> expected = {{0xB3, 123, 0},  {0xB3, 120, 0},  {0xBA, 123, 0},  {0xBA, 120, 0},
                                        {0x93, 60, 100}, {0x93, 64, 100}, {0x93, 67, 100}, {0x93, 36, 100}};
    EXPECT_EQ(Sent(), expected);

    // Stopping switches the track's notes off again; nothing else is sent.
    StopChordPreview(&editor, kWithActiveTrack | kChord);
    EXPECT_EQ(Sent(), (std::vector<sent>{{0xB3, 123, 0}, {0xB3, 120, 0}}));
}

TEST_F(ChordPreviewThroughHub, PitchRulesOfThePreview)
{
    struct row
    {
        const char* what;
        uint32_t options;
        const char* chord;
        bool fromC4;
        std::vector<int> notes;
    };
    const row rows[] = {
        {"only notes above 67 move down", kWithActiveTrack | kChord, "A", false, {57, 61, 64}},
        {"root position plays an octave lower",
         kWithActiveTrack | kChord | kRootPosition,
         "C",
         false,
         {48, 52, 55}},
        {"from C4 plays root position as calculated",
         kWithActiveTrack | kChord | kRootPosition,
         "C",
         true,
         {60, 64, 67}},
        {"the bass of D from the low note 36",
         kWithActiveTrack | kChordAndBass,
         "Dm",
         false,
         {62, 65, 57, 38}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        editor.Preferences().chord_preview_from_c4 = r.fromC4 ? 1 : 0;
        ASSERT_TRUE(PreviewChordsOrPhrase(&editor, r.options, Chord(r.chord), &cMajor, nullptr));
        std::vector<int> notes;
        for (const sent& s : Sent())
            if ((s.status & 0xF0) == 0x90) notes.push_back(s.note);
        EXPECT_EQ(notes, r.notes);
    }
}

// The settings' bass range moves the bass: the first pitch of its class at or above the range's low note.
TEST_F(ChordPreviewThroughHub, TheBassSoundsInTheRangeTheSettingsChoose)
{
    struct row
    {
        int lowNote;
        const char* chord;
        int bass;
    };
    const row rows[] = {{36, "C", 36},  {48, "C", 48},  {55, "C", 60},
                        {36, "Am", 45}, {48, "Am", 57}, {55, "Am", 57}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(std::string(r.chord) + " from " + std::to_string(r.lowNote));
        editor.Options().bassLowestNote = r.lowNote;
        ASSERT_TRUE(PreviewChordsOrPhrase(&editor, kWithPreviewInstrument | kChordAndBass, Chord(r.chord),
                                          &cMajor, nullptr));
        std::vector<int> bass;
        for (const sent& s : Sent())
            if (s.status == 0x9A) bass.push_back(s.note);
        EXPECT_EQ(bass, std::vector<int>{r.bass});
    }
}

TEST_F(ChordPreviewThroughHub, MutedTracksHandThePreviewOnAndEveryTrackMutedUsesThePreviewInstrument)
{
    // A soloed active track plays even with its mute flag set.
    active->muted = 1;
    active->solo = 1;
    PreviewChordsOrPhrase(&editor, kWithActiveTrack | kChord, Chord("C"), &cMajor, nullptr);
    EXPECT_EQ(Sent().back().status, 0x93);

    // A muted active track: the first track not muted plays.
    active->solo = 0;
    PreviewChordsOrPhrase(&editor, kWithActiveTrack | kChord, Chord("C"), &cMajor, nullptr);
    EXPECT_EQ(Sent().back().status, 0x95);

    // Every track muted: the chord still sounds, on the chord preview instrument.
    other->muted = 1;
    PreviewChordsOrPhrase(&editor, kWithActiveTrack | kChord, Chord("C"), &cMajor, nullptr);
    EXPECT_EQ(Sent().back().status, 0x99);

    // Without the active-track bit the chord preview instrument plays, and its bass on the bass instrument.
    active->muted = 0;
    PreviewChordsOrPhrase(&editor, kWithPreviewInstrument | kChordAndBass, Chord("C"), &cMajor, nullptr);
    const std::vector<sent> sentNow = Sent();
    EXPECT_EQ(sentNow.back(), (sent{0x9A, 36, 100}));
    EXPECT_EQ(sentNow[sentNow.size() - 2].status, 0x99);
}

TEST_F(ChordPreviewThroughHub, PreviewOffStartsNothingAndAVoicedChordGetsNoBass)
{
    EXPECT_FALSE(PreviewChordsOrPhrase(&editor, kChord, Chord("C"), &cMajor, nullptr));
    EXPECT_TRUE(Sent().empty());

    BasicChord voiced = Chord("C");
    voiced.SetVoicingPattern(PString("1 5 10"));
    ASSERT_FALSE(voiced.VoicingNameText().IsEmpty());
    ASSERT_TRUE(PreviewChordsOrPhrase(&editor, kWithActiveTrack | kChordAndBass, voiced, &cMajor, nullptr));
    for (const sent& s : Sent())
        EXPECT_NE(s.status, 0x9A) << "no bass note";
}

TEST_F(ChordPreviewThroughHub, TheFirstSelectedPhrasePlaysOverTheChordAtItsTimes)
{
    const uint32_t options = kWithActiveTrack | kSelectedPhrase;
    EXPECT_TRUE(PreviewChordsOrPhrase(&editor, options, Chord("C"), &cMajor, nullptr)) << "nothing selected";
    for (const sent& s : Sent())
        EXPECT_NE(s.status & 0xF0, 0x90);

    Track* phrases = AddNoteTrack(*song, InstrumentKind::kMIDI, 7, {{0, 128, 72}, {256, 128, 76}});
    phrases->phrases.ItemAt(0)->selected = 1;
    run.events.clear();
    ASSERT_TRUE(PreviewChordsOrPhrase(&editor, options, Chord("C"), &cMajor, nullptr));
    run.Run(run.frame + 48000, 480);
    std::vector<std::pair<int, int64_t>> ons;
    const int64_t first = run.events.empty() ? 0 : run.events.front().frame;
    for (const SentEvent& e : run.events)
        if (e.status == 0x93 && e.data2 > 0) ons.emplace_back(e.data1, e.frame - first);
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].first, 72);
    EXPECT_EQ(ons[1].first, 76);
    EXPECT_NEAR(static_cast<double>(ons[1].second - ons[0].second), 24000.0, 480.0) << "a quarter at 120";
}

TEST_F(ChordPreviewThroughHub, ThePhraseEditorsPhrasePlaysOverTheClickedChord)
{
    const uint32_t options = kWithActiveTrack | kPhraseEditor;
    EXPECT_TRUE(PreviewChordsOrPhrase(&editor, options, Chord("C"), &cMajor, nullptr)) << "empty page";
    for (const sent& s : Sent())
        EXPECT_NE(s.status & 0xF0, 0x90);

    // An absolute note, then the chord's root a quarter later: the second follows the clicked chord.
    PhraseDef& edited = editor.PhraseHistory().EditedPhrase();
    edited.length = 1024;
    edited.notes.length = 1024;
    PhraseNoteEvent fixed;
    fixed.start = 0;
    fixed.length = 128;
    fixed.flags = PhraseNoteEvent::kAbsoluteNote;
    fixed.note_index = 72;
    fixed.note_rendered = 72;
    fixed.note_fixed = 72;
    fixed.level = 100;
    edited.notes.AddEventCopy(fixed);
    PhraseNoteEvent root;
    root.start = 256;
    root.length = 128;
    root.flags = PhraseNoteEvent::kChordToneSemi;
    root.note_index = 0;
    root.level = 100;
    edited.notes.AddEventCopy(root);
    edited.notes.SortEvents();

    for (const auto& [name, rootClass] : {std::pair{"C", 0}, std::pair{"Am", 9}})
    {
        SCOPED_TRACE(name);
        run.events.clear();
        ASSERT_TRUE(PreviewChordsOrPhrase(&editor, options, Chord(name), &cMajor, nullptr));
        run.Run(run.frame + 48000, 480);
        std::vector<std::pair<int, int64_t>> ons;
        for (const SentEvent& e : run.events)
            if (e.status == 0x93 && e.data2 > 0) ons.emplace_back(e.data1, e.frame);
        ASSERT_EQ(ons.size(), 2u);
        EXPECT_EQ(ons[0].first, 72);
        EXPECT_EQ(ons[1].first % 12, rootClass);
        EXPECT_NEAR(static_cast<double>(ons[1].second - ons[0].second), 24000.0, 480.0) << "a quarter at 120";
    }
    edited.notes.events.MakeEmpty();
}

// A chord voiced in several octaves: the phrase's chord tones sound in each octave the voicing gives them.
TEST_F(ChordPreviewThroughHub, APhraseOverAVoicedChordDoublesItsChordTonesInTheVoicingsOctaves)
{
    PhraseDef& edited = editor.PhraseHistory().EditedPhrase();
    edited.length = 1024;
    edited.notes.length = 1024;
    PhraseNoteEvent root;
    root.start = 0;
    root.length = 128;
    root.flags = PhraseNoteEvent::kChordToneSemi;
    root.note_index = 0;
    root.level = 100;
    edited.notes.AddEventCopy(root);

    BasicChord voiced = Chord("C");
    voiced.SetVoicing("Spread@0,1;0;-1,1"); // the root in its own octave and one above
    run.events.clear();
    ASSERT_TRUE(PreviewChordsOrPhrase(&editor, kWithActiveTrack | kPhraseEditor, voiced, &cMajor, nullptr));
    run.Run(run.frame + 24000, 480);
    std::vector<int> ons;
    for (const SentEvent& e : run.events)
        if (e.status == 0x93 && e.data2 > 0) ons.push_back(e.data1);
    std::sort(ons.begin(), ons.end());
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0] % 12, 0);
    EXPECT_EQ(ons[1], ons[0] + 12);
    edited.notes.events.MakeEmpty();
}

TEST_F(ChordPreviewThroughHub, ABrowserPhrasePlaysOverTheChordOnTheChosenInstrument)
{
    Track* phrases = AddNoteTrack(*song, InstrumentKind::kMIDI, 7, {{0, 128, 72}, {256, 128, 76}});
    const PhraseDef& phrase = phrases->phrases.ItemAt(0)->definition;
    EXPECT_FALSE(PreviewPhraseOverChord(&editor, kBrowserPhrase, phrase, Chord("C"), &cMajor, nullptr))
        << "the preview is off";
    run.events.clear();
    ASSERT_TRUE(PreviewPhraseOverChord(&editor, kWithPreviewInstrument | kBrowserPhrase, phrase, Chord("C"),
                                       &cMajor, nullptr));
    run.Run(run.frame + 48000, 480);
    std::vector<std::pair<int, int64_t>> ons;
    int64_t first = -1;
    for (const SentEvent& e : run.events)
        if ((e.status & 0xF0) == 0x90 && e.data2 > 0)
        {
            EXPECT_EQ(e.status, 0x99) << "the chord preview instrument's channel";
            if (first < 0) first = e.frame;
            ons.emplace_back(e.data1, e.frame - first);
        }
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].first, 72);
    EXPECT_EQ(ons[1].first, 76);
    EXPECT_NEAR(static_cast<double>(ons[1].second - ons[0].second), 24000.0, 480.0) << "a quarter at 120";
}

// The chord settings' "Phrase Browser Selection": the phrase browser's selected record over the clicked
// chord, each velocity scaled by the browser's preview factor; nothing selected starts nothing.
TEST_F(ChordPreviewThroughHub, ThePhraseBrowsersSelectionPlaysOverTheChordScaledInVelocity)
{
    const uint32_t options = kWithPreviewInstrument | kBrowserPhrase;
    PhraseDB library{""};
    EXPECT_FALSE(PreviewChordsOrPhrase(&editor, options, Chord("C"), &cMajor, nullptr)) << "nothing selected";

    auto definition = std::make_unique<PhraseDef>();
    definition->name = "Two";
    definition->length = 1024;
    definition->notes.Clear(1024);
    for (const auto& [start, pitch] : {std::pair{0, 72}, std::pair{256, 76}})
    {
        PhraseNoteEvent note(start, 128, static_cast<int16_t>(pitch), 100);
        note.expr = 100.0f / 127.0f; // velocity 100
        definition->notes.AddEvent(note);
    }
    DatabaseRecord* record = library.AddPhraseDef(false, std::move(definition), "Mine", false);
    ASSERT_NE(record, nullptr);
    record->SetFlag(record_flag::kSelected);
    editor.Preferences().phrase_preview_velocity_multiplier = 0.5f;
    run.events.clear();
    ASSERT_TRUE(PreviewChordsOrPhrase(&editor, options, Chord("C"), &cMajor, nullptr));
    run.Run(run.frame + 48000, 480);
    std::vector<sent> ons;
    for (const SentEvent& e : run.events)
        if ((e.status & 0xF0) == 0x90 && e.data2 > 0) ons.push_back({e.status, e.data1, e.data2});
    EXPECT_EQ(ons, (std::vector<sent>{{0x99, 72, 50}, {0x99, 76, 50}})) << "on the chord preview channel";
    editor.Preferences().phrase_preview_velocity_multiplier = 1.0f;
}

TEST_F(ChordPreviewThroughHub, TheStopperEndsAPreviewWhoseDeadlinePassed)
{
    std::atomic<int64_t> now{0};
    ASSERT_TRUE(PreviewChordsOrPhrase(&editor, kWithActiveTrack | kChord, Chord("C"), &cMajor, nullptr));
    ScheduleChordPreviewStop(kWithActiveTrack | kChord, 3000000);
    now.store(ChordPreviewTiming().lastStart.load() + 2999999);
    Sent();
    {
        ChordPreviewStopper stopper(&editor, [&] { return now.load(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        EXPECT_EQ(stopper.Stopped(), 0) << "not yet due";
        now.fetch_add(1);
        for (int i = 0; i < 100 && stopper.Stopped() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(stopper.Stopped(), 1);
    }
    EXPECT_EQ(ChordPreviewTiming().stopDeadline.load(), 0);
    EXPECT_EQ(Sent(), (std::vector<sent>{{0xB3, 123, 0}, {0xB3, 120, 0}}));
}

// The stopper's thread stops a preview while another thread replaces the composition: the old song, whose
// track the stop chooses, is replaced (and deleted) only once the stop is done with it. The stop is held just
// after it has taken the song, the replacement started meanwhile, and let go once the replacing thread sleeps
// (waiting for the song) or has already finished (the fault: the old song deleted under the stop).
TEST_F(ChordPreviewThroughHub, TheStopperKeepsTheSongItReadsUntilItHasStopped)
{
    ASSERT_TRUE(PreviewChordsOrPhrase(&editor, kWithActiveTrack | kChord, Chord("C"), &cMajor, nullptr));
    ScheduleChordPreviewStop(kWithActiveTrack | kChord, 1);
    Sent();

    std::mutex gate;
    std::condition_variable changed;
    bool reading = false;
    bool open = false;
    // Cleared however the test ends: the hook refers to this test's locals.
    struct clear_hook
    {
        ~clear_hook() { SetChordPreviewSongReadHook({}); }
    } clearHook;
    SetChordPreviewSongReadHook(
        [&]
        {
            std::unique_lock<std::mutex> lock(gate);
            reading = true;
            changed.notify_all();
            changed.wait(lock, [&] { return open; });
        });
    // The editor deletes the old song when it replaces it.
    static_cast<void>(song.release());
    song = MakeSong(4);
    Song* fresh = song.get();
    std::atomic<bool> swapped{false};
    std::atomic<uint32_t> swapperId{0};
    {
        ChordPreviewStopper stopper(&editor, [] { return std::numeric_limits<int64_t>::max() / 2; });
        {
            std::unique_lock<std::mutex> lock(gate);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return reading; }))
                << "the stopper did not stop the preview";
        }
        std::thread swapper(
            [&]
            {
                swapperId.store(vq::os::OsThread::CurrentThreadId());
                editor.ReplaceSong(fresh, false, nullptr);
                swapped.store(true);
            });
        while (swapperId.load() == 0)
            std::this_thread::yield();
        const bool waited = WaitUntilAsleep(swapperId.load(), [&] { return swapped.load(); });
        EXPECT_TRUE(waited) << "the composition was replaced while the stop read it";
        EXPECT_FALSE(swapped.load());
        {
            std::lock_guard<std::mutex> lock(gate);
            open = true;
        }
        changed.notify_all();
        swapper.join();
        for (int i = 0; i < 100 && stopper.Stopped() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(editor.GetSong(), fresh);
    EXPECT_EQ(Sent(), (std::vector<sent>{{0xB3, 123, 0}, {0xB3, 120, 0}}))
        << "the old active track's notes off";
    hub.RemoveAllRenderers();
}

// The guitar strum plays the chord's fingering on the guitar preview instrument at 120 BPM whatever the
// composition's tempo: open C with the low E string (032010) is E2 C3 E3 G3 C4 E4, string after string at the
// style's step, every note lasting until the style's end; "Slow+fast strum" strums again, fast, from beat
// four.
TEST_F(ChordPreviewThroughHub, TheGuitarStrumPlaysTheFingeringStringByStringAtItsStylesTimes)
{
    song->rootFragment->tempo = 90.0f;
    Track* guitar = editor.Previews().GetPreviewTrack(PreviewRole::Guitar);
    guitar->instrument.kind = InstrumentKind::kMIDI;
    guitar->SetChannel(11);
    const std::vector<int> openC = {40, 48, 52, 55, 60, 64};
    // Frames per tick at 120 BPM and 256 ticks a quarter note.
    constexpr double kFramesPerTick = kPreviewRate * 0.5 / 256;
    struct note_at
    {
        int pitch;
        int32_t start; // ticks from the strum's start
        int32_t end;
    };
    struct style_case
    {
        int32_t style;
        std::vector<note_at> notes;
    };
    const auto strum = [&](int32_t step, int32_t from, int32_t end)
    {
        std::vector<note_at> notes;
        for (size_t k = 0; k < openC.size(); ++k)
            notes.push_back({openC[k], from + static_cast<int32_t>(k) * step, end});
        return notes;
    };
    std::vector<note_at> slowAndFast = strum(128, 0, 768);
    for (const note_at& again : strum(16, 768, 2048))
        slowAndFast.push_back(again);
    const style_case cases[] = {
        {0, strum(128, 0, 1536)},
        {1, strum(16, 0, 1024)},
        {2, slowAndFast},
    };
    for (const style_case& c : cases)
    {
        SCOPED_TRACE(c.style);
        editor.Preferences().guitar_preview_phrase = c.style;
        run.events.clear();
        const int64_t started = run.frame;
        ASSERT_TRUE(PreviewChordsOrPhrase(&editor, kGuitarStrum, Chord("C"), &cMajor, nullptr));
        while (run.frame < started + static_cast<int64_t>(2100 * kFramesPerTick))
            run.Block(480);
        std::vector<note_at> heard;
        std::vector<size_t> open;
        for (const SentEvent& e : run.events)
        {
            if ((e.status & 0x0F) != 11) continue;
            const auto tick = static_cast<int32_t>(std::lround((e.frame - started) / kFramesPerTick));
            if ((e.status & 0xF0) == 0x90 && e.data2 > 0)
            {
                open.push_back(heard.size());
                heard.push_back({e.data1, tick, -1});
            }
            else if ((e.status & 0xF0) == 0x80 || (e.status & 0xF0) == 0x90)
                for (size_t& at : open)
                    if (at != SIZE_MAX && heard[at].pitch == e.data1)
                    {
                        heard[at].end = tick;
                        at = SIZE_MAX;
                        break;
                    }
        }
        ASSERT_EQ(heard.size(), c.notes.size());
        // Within a block of 480 frames: about five ticks.
        for (size_t i = 0; i < heard.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(heard[i].pitch, c.notes[i].pitch);
            EXPECT_NEAR(heard[i].start, c.notes[i].start, 6);
            EXPECT_NEAR(heard[i].end, c.notes[i].end, 6) << "a note that never ended has -1";
        }
    }
}

} // namespace
} // namespace chord_preview_test
