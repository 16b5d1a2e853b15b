// Recording the phrase editor page's phrase from the MIDI input: a hub of the test's own on a clock the test
// moves, whose posts to the window the test hands to the editor's commands on its own thread.
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "editor/phraseeditor/page/PhraseRecordingTake.h"

#include "editor/inspectors/UIMetronomeInspector.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/Context.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/song/Track.h"
#include "playback/MetronomeTrack.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/editor/phraseeditor/page/PhraseEditorPageFixture.h"
#include "ui/toolkit/UIButton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace phrase_editor_page_test;

namespace
{
std::atomic<uint32_t> gRecordingTestClock{1000};

uint32_t RecordingTestClock()
{
    return gRecordingTestClock.load();
}

constexpr uint32_t NoteOn(int pitch, int velocity)
{
    return 0x90u | (static_cast<uint32_t>(pitch) << 8) | (static_cast<uint32_t>(velocity) << 16);
}
constexpr uint32_t NoteOff(int pitch)
{
    return 0x80u | (static_cast<uint32_t>(pitch) << 8) | (64u << 16);
}
constexpr uint32_t Control(int controller, int value)
{
    return 0xB0u | (static_cast<uint32_t>(controller) << 8) | (static_cast<uint32_t>(value) << 16);
}

class PhrasePageRecording : public PhraseEditorPageFixture
{
protected:
    void SetUp() override
    {
        PhraseEditorPageFixture::SetUp();
        gRecordingTestClock.store(1000);
        editor.SetInputHub(&hub);
        // The test plays and asks as the editor's code: a take records into the editor's own input.
        asTheEditor = std::make_unique<Context::BusScope>(editor.GetBusContext()->Bus());
        RegisterPhraseEditorPage(editor);
        page->postFromHub = [this](const PMessage& message)
        {
            std::lock_guard guard(postedLock);
            posted.push_back(message);
        };
        page->tempo = 120.0f;
    }
    void TearDown() override
    {
        page->SetRecording(false);
        editor.SetInputHub(nullptr);
        PhraseEditorPageFixture::TearDown();
        asTheEditor.reset();
    }

