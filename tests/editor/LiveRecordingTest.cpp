// MIDI recording: a take played into the input hub while the song plays becomes one phrase "MIDI" on the
// record track, its notes and its controller, pitch-bend and pressure curves where they were played (within a
// millisecond), with one history step. Scripted on the hub with a clock the test moves.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseInstance.h"
#include "playback/RTMidiEventHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// InputMillis takes no argument, so the clock it reads has to be a global. Its value outlives a
// test, which is why a recording sets it back to 0 before it starts.
std::atomic<uint32_t> gInputMillis{0};
uint32_t InputMillis()
{
    return gInputMillis.load();
}

// 120 BPM: 256 ticks a beat, two beats a second.
constexpr double kTicksPerMilli = 0.512;
// Four beats into the song, not 0, so a position taken from the start of the take instead of the
// start of the song shows up as 1024 ticks off.
constexpr int32_t kRecordFrom = 1024;

// One scripted input. The time counts from the start of the recording, not from the message
// before, so a script has to be in ascending order.
struct played
{
    uint32_t millis;
    uint32_t message;
};

// Packs a MIDI message with the status in the low byte: Short(0x90, 60, 90) gives 0x5A3C90. The
// arguments aren't masked, so each must lie in 0 to 255 or it spills into its neighbours. For
// pitch bend d1 holds the low seven bits and d2 the high seven.
uint32_t Short(int status, int d1, int d2)
{
    return uint32_t(status) | uint32_t(d1) << 8 | uint32_t(d2) << 16;
}

// Drives the recorder from both ends: editor calls go through OnWindow, while MIDI messages go
// straight into the hub from the test body. The tests read what a lambda assigned right after
// OnWindow, so they count on it having run by then.
class LiveRecording : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        // The fixture goes along as the data pointer, which RecordAlert casts back to reach the
        // alert list.
        application->AddHandler(FourCC("Alrt"), &LiveRecording::RecordAlert, this);
        editor->SetInputHub(&input);
        OnWindow(
            [&]
            {
                Song* song = Current();
                // Every expected tick in these tests rests on this tempo through kTicksPerMilli.
                // The tempo map is invalidated after both tempo and sample rate are set, so that
                // it can't go on serving the old values.
                song->rootFragment->tempo = 120.0f;
                song->outputSampleRate = 48000;
                song->InvalidateTempoMap();
                track = song->tracks.ItemAt(0);
                // The selected track is the one that gets recorded on; with the selection taken
                // away RecordTrack() is null and the take is dropped.
                if (track != nullptr) track->SetSelected(true);
                editor->GetSongViewPort().SetTimelinePosition(kRecordFrom);
            });
        // Checked outside the lambda because ASSERT only returns from the function it stands in;
        // inside, SetUp would carry on.
        ASSERT_NE(track, nullptr);
    }
    void TearDown() override
    {
        // The hub is a member of this fixture, so the editor has to let go of it before the base
        // class tears down and the members are destroyed.
        editor->SetInputHub(nullptr);
        EditorFilesTest::TearDown();
    }

    // Static, so that it can be registered as a plain callback; data is the fixture given to
    // AddHandler.
    static bool RecordAlert(void* data, PMessage* message)
    {
        auto* self = static_cast<LiveRecording*>(data);
        // The test that reads the alert texts takes the same lock, so a list being appended to is
        // not read halfway.
        std::lock_guard lock(self->alertLock);
        const char* text = message->GetString("s:msg");
        // A missing text is kept as an empty string, since building a std::string from null is
        // undefined; the alert still counts.
        self->alerts.push_back(text != nullptr ? text : "");
        return true;
    }

    // Records the script from the cursor and stops; the take is imported by then.
    void RecordTake(const std::vector<played>& script)
    {
        // Needed before the start, not only once a test: a second take would otherwise begin at
        // the last time of the first, say 400, and the clock would then jump back to 0.
        gInputMillis.store(0);
        OnWindow([&] { editor->Recording().StartRecording(); });
        for (const played& p : script)
        {
            // The clock moves before the message goes in, because the hub takes the time of an
            // input from it. The other way round each event would carry the time of the one
            // before.
            gInputMillis.store(p.millis);
            input.ProcessMIDIInput(p.message);
        }
        OnWindow([&] { editor->StopPlayback(false, false); });
        Drain();
    }

    // Lists the phrases of the given track, or of the fixture's current one when null. The
    // pointers are borrowed from the track, so a take that replaces phrases makes an earlier list
    // stale and it must be fetched again.
    std::vector<PhraseInstance*> Phrases(Track* on = nullptr)
    {
        std::vector<PhraseInstance*> list;
        for (PhraseInstance* p : (on != nullptr ? on : track)->phrases)
            list.push_back(p);
        return list;
    }

    RTMidiEventHandler input{&InputMillis, nullptr, nullptr};
    // The track the tests look at. It isn't fixed: the track naming test moves it on to each new
    // track, and Phrases() follows.
    Track* track = nullptr;
    std::mutex alertLock;
    std::vector<std::string> alerts;
};

