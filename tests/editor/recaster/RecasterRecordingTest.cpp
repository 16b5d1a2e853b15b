// The recaster's "Record": notes played on the MIDI input (fed to the input hub as a device would) show in
// the piano roll as they come, and the take, ended by a pause or by the button, is laid over the notes that
// were there, from the ruler's cursor, as one step of the history.
#include "editor/recaster/MIDIRecasterContext.h"

#include "editor/TESKEditor.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTMidiEventHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
std::atomic<uint32_t> gRecasterRecordingClock{1000};

uint32_t RecasterRecordingClock()
{
    return gRecasterRecordingClock.load();
}

constexpr uint32_t RecasterNoteOn(int pitch, int velocity)
{
    return 0x90u | (static_cast<uint32_t>(pitch) << 8) | (static_cast<uint32_t>(velocity) << 16);
}
constexpr uint32_t RecasterNoteOff(int pitch)
{
    return 0x80u | (static_cast<uint32_t>(pitch) << 8) | (64u << 16);
}

using RecordedNote = std::tuple<int32_t, int32_t, int16_t>; // start, length, pitch

std::vector<RecordedNote> RecordedNotesOf(const PhraseNoteList& list)
{
    std::vector<RecordedNote> notes;
    for (const PhraseNoteEvent& e : list.events)
        if (!e.IsDeleted()) notes.emplace_back(e.start, e.length, e.note_rendered);
    return notes;
}

class RecasterRecording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gRecasterRecordingClock.store(1000);
        editor.SetInputHub(&hub);
        // The test plays and asks as the editor's code: a take records into the editor's own input.
        asTheEditor = std::make_unique<Context::BusScope>(editor.GetBusContext()->Bus());
        root = new Context(nullptr, "recasterrecordingroot");
        recaster = new MIDIRecasterContext(root, &editor, nullptr);
        recaster->showFeedback = [this](const char* text, bool error)
        { feedback.push_back((error ? "error: " : "info: ") + std::string(text)); };
        recaster->postFromHub = [this](const PMessage& message)
        {
            std::lock_guard guard(postedLock);
            posted.push_back(message);
        };
        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "recasterrecording", "Recaster");
        window->SetRootElement(recaster->CreatePanel(), nullptr, true, false);
        recaster->StartSession();
        recaster->Engine().options.fTempo = 120.0f;
        // A bar of two half notes.
        PhraseNoteList notes(PhraseNoteList::kEmpty);
        notes.length = 1024;
        notes.AddEvent(PhraseNoteEvent(0, 512, 48, 100));
        notes.AddEvent(PhraseNoteEvent(512, 512, 50, 100));
        recaster->Engine().LoadFromNoteList(notes);
        recaster->Engine().PushHistory();
        recaster->Refresh(true);
        window->RecalculateLayout2(true);
    }
    void TearDown() override
    {
        recaster->SetRecording(false);
        window->Quit();
        recaster->Release();
        root->Release();
        editor.SetInputHub(nullptr);
        asTheEditor.reset();
    }

    // Milliseconds after the take's first event: the hub's clock moves there and the message arrives.
    void Play(uint32_t message, uint32_t at)
    {
        gRecasterRecordingClock.store(1000 + at);
        hub.ProcessMIDIInput(message, 1000 + at);
        Deliver();
    }
    // The clock moves on and the hub looks for the pause as its watch thread does.
    void Wait(uint32_t at)
    {
        gRecasterRecordingClock.store(1000 + at);
        hub.CheckTimeouts();
        // The hub's own watch thread may have seen the pause first: its post is on its way.
        for (int i = 0; i < 200 && !hub.IsRecording() && recaster->IsRecordingArmed(); ++i)
        {
            Deliver();
            if (recaster->IsRecordingArmed()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Deliver();
    }
    // What the hub posted, handled on the window's side in the order it came.
    void Deliver()
    {
        std::vector<PMessage> messages;
        {
            std::lock_guard guard(postedLock);
            messages.swap(posted);
        }
        for (PMessage& message : messages)
        {
            if (message.what == MIDIRecasterContext::kRecordedEventCode)
                recaster->RecordedEvent(message.GetInt32("time", 0),
                                        static_cast<uint32_t>(message.GetInt32("message", 0)));
            else if (message.what == MIDIRecasterContext::kRecordingEndedCode)
                recaster->RecordingEnded();
        }
    }
    std::vector<RecordedNote> Shown() const { return RecordedNotesOf(recaster->EditedPhrase()->edit_notes); }

    HeadlessPlatform platform;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    RTMidiEventHandler hub{&RecasterRecordingClock};
    UIKitWindow* window = nullptr;
    Context* root = nullptr;
    MIDIRecasterContext* recaster = nullptr;
    std::vector<std::string> feedback;
    std::mutex postedLock;
    std::vector<PMessage> posted;
    std::unique_ptr<Context::BusScope> asTheEditor;
};
} // namespace