    // Milliseconds after the take's first event: the hub's clock moves there and the message arrives.
    void Play(uint32_t message, uint32_t at)
    {
        gRecordingTestClock.store(1000 + at);
        hub.ProcessMIDIInput(message, 1000 + at);
        Deliver();
    }
    // The clock moves on and the hub looks for the pause as its watch thread does.
    void Wait(uint32_t at)
    {
        gRecordingTestClock.store(1000 + at);
        hub.CheckTimeouts();
        // The hub's own watch thread may have seen the pause first: its post is on its way.
        for (int i = 0; i < 200 && !hub.IsRecording() && page->IsRecordingArmed(); ++i)
        {
            Deliver();
            if (page->IsRecordingArmed()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Deliver();
    }
    // What the hub posted, handled by the window's commands in the order it came.
    void Deliver()
    {
        std::vector<PMessage> messages;
        {
            std::lock_guard guard(postedLock);
            messages.swap(posted);
        }
        for (PMessage& message : messages)
            editor.DispatchWindowMessage(&message);
    }

    RTMidiEventHandler hub{&RecordingTestClock};
    std::mutex postedLock;
    std::vector<PMessage> posted;
    std::unique_ptr<Context::BusScope> asTheEditor;
};

std::vector<RecordedMIDIEvent> Take(const std::vector<std::pair<int32_t, uint32_t>>& events)
{
    std::vector<RecordedMIDIEvent> take;
    for (const auto& [time, message] : events)
        take.push_back({time, message});
    return take;
}
} // namespace

// Three notes, then three seconds with every key up: the take ends by itself and becomes the phrase, its
// length the last release in whole beats; the notes show while they are played; Undo brings back the phrase
// the take replaced.
TEST_F(PhrasePageRecording, ThreeNotesAndAPauseEndTheTake)
{
    PutNotes({PhrasePageNote(0, 512, 48)});
    page->SetRecording(true);
    ASSERT_TRUE(page->IsRecordingArmed());
    ASSERT_TRUE(hub.IsRecording());
    ASSERT_FALSE(feedback.empty());
    EXPECT_EQ(feedback.back(),
              "info: Recording from MIDI input starts at the first key press\nand stops automatically "
              "after 3 seconds of inactivity");

    Play(NoteOn(60, 100), 0);
    // Shown at once, over the old phrase, with the length of a note still held.
    ASSERT_EQ(Notes().CountEvents(), 2);
    EXPECT_EQ(Notes().events.ItemAt(1)->note_rendered, 60);
    EXPECT_EQ(Notes().events.ItemAt(1)->length, 128);
    Play(NoteOff(60), 500);
    EXPECT_EQ(Notes().events.ItemAt(1)->length, 256);
    Play(NoteOn(62, 90), 500);
    Play(NoteOff(62), 1000);
    Play(NoteOn(64, 80), 1000);
    Play(NoteOff(64), 1600);

    Wait(4500);
    EXPECT_TRUE(page->IsRecordingArmed()) << "three seconds have not passed yet";
    Wait(4700);
    EXPECT_FALSE(page->IsRecordingArmed());
    EXPECT_FALSE(hub.IsRecording());
    EXPECT_EQ(page->RecordButton()->GetState(), 0);

    std::vector<int32_t> pitches;
    for (const PhraseNoteEvent& note : Edited().notes.events)
        pitches.push_back(note.note_rendered);
    EXPECT_EQ(pitches, (std::vector<int32_t>{60, 62, 64}));
    EXPECT_EQ(Starts(), (std::vector<int32_t>{0, 256, 512}));
    // The last release at 1.6 s is tick 819: the phrase ends on the next beat.
    EXPECT_EQ(Edited().length, 1024);
    EXPECT_EQ(Work().length, 1024);

    page->PhraseEditorUndo();
    ASSERT_EQ(Notes().CountEvents(), 1);
    EXPECT_EQ(Notes().events.ItemAt(0)->note_rendered, 48);

    // The hint comes with the first take only.
    const size_t shown = feedback.size();
    page->SetRecording(true);
    EXPECT_EQ(feedback.size(), shown);
}

// A held key keeps the take open past the pause; its release starts the count. The take starts at the
// ruler's cursor.
TEST_F(PhrasePageRecording, AHeldKeyKeepsTheTakeOpenAndTheTakeStartsAtTheCursor)
{
    page->TimelineView()->ruler->SetPosition(1024, false, true);
    page->SetRecording(true);
    EXPECT_EQ(page->recordStartTick, 1024);
    Play(NoteOn(67, 100), 0);
    Wait(5000);
    EXPECT_TRUE(page->IsRecordingArmed());
    Play(NoteOff(67), 6000);
    Wait(8500);
    EXPECT_TRUE(page->IsRecordingArmed());
    Wait(9100);
    ASSERT_FALSE(page->IsRecordingArmed());
    EXPECT_EQ(Starts(), std::vector<int32_t>{1024});
    ASSERT_EQ(Edited().notes.CountEvents(), 1);
    // Six seconds at 120 are 3072 ticks: 1024 + 3072 is a whole beat already.
    EXPECT_EQ(Edited().notes.events.ItemAt(0)->length, 3072);
    EXPECT_EQ(Edited().length, 4096);
}

// Ten seconds without anything played: nothing is recorded and the phrase stays; Record switched off in the
// middle of a take commits what was played.
TEST_F(PhrasePageRecording, NothingPlayedLeavesThePhraseAndRecordOffCommits)
{
    PutNotes({PhrasePageNote(256, 256, 55)});
    page->SetRecording(true);
    Wait(9000);
    EXPECT_TRUE(page->IsRecordingArmed());
    Wait(11000);
    EXPECT_FALSE(page->IsRecordingArmed());
    EXPECT_EQ(feedback.back(), "info: No notes were recorded.");
    EXPECT_EQ(Starts(), std::vector<int32_t>{256});

    page->SetRecording(true);
    Play(NoteOn(72, 100), 0);
    Play(NoteOff(72), 250);
    Play(Control(7, 127), 300);
    page->SetRecording(false);
    EXPECT_FALSE(hub.IsRecording());
    ASSERT_EQ(Edited().notes.CountEvents(), 1);
    EXPECT_EQ(Edited().notes.events.ItemAt(0)->note_rendered, 72);
    EXPECT_EQ(Edited().length, 256);
    ASSERT_NE(Edited().curves, nullptr);
    EXPECT_NE(Edited().curves->FindCurve(7, -1), nullptr);
    // The recorded curve shows the CC lane.
    EXPECT_EQ(page->CCToggle()->GetState(), 1);
}

// The take as a phrase: controllers and pressures become curves in 0..1 (the LSBs and the mode messages are
// not recorded), pitch bend's centre is 8192/16383, and what makes no sense is passed over.
TEST(PhraseRecordingTake, MessagesBecomeNotesAndCurves)
{
    const PhraseDef phrase = PhraseFromRecordedEvents(Take({{100, NoteOn(60, 100)},
                                                            {200, Control(7, 127)},
                                                            {300, Control(7, 0)},
                                                            {300, Control(38, 5)},
                                                            {300, Control(120, 0)},
                                                            {400, 0xE0u | (0u << 8) | (64u << 16)},
                                                            {450, 0xD0u | (100u << 8)},
                                                            {500, 0xA0u | (60u << 8) | (127u << 16)},
                                                            {600, NoteOff(60)},
                                                            {650, NoteOff(61)},
                                                            {700, 0x3C40u},
                                                            {800, NoteOn(62, 0)}}),
                                                      120.0f, 0);
    ASSERT_EQ(phrase.notes.CountEvents(), 1);
    EXPECT_EQ(phrase.notes.events.ItemAt(0)->start, 0);
    EXPECT_EQ(phrase.notes.events.ItemAt(0)->length, 256);
    EXPECT_EQ(phrase.length, 256);
    ASSERT_NE(phrase.curves, nullptr);
    struct Case
    {
        int controller;
        std::vector<float> values;
    };
    const std::vector<Case> cases = {
        {7, {1.0f, 0.0f}},
        {128, {8192.0f / 16383.0f}},
        {131, {100.0f / 127.0f}},
        {132, {1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.controller);
        MIDICCCurve* curve = phrase.curves->FindCurve(c.controller, -1);
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->CountPoints(), static_cast<int>(c.values.size()));
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_FLOAT_EQ(curve->PointAt(static_cast<int>(i)).value, c.values[i]);
    }
    EXPECT_EQ(phrase.curves->FindCurve(38, -1), nullptr);
    EXPECT_EQ(phrase.curves->FindCurve(120, -1), nullptr);

    // A key still down at the end keeps its provisional length and does not make the phrase longer; a tempo
    // below 2 counts as 120.
    const PhraseDef held = PhraseFromRecordedEvents(
        Take({{0, NoteOn(60, 100)}, {500, NoteOff(60)}, {600, NoteOn(64, 100)}}), 0.0f, 0);
    ASSERT_EQ(held.notes.CountEvents(), 2);
    EXPECT_EQ(held.notes.events.ItemAt(1)->start, 307);
    EXPECT_EQ(held.notes.events.ItemAt(1)->length, 128);
    EXPECT_EQ(held.length, 256);

    // Ten thousand notes, each pressed twice before its release.
    std::vector<RecordedMIDIEvent> many;
    for (int32_t i = 0; i < 10000; ++i)
    {
        many.push_back({i * 10, NoteOn(i % 128, 100)});
        many.push_back({i * 10 + 5, NoteOn(i % 128, 90)});
        many.push_back({i * 10 + 8, NoteOff(i % 128)});
    }
    const PhraseDef dense = PhraseFromRecordedEvents(many, 120.0f, 0);
    EXPECT_EQ(dense.notes.CountEvents(), 20000);
    EXPECT_GT(dense.length, 0);
    EXPECT_EQ(PhraseFromRecordedEvents({}, 120.0f, 0).notes.CountEvents(), 0);
}

// With the phrase editor's metronome on, the metronome song's clicks play from the moment Record goes on, at
// the page tempo and signature, and stop with the take.
TEST_F(PhrasePageRecording, TheMetronomeClicksWhileTheTakeIsArmedAndRecorded)
{
    RTSongRendererHandler& playback = *editor.PlaybackHub();
    auto metronome = std::make_unique<UIMetronomeInspectorPE>(editor.GetBusContext(), &editor);
    metronome->enabled = false;
    page->SetRecording(true);
    EXPECT_EQ(playback.FindRenderer(metronome->RecordingKey()), nullptr);
    page->SetRecording(false);

    metronome->enabled = true;
    page->tempo = 90.0f;
    page->signature = TimeSignature(3, 4);
    page->SetRecording(true);
    RTSongRenderer* clicks = playback.FindRenderer(metronome->RecordingKey());
    ASSERT_NE(clicks, nullptr);
    EXPECT_TRUE(clicks->IsPlaying());
    ASSERT_NE(clicks->GetSong(), nullptr);
    EXPECT_FLOAT_EQ(clicks->GetSong()->GetRootFragment()->tempo, 90.0f);
    EXPECT_EQ(clicks->GetSong()->GetRootFragment()->signature, TimeSignature(3, 4));
    // The metronome song: one line of a hundred 4/4 bars and a track of clicks.
    EXPECT_EQ(clicks->GetSong()->GetRootFragment()->length, 102400);
    ASSERT_EQ(clicks->GetSong()->GetRootFragment()->CountChildren(), 1);
    ASSERT_EQ(clicks->GetSong()->GetTrackCount(), 1);
    EXPECT_STREQ(clicks->GetSong()->GetTrack(0)->GetDisplayName().String(), metronome::kTrackName);
    EXPECT_GT(clicks->GetSong()->GetTrack(0)->GetPhraseCount(), 0);
    Play(NoteOn(60, 100), 0);
    Play(NoteOff(60), 100);
    page->SetRecording(false);
    RTSongRenderer* after = playback.FindRenderer(metronome->RecordingKey());
    EXPECT_TRUE(after == nullptr || !after->IsPlaying() || after->HasAllNotesOffPending() ||
                after->IsFinished());
    playback.RemoveAllRenderers();
    metronome.reset();
}