TEST_F(LiveRecording, ATakeBecomesOnePhraseWithItsNotesAndCurves)
{
    const int32_t historyBefore = CompositionHistory::Get().GetCurrentId();
    // Key 60 ends with a note-off, key 64 with a note-on of velocity 0, which MIDI treats as a
    // release, and key 67 is never released. The controller messages lie between the notes, so
    // both kinds have to be sorted out of one stream.
    const std::vector<played> script = {
        {0, Short(0x90, 60, 90)},    {100, Short(0xB0, 64, 127)},  {200, Short(0xE0, 0x00, 0x60)},
        {250, Short(0xD0, 0x40, 0)}, {300, Short(0xA0, 60, 0x20)}, {500, Short(0x80, 60, 0)},
        {600, Short(0x90, 64, 70)},  {900, Short(0x90, 64, 0)},    {1000, Short(0xB0, 64, 0)},
        {1100, Short(0x90, 67, 50)},
    };
    RecordTake(script);

    const std::vector<PhraseInstance*> phrases = Phrases();
    ASSERT_EQ(phrases.size(), 1u);
    const PhraseInstance& take = *phrases[0];
    EXPECT_STREQ(take.definition.name.String(), "MIDI");
    struct expected_note
    {
        int pitch;
        uint32_t on;
        int32_t length; // -1: until the release at off
        uint32_t off;
        int level;
    };
    // The off time of key 67 is a filler: with a length of 0 or more the loop compares that length
    // and doesn't look at off.
    const expected_note wanted[] = {{60, 0, -1, 500, 90}, {64, 600, -1, 900, 70}, {67, 1100, 2048, 0, 50}};
    // Deleted notes can still sit in the event list, so they are filtered out before counting and
    // comparing by index.
    std::vector<const PhraseNoteEvent*> notes;
    for (const PhraseNoteEvent& note : take.definition.notes.events)
        if (!note.IsDeleted()) notes.push_back(&note);
    ASSERT_EQ(notes.size(), std::size(wanted));
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const PhraseNoteEvent& note = *notes[i];
        const expected_note& w = wanted[i];
        EXPECT_EQ(note.note_index, w.pitch);
        EXPECT_EQ(note.flags, PhraseNoteEvent::kAbsoluteNote);
        EXPECT_EQ(note.level, w.level);
        // A note's start counts from its phrase. Adding the phrase's start gives the song
        // position, so the test doesn't prescribe where the phrase itself begins.
        const double at = take.start + note.start;
        // The tolerance is about half a tick, which leaves room for rounding only: 600 ms is 307.2
        // ticks, so the note belongs at 1331.2; 1331 passes and 1332 does not.
        EXPECT_NEAR(at, kRecordFrom + w.on * kTicksPerMilli, kTicksPerMilli) << "note " << w.pitch;
        if (w.length >= 0)
        {
            EXPECT_EQ(note.length, w.length) << "a key never released keeps the open length";
        }
        else
        {
            // Compares where the note ends, so the rounding of its start doesn't add to that of
            // its length. Key 60 is released at 500 ms, which is 256 ticks, or tick 1280.
            EXPECT_NEAR(at + note.length, kRecordFrom + w.off * kTicksPerMilli, kTicksPerMilli) << w.pitch;
        }
    }
    // The phrase is a whole number of beats long and must still cover the open note of key 67:
    // 1100 ms is 563 ticks, so it reaches at least 1024 + 563 + 2048 = 3635.
    EXPECT_EQ(take.length % 256, 0);
    EXPECT_GE(take.start + take.length, kRecordFrom + int32_t(1100 * kTicksPerMilli) + 2048);

    struct expected_curve
    {
        int controller;
        std::vector<std::pair<uint32_t, float>> points;
    };
    // Messages that aren't control changes get curve numbers above the 0 to 127 of real
    // controllers: pitch bend 128, channel pressure 131, key pressure 132. Values are scaled to 0
    // to 1, the bend from 14 bits: 0x60 * 128 is 12288, and 12288 / 16383 is about 0.75.
    const expected_curve curves[] = {
        {64, {{100, 1.0f}, {1000, 0.0f}}},
        {128, {{200, float(0x60 * 128) / 16383.0f}}},
        {131, {{250, float(0x40) / 127.0f}}},
        {132, {{300, float(0x20) / 127.0f}}},
    };
    ASSERT_NE(track->ccCurves, nullptr);
    for (const expected_curve& c : curves)
    {
        MIDICCCurve* curve = track->ccCurves->FindCurve(c.controller, -1);
        ASSERT_NE(curve, nullptr) << c.controller;
        EXPECT_EQ(curve->Flags(), 2) << "shown";
        // An exact count, so a curve may not gain an extra point, for example one at the start of
        // the take. It also guards the indexing below.
        ASSERT_EQ(curve->CountPoints(), int(c.points.size())) << c.controller;
        for (size_t i = 0; i < c.points.size(); ++i)
        {
            const MIDICCPoint& point = curve->PointAt(int(i));
            // Curves belong to the track, so their ticks are song positions already and no phrase
            // start is added: 100 ms lies at 1024 + 51.2 = 1075.2.
            EXPECT_NEAR(point.tick, kRecordFrom + c.points[i].first * kTicksPerMilli, kTicksPerMilli);
            EXPECT_NEAR(point.value, c.points[i].second, 1e-4);
        }
    }
    EXPECT_EQ(CompositionHistory::Get().GetCurrentId(), historyBefore + 1) << "one history step";
    EXPECT_TRUE(alerts.empty());
}