// At 120 BPM an event 500 ms after the first lies 256 ticks after it; the take starts at the ruler's cursor,
// keeps the notes that were there and ends by itself three seconds after the last key is let go; Undo takes
// the whole take back.
TEST_F(RecasterRecording, ATakeIsLaidOverTheNotesFromTheCursorAndEndsAfterAPause)
{
    recaster->TimelineView()->ruler->SetPosition(256, false, false);
    recaster->SetRecording(true);
    ASSERT_TRUE(recaster->IsRecordingArmed());
    ASSERT_TRUE(hub.IsRecording());
    EXPECT_EQ(recaster->RecordButton()->GetState(), 1);
    ASSERT_EQ(feedback.size(), 1u);
    EXPECT_EQ(feedback.back(), std::string("info: ") + MIDIRecasterContext::kRecordingHintText);
    const int historyBefore = recaster->Engine().GetHistoryIndex();

    Play(RecasterNoteOn(60, 100), 0);
    // Shown at once, over the old notes, with the length of a held key.
    EXPECT_EQ(Shown(), (std::vector<RecordedNote>{{0, 512, 48}, {512, 512, 50}, {256, 128, 60}}));
    Play(RecasterNoteOff(60), 500);
    Play(RecasterNoteOn(64, 90), 500);
    Play(RecasterNoteOff(64), 1000);
    EXPECT_EQ(Shown(),
              (std::vector<RecordedNote>{{0, 512, 48}, {512, 512, 50}, {256, 256, 60}, {512, 256, 64}}));

    Wait(3900);
    EXPECT_TRUE(recaster->IsRecordingArmed()) << "three seconds have not passed yet";
    Wait(4100);
    EXPECT_FALSE(recaster->IsRecordingArmed());
    EXPECT_FALSE(hub.IsRecording());
    EXPECT_EQ(recaster->RecordButton()->GetState(), 0);
    const std::vector<RecordedNote> merged{{0, 512, 48}, {256, 256, 60}, {512, 512, 50}, {512, 256, 64}};
    EXPECT_EQ(RecordedNotesOf(recaster->Engine().GetNotes()), merged);
    EXPECT_EQ(Shown(), merged);
    EXPECT_EQ(recaster->Engine().GetNotes().length, 1024) << "the phrase never gets shorter";
    EXPECT_EQ(recaster->Engine().GetHistoryIndex(), historyBefore + 1);

    ASSERT_TRUE(recaster->Undo());
    EXPECT_EQ(Shown(), (std::vector<RecordedNote>{{0, 512, 48}, {512, 512, 50}}));

    // The hint comes with the first take only.
    recaster->SetRecording(true);
    EXPECT_EQ(feedback.size(), 1u);
}

// A take past the phrase's end makes it longer, to the beat its last note ends in: a note from 0 to 300 ms
// at 120 BPM ends at tick 153 after the cursor and the phrase takes the whole beat. "Record" pressed again
// ends the take at once, and a key still held keeps its held length.
TEST_F(RecasterRecording, ATakePastTheEndLengthensThePhraseAndRecordOffEndsIt)
{
    recaster->TimelineView()->ruler->SetPosition(1024, false, false);
    recaster->SetRecording(true);
    Play(RecasterNoteOn(67, 100), 0);
    Play(RecasterNoteOff(67), 300);
    Play(RecasterNoteOn(69, 100), 400);
    recaster->SetRecording(false);
    EXPECT_FALSE(recaster->IsRecordingArmed());
    EXPECT_FALSE(hub.IsRecording());
    EXPECT_EQ(RecordedNotesOf(recaster->Engine().GetNotes()),
              (std::vector<RecordedNote>{{0, 512, 48}, {512, 512, 50}, {1024, 153, 67}, {1228, 128, 69}}));
    EXPECT_EQ(recaster->Engine().GetNotes().length, 1280);
    EXPECT_EQ(recaster->EditedPhrase()->length, 1280);
}

// Nothing played: the take gives up after ten seconds, says so and leaves the notes as they were; so does a
// preview started while a take waits.
TEST_F(RecasterRecording, NothingPlayedLeavesTheNotesAndSaysSo)
{
    const std::vector<RecordedNote> before{{0, 512, 48}, {512, 512, 50}};
    const int historyBefore = recaster->Engine().GetHistoryIndex();
    recaster->SetRecording(true);
    Wait(9000);
    EXPECT_TRUE(recaster->IsRecordingArmed());
    Wait(11000);
    EXPECT_FALSE(recaster->IsRecordingArmed());
    EXPECT_EQ(feedback.back(), std::string("info: ") + MIDIRecasterContext::kNothingRecordedText);
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(recaster->Engine().GetHistoryIndex(), historyBefore);

    recaster->SetRecording(true);
    recaster->StartPlayback();
    EXPECT_FALSE(recaster->IsRecordingArmed()) << "a preview ends the take";
    EXPECT_FALSE(hub.IsRecording());
    recaster->StopPreview();
}

// The tick conversion: milliseconds × tempo × 256 / 60000, truncated; 120 below a usable tempo.
TEST(RecasterRecordedTicks, MillisecondsBecomeTicksAtTheTempo)
{
    EXPECT_EQ(MIDIRecasterContext::RecordedTicks(500, 120.0f), 256);
    EXPECT_EQ(MIDIRecasterContext::RecordedTicks(300, 120.0f), 153);
    EXPECT_EQ(MIDIRecasterContext::RecordedTicks(500, 60.0f), 128);
    EXPECT_EQ(MIDIRecasterContext::RecordedTicks(500, 0.0f), 256);
    EXPECT_EQ(MIDIRecasterContext::RecordedTicks(-5, 120.0f), 0);
}