// The controller has a curve to go to even though no note was played, while the program change
// (status C0h) has none and ends up in the alert.
TEST_F(LiveRecording, ATakeWithoutNotesMakesNoPhraseAndStrangeMessagesAreReported)
{
    RecordTake({{10, Short(0xB0, 1, 64)}, {20, Short(0xC0, 5, 0)}});
    EXPECT_TRUE(Phrases().empty());
    ASSERT_NE(track->ccCurves->FindCurve(1, -1), nullptr) << "the played controller still has its curve";
    Dialogs(); // the application has handled what was posted to it
    std::lock_guard lock(alertLock);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0],
              "The recorded stream contains control change messages\nnot found in the track controller "
              "set:\nStatus C0h\n");
}

// A controller streamed through a long take keeps every point: 30,000 messages over a minute, one every
// 2 ms, far past what the recorder once cut a take's curve to.
TEST_F(LiveRecording, ALongControllerStreamKeepsEveryPoint)
{
    constexpr int kMessages = 30000;
    std::vector<played> script;
    // Room for the stream plus the note-on before it and the note-off after it.
    script.reserve(kMessages + 2);
    script.push_back({0, Short(0x90, 60, 90)});
    // Messages fall on the odd milliseconds 1 to 59999. Two milliseconds are 1.024 ticks, so
    // neighbours never round to the same tick, and i % 128 gives neighbours different values. No
    // point could therefore be merged as a repeat.
    for (int i = 0; i < kMessages; ++i)
        script.push_back({uint32_t(2 * i + 1), Short(0xB0, 1, i % 128)});
    script.push_back({2 * kMessages + 10, Short(0x80, 60, 0)});
    RecordTake(script);
    // Checked first to tell the two places of loss apart: events dropped by the hub during
    // capture, and points missing from the curve after the import.
    ASSERT_EQ(input.DroppedRecordEvents(), 0u);
    ASSERT_NE(track->ccCurves, nullptr);
    const MIDICCCurve* curve = track->ccCurves->FindCurve(1, -1);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->CountPoints(), kMessages);
    const MIDICCPoint& last = curve->PointAt(kMessages - 1);
    // The last message is number 29999, and 29999 % 128 is 47, so the curve must end at 47 / 127,
    // about 0.37. This shows that the end of the stream is there, not just the right number of
    // points.
    EXPECT_FLOAT_EQ(last.value, float((kMessages - 1) % 128) / 127.0f);
    EXPECT_NEAR(last.tick, kRecordFrom + (2 * (kMessages - 1) + 1) * kTicksPerMilli, kTicksPerMilli);
}

// The old phrase covers ticks 1024 to 3072 and the take starts at the same tick, so the two
// overlap. The same script runs twice, first with the replace option untouched and then with it
// set.
TEST_F(LiveRecording, RecordingOverAPhraseKeepsItUnlessReplacing)
{
    const std::vector<played> script = {{0, Short(0x90, 72, 100)}, {400, Short(0x80, 72, 0)}};
    auto old = std::make_unique<PhraseInstance>();
    old->definition.name = "Old";
    old->definition.length = 2048;
    old->definition.notes.length = 2048;
    PhraseNoteEvent oldNote(0, 512, 48, 80);
    oldNote.flags = PhraseNoteEvent::kAbsoluteNote;
    old->definition.notes.InsertEventSorted(oldNote, false);
    PhraseInstance* placed = nullptr;
    // The track takes over the phrase, so old is empty after the move and placed is only a
    // borrowed pointer.
    OnWindow([&] { placed = track->AddNewPhrase(std::move(old), kRecordFrom); });
    ASSERT_NE(placed, nullptr);

    RecordTake(script);
    std::vector<PhraseInstance*> phrases = Phrases();
    ASSERT_EQ(phrases.size(), 2u);
    // Searched by name, because the order of the two phrases in the track isn't part of what is
    // tested.
    bool oldKept = false;
    for (PhraseInstance* p : phrases)
        if (std::string(p->definition.name.String()) == "Old")
            oldKept = p->definition.notes.events.CountItems() == 1 &&
                      p->definition.notes.events.begin()->note_index == 48;
    EXPECT_TRUE(oldKept);

    editor->Options().midiReplace = 1;
    // Recording starts at the cursor, so it is put back to have the second take land on both
    // phrases already there. One phrase left means that the old one and the first take are both
    // gone.
    OnWindow([&] { editor->GetSongViewPort().SetTimelinePosition(kRecordFrom); });
    RecordTake(script);
    phrases = Phrases();
    ASSERT_EQ(phrases.size(), 1u) << "the new take replaced what lay under it";
    EXPECT_STREQ(phrases[0]->definition.name.String(), "MIDI");
}

TEST_F(LiveRecording, AStartAfterTheEndRecordsFromTheStartAndWithoutATargetNothingIsKept)
{
    // Two beats past the end of the song.
    OnWindow([&] { editor->GetSongViewPort().SetTimelinePosition(Current()->rootFragment->length + 512); });
    OnWindow([&] { editor->Recording().StartRecording(); });
    EXPECT_EQ(editor->Recording().RecordStart(), 0);
    OnWindow([&] { editor->StopPlayback(false, false); });

    // The first recording had a target but no input, so the empty phrase list at the end holds for
    // both runs.
    OnWindow([&] { track->SetSelected(false); });
    RecordTake({{0, Short(0x90, 60, 90)}, {100, Short(0x80, 60, 0)}});
    EXPECT_EQ(editor->Recording().RecordTrack(), nullptr);
    EXPECT_TRUE(Phrases().empty());
    EXPECT_EQ(input.RecordedCount(), 0) << "the captured stream was taken and dropped";
}

// A loop of one bar from the cursor (2000 ms at 120): each pass of the playing renderer ends a take at the
// loop's end, whatever moment the window hears of it, and what was played after the end lies in the next take
// from the loop's start. With record-to-new-track each ended take leaves its track muted and the next goes
// to a fresh copy; the take that the stop ends stays on the last one. One history step a take.
TEST_F(LiveRecording, LoopPassesEndTheTakeAtTheLoopEndAndTheNextTakeStartsAtTheLoopStart)
{
    constexpr int32_t kLoopEnd = kRecordFrom + 1024;
    constexpr uint32_t kLoopMillis = 2000;
    OnWindow(
        [&]
        {
            // The copies take their names from this one, which is how the takes are found again
            // below.
            track->SetName("Keys");
            EditorTransportModel& model = editor->GetTransportModel();
            model.SetSelection(kRecordFrom, kLoopEnd);
            model.SetLoop(true);
        });
    editor->Recording().SetRecordToNewTrack(true);
    const int32_t historyBefore = CompositionHistory::Get().GetCurrentId();
    gInputMillis.store(0);
    OnWindow([&] { editor->Recording().StartRecording(); });
    ASSERT_TRUE(editor->Recording().IsRecording());
    // Pass, moment in it, pitch, held for (ms).
    struct note_at
    {
        uint32_t pass;
        uint32_t at;
        int pitch;
        uint32_t held;
    };
    // Chosen around the seams: the second note is released 20 ms before the first loop end, and
    // the third is pressed exactly at 2000 ms, which has to count as pass 1. From here on the
    // array hides the struct of the same name.
    const note_at played[] = {
        {0, 100, 60, 200}, {0, 1900, 62, 80}, {1, 0, 64, 300}, {1, 1500, 65, 100}, {2, 40, 67, 100}};
    for (const note_at& n : played)
    {
        const uint32_t on = n.pass * kLoopMillis + n.at;
        gInputMillis.store(on);
        input.ProcessMIDIInput(Short(0x90, n.pitch, 80));
        gInputMillis.store(on + n.held);
        input.ProcessMIDIInput(Short(0x80, n.pitch, 0));
    }
    // The window hears of both passes late, after the third take's note was played.
    OnWindow(
        [&]
        {
            // Two passes are counted but reported only once, so that one call has to cut the
            // captured stream twice, at 2000 and at 4000 ms. The last note, played at 4040 ms,
            // stays in the stream for the take that the stop ends.
            editor->Recording().CountRecordLoopPass();
            editor->Recording().CountRecordLoopPass();
            editor->Recording().RecordingLoopPassed();
        });
    OnWindow([&] { editor->StopPlayback(false, false); });
    Drain();
    EXPECT_FALSE(editor->Recording().IsRecording());

    // Keys (pass 0, muted), Keys 2 (pass 1, muted), Keys 3 (pass 2, the stop's take).
    const char* names[] = {"Keys", "Keys 2", "Keys 3"};
    // The outer loop runs over the names, so takes[i] is the track of pass i wherever the copies
    // were inserted.
    std::vector<Track*> takes;
    for (const char* name : names)
        for (Track* t : Current()->tracks)
            if (std::string(t->GetName().String()) == name) takes.push_back(t);
    ASSERT_EQ(takes.size(), 3u);
    for (uint32_t pass = 0; pass < 3; ++pass)
    {
        Track* on = takes[pass];
        EXPECT_EQ(on->IsMuted(), pass < 2) << names[pass];
        const std::vector<PhraseInstance*> phrases = Phrases(on);
        ASSERT_EQ(phrases.size(), 1u) << names[pass];
        std::vector<std::pair<int, double>> notes;
        for (const PhraseNoteEvent& note : phrases[0]->definition.notes.events)
            if (!note.IsDeleted()) notes.emplace_back(note.note_index, phrases[0]->start + note.start);
        // Each pass folds back to the loop start, so only the moment within the pass counts: the
        // note at 4040 ms is expected 40 ms in, at 1024 + 20.48 ticks. The script is ascending
        // within a pass, so it can be compared with the notes index by index.
        std::vector<std::pair<int, double>> wanted;
        for (const note_at& n : played)
            if (n.pass == pass) wanted.emplace_back(n.pitch, kRecordFrom + n.at * kTicksPerMilli);
        ASSERT_EQ(notes.size(), wanted.size()) << names[pass];
        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_EQ(notes[i].first, wanted[i].first) << names[pass];
            EXPECT_NEAR(notes[i].second, wanted[i].second, kTicksPerMilli)
                << names[pass] << " " << wanted[i].first;
        }
    }
    // Two takes ended by the loop and one by the stop.
    EXPECT_EQ(CompositionHistory::Get().GetCurrentId(), historyBefore + 3);
}

// The recording ends by itself once no key is held and a pause has gone by since the last input; the song
// plays on. A key held for longer than the pause keeps it going, and a report of the pause that new input
// overtook before the window heard of it ends nothing.
TEST_F(LiveRecording, ARecordingEndsByItselfAPauseAfterTheLastKeyIsReleased)
{
    constexpr uint32_t kPause = SongRecording::kRecordPauseSeconds * 1000;
    gInputMillis.store(0);
    OnWindow([&] { editor->Recording().StartRecording(); });
    ASSERT_TRUE(editor->Recording().IsRecording());
    ASSERT_TRUE(editor->IsSongPlaying());
    gInputMillis.store(100);
    input.ProcessMIDIInput(Short(0x90, 60, 90));
    // Two full pauses go by without input while key 60 is down, so silence alone would have ended
    // the recording here.
    gInputMillis.store(100 + 2 * kPause);
    EXPECT_FALSE(input.CheckTimeouts()) << "a held key is no pause";
    gInputMillis.store(200 + 2 * kPause);
    input.ProcessMIDIInput(Short(0x80, 60, 0));
    const uint32_t released = 200 + 2 * kPause;

    // The pause counts from the release, not from the press: 100 ms are still missing.
    gInputMillis.store(released + kPause - 100);
    EXPECT_FALSE(input.CheckTimeouts());
    // Built by hand because CheckTimeouts has just declined to report. It stands for a report sent
    // earlier and delivered late, so the window has to check the time again instead of trusting
    // the message.
    PMessage overtaken(RTMidiEventHandler::kTimeoutMessage);
    overtaken.AddPointer("handler", &input);
    window->PostMessage(&overtaken);
    Drain();
    EXPECT_TRUE(editor->Recording().IsRecording()) << "the pause had not run out when the window heard of it";
    EXPECT_TRUE(Phrases().empty());

    gInputMillis.store(released + kPause + 100);
    EXPECT_TRUE(input.CheckTimeouts());
    Drain();
    EXPECT_FALSE(editor->Recording().IsRecording());
    EXPECT_FALSE(input.IsRecording());
    EXPECT_EQ(editor->GetTransportModel().RecordState(), 0) << "the Record button is released";
    EXPECT_TRUE(editor->IsSongPlaying()) << "the recording ends, not the playback";
    std::vector<PhraseInstance*> phrases = Phrases();
    ASSERT_EQ(phrases.size(), 1u);
    const PhraseNoteEvent& note = *phrases[0]->definition.notes.events.begin();
    EXPECT_EQ(note.note_index, 60);
    EXPECT_NEAR(phrases[0]->start + note.start, kRecordFrom + 100 * kTicksPerMilli, kTicksPerMilli);
    // The key was held for 100 ms plus two pauses, and the note keeps that full length; the pause
    // after the release adds nothing to it.
    EXPECT_NEAR(note.length, (released - 100) * kTicksPerMilli, kTicksPerMilli);

    OnWindow([&] { editor->StopPlayback(false, false); });
    EXPECT_EQ(Phrases().size(), 1u) << "the stop after the end records nothing more";
}

// A key pressed before the loop's end and released in the next pass: the note lies in the take it was pressed
// in, as long as it was held (on past the loop's end), and the next take does not see the release. The
// recording is not ended by the pause while that key is held. A key never released keeps the open length.
// Whether the window hears of the pass before the release or after, the takes come out the same.
class LiveRecordingOverTheLoopEnd : public LiveRecording
{
protected:
    // The window hears of the pass before the first input after passHeardAt.
    void RecordAKeyHeldOverTheLoopEnd(uint32_t passHeardAt)
    {
        constexpr int32_t kLoopEnd = kRecordFrom + 1024;
        OnWindow(
            [&]
            {
                track->SetName("Keys");
                EditorTransportModel& model = editor->GetTransportModel();
                model.SetSelection(kRecordFrom, kLoopEnd);
                model.SetLoop(true);
            });
        editor->Recording().SetRecordToNewTrack(true);
        gInputMillis.store(0);
        OnWindow([&] { editor->Recording().StartRecording(); });
        ASSERT_TRUE(editor->Recording().IsRecording());
        const std::vector<played> script = {{1500, Short(0x90, 60, 90)},
                                            {1800, Short(0x90, 64, 70)},
                                            {2500, Short(0x80, 60, 0)},
                                            {3000, Short(0x90, 62, 80)},
                                            {3200, Short(0x80, 62, 0)}};
        bool passHeard = false;
        for (const played& p : script)
        {
            if (!passHeard && p.millis > passHeardAt)
            {
                // The loop wrapped at 2000 ms.
                OnWindow(
                    [&]
                    {
                        editor->Recording().CountRecordLoopPass();
                        editor->Recording().RecordingLoopPassed();
                    });
                passHeard = true;
            }
            gInputMillis.store(p.millis);
            input.ProcessMIDIInput(p.message);
        }
        // Half a second more than the pause after the last input, so only the held key 64 can be
        // what keeps the recording going.
        gInputMillis.store(3200 + SongRecording::kRecordPauseSeconds * 1000 + 500);
        EXPECT_FALSE(input.CheckTimeouts()) << "key 64 is held still";
        OnWindow([&] { editor->StopPlayback(false, false); });

        Track* second = nullptr;
        for (Track* t : Current()->tracks)
            if (std::string(t->GetName().String()) == "Keys 2") second = t;
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(track->IsMuted());
        struct expected_note
        {
            int pitch;
            double start;
            double length;
        };
        // Collects the notes of all phrases on a track in song positions, without the deleted
        // ones.
        const auto notesOf = [&](Track* on)
        {
            std::vector<expected_note> notes;
            for (PhraseInstance* phrase : Phrases(on))
                for (const PhraseNoteEvent& note : phrase->definition.notes.events)
                    if (!note.IsDeleted())
                        notes.push_back(
                            {note.note_index, double(phrase->start + note.start), double(note.length)});
            return notes;
        };
        const std::vector<expected_note> first = notesOf(track);
        // Key 60 is held from 1500 to 2500 ms, so it starts at tick 1792 and runs 512 ticks to
        // 2304, past the loop end at 2048. Key 64 has no release and gets the open 2048.
        const expected_note wantedFirst[] = {{60, kRecordFrom + 1500 * kTicksPerMilli, 1000 * kTicksPerMilli},
                                             {64, kRecordFrom + 1800 * kTicksPerMilli, 2048}};
        ASSERT_EQ(first.size(), std::size(wantedFirst));
        for (size_t i = 0; i < first.size(); ++i)
        {
            EXPECT_EQ(first[i].pitch, wantedFirst[i].pitch);
            EXPECT_NEAR(first[i].start, wantedFirst[i].start, kTicksPerMilli) << first[i].pitch;
            EXPECT_NEAR(first[i].length, wantedFirst[i].length, kTicksPerMilli) << first[i].pitch;
        }
        const std::vector<expected_note> next = notesOf(second);
        ASSERT_EQ(next.size(), 1u) << "the release of 60 stays out of the next take";
        EXPECT_EQ(next[0].pitch, 62);
        // Pressed at 3000 ms, which is 1000 ms into the second pass, so it lies 512 ticks after
        // the loop start.
        EXPECT_NEAR(next[0].start, kRecordFrom + 1000 * kTicksPerMilli, kTicksPerMilli);
        EXPECT_NEAR(next[0].length, 200 * kTicksPerMilli, kTicksPerMilli);
    }
};

TEST_F(LiveRecordingOverTheLoopEnd, TheWindowHearsOfThePassBeforeTheRelease)
{
    // The report comes before the input at 2500 ms, so the take is cut while key 60 is still down
    // and its release arrives afterwards.
    RecordAKeyHeldOverTheLoopEnd(2100);
}

TEST_F(LiveRecordingOverTheLoopEnd, TheWindowHearsOfThePassAfterTheRelease)
{
    // The report comes before the input at 3000 ms, so the release of key 60 is already in the
    // stream when the take is cut.
    RecordAKeyHeldOverTheLoopEnd(2900);
}

TEST_F(LiveRecording, EachTakeOfALoopGoesToANewTrackNamedOnFromTheLast)
{
    struct row
    {
        const char* name;
        const char* next;
    };
    // A number at the end of the name is counted up as a number, with its carry (9 to 10, 19 to
    // 20); a name without one gets a 2.
    const row rows[] = {{"Track 9", "Track 10"}, {"Track 19", "Track 20"}, {"Piano", "Piano 2"}};
    editor->Recording().SetRecordToNewTrack(true);
    for (const row& r : rows)
    {
        OnWindow([&] { track->SetName(r.name); });
        const int tracksBefore = Current()->tracks.CountItems();
        gInputMillis.store(0);
        OnWindow([&] { editor->Recording().StartRecording(); });
        input.ProcessMIDIInput(Short(0x90, 60, 90));
        gInputMillis.store(50);
        input.ProcessMIDIInput(Short(0x80, 60, 0));
        // The loop wraps: what was played is a take of its own.
        OnWindow([&] { editor->Recording().RecordingRestarted(kRecordFrom); });
        Drain();
        ASSERT_EQ(Current()->tracks.CountItems(), tracksBefore + 1) << r.name;
        // Read while the recording still runs: the target has already moved on to the new track,
        // although nothing has been played for it yet.
        Track* next = editor->Recording().RecordTrack();
        ASSERT_NE(next, track);
        EXPECT_STREQ(next->GetName().String(), r.next);
        EXPECT_TRUE(next->phrases.CountItems() == 0) << "the new track waits for the next take";
        EXPECT_TRUE(track->IsMuted()) << "the finished take's track is muted";
        EXPECT_EQ(Phrases().size(), 1u);
        // Nothing was played since the wrap, so this stop leaves the new track empty. The next row
        // depends on that when it expects exactly one phrase there.
        OnWindow([&] { editor->StopPlayback(false, false); });
        OnWindow(
            [&]
            {
                // Clears every selection first, so that the new track is the only candidate when
                // the next row starts to record.
                for (Track* t : Current()->tracks)
                    t->SetSelected(false);
                track = next;
                track->SetSelected(true);
                editor->GetSongViewPort().SetTimelinePosition(kRecordFrom);
            });
    }
}

} // namespace

namespace
{

// Both notes are late by the same amount: 40 ms is 20.48 ticks, and 540 ms is 276.48, which is 256
// + 20.48. One shift of the whole take therefore puts both on a beat.
TEST_F(LiveRecording, TheOffsetOptionMovesALateTakeOntoTheBeats)
{
    // About 20 ticks late on two beats.
    const std::vector<played> script = {{40, Short(0x90, 60, 90)},
                                        {400, Short(0x80, 60, 0)},
                                        {540, Short(0x90, 62, 90)},
                                        {900, Short(0x80, 62, 0)}};
    editor->Options().recordAdjustOffset = 1;
    RecordTake(script);
    const std::vector<PhraseInstance*> phrases = Phrases();
    ASSERT_EQ(phrases.size(), 1u);
    std::vector<int32_t> starts;
    for (const PhraseNoteEvent& note : phrases[0]->definition.notes.events)
        if (!note.IsDeleted()) starts.push_back(phrases[0]->start + note.start);
    // Compared exactly, without the usual tolerance, since the option has to land the notes on the
    // beats themselves.
    EXPECT_EQ(starts, (std::vector<int32_t>{kRecordFrom, kRecordFrom + 256}));
}

} // namespace
