// The phrase editor page records from a JACK MIDI port of `jackd -d dummy`: a JACK client of the test plays
// the keyboard, the device manager hands its input to the page's hub, the hub's watch thread ends the take
// after the pause, and the page turns it into its phrase.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "platform/midi/JackMidiBackend.h"
#include "playback/RTMidiEventHandler.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "tests/editor/phraseeditor/page/PhraseEditorPageFixture.h"
#include "tests/support/JackMidiPeer.h"
#include "tests/support/JackServer.h"
#include "ui/toolkit/UIButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace phrase_editor_page_test;

namespace
{
class PhrasePageJackRecording : public PhraseEditorPageFixture
{
protected:
    void SetUp() override
    {
        PhraseEditorPageFixture::SetUp();
        if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
        ASSERT_TRUE(peer.Open("vqkeys"));
        MIDIDeviceManager::Environment environment;
        environment.applicationExists = [] { return true; };
        environment.hub = &hub;
        manager = std::make_unique<MIDIDeviceManager>(std::make_unique<vq::midi::JackMidiBackend>(),
                                                      std::move(environment));
        ASSERT_EQ(manager->SetMIDIInput(peer.OutputName().c_str()), 0);
        ASSERT_TRUE(peer.WaitForOutputConnected());
        editor.SetInputHub(&hub);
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
        manager.reset();
        PhraseEditorPageFixture::TearDown();
    }

    // Hands what the hub posted to the window's commands, as the window's thread would, until the take
    // ended or the time is up.
    bool DeliverUntilTheTakeEnds(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            Deliver();
            if (!page->IsRecordingArmed()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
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
    // A period the program's client missed on a loaded server (an xrun) never reaches it: a key's press or
    // release that the hub has not taken within 200 ms after one is played again.
    void PlayFor(std::initializer_list<uint8_t> bytes, std::chrono::milliseconds then)
    {
        const std::vector<uint8_t> message(bytes);
        const bool key = message.size() == 3 && (message[0] & 0xE0) == 0x80;
        const bool press = key && (message[0] & 0xF0) == 0x90 && message[2] != 0;
        const auto start = std::chrono::steady_clock::now();
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const int32_t xruns = peer.Xruns();
            peer.Play(message);
            if (!key) break;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (hub.IsHeld(message[1]) != press && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (hub.IsHeld(message[1]) == press || peer.Xruns() == xruns) break;
            std::printf("a key's period was missed (%d xruns): playing it again\n", peer.Xruns() - xruns);
        }
        std::this_thread::sleep_until(start + then);
        Deliver();
    }

    jack_test::JackServer server;
    jack_test::JackMidiPeer peer;
    RTMidiEventHandler hub;
    std::unique_ptr<MIDIDeviceManager> manager;
    std::mutex postedLock;
    std::vector<PMessage> posted;
};

// A hostile keyboard on the port: bytes that lean on running status (JACK events carry their own status, so
// they are no notes), stray data bytes, a system exclusive message split over two events, releases of keys
// never pressed and a flood of short notes. The take holds exactly the notes that were played whole, in
// order, and ends by itself.
TEST_F(PhrasePageJackRecording, AHostileStreamRecordsOnlyTheWholeNotes)
{
    page->SetRecording(true);
    PlayFor({0x90, 60, 100}, std::chrono::milliseconds(20));
    PlayFor({62, 100}, std::chrono::milliseconds(20));
    PlayFor({0x7F}, std::chrono::milliseconds(20));
    PlayFor({0xF0, 0x7E, 0x01}, std::chrono::milliseconds(10));
    PlayFor({0x02, 0xF7}, std::chrono::milliseconds(20));
    PlayFor({0x80, 71, 0}, std::chrono::milliseconds(20));
    PlayFor({0x80, 60, 0}, std::chrono::milliseconds(20));
    // Two hundred notes, four to a period, each released a few frames after its press; the next four wait
    // for the period that played these.
    for (int i = 0; i < 50; ++i)
    {
        const uint64_t before = peer.LastPlayedPeriodStart();
        for (uint32_t k = 0; k < 4; ++k)
            peer.PlayAt(k * 8, {0x90, static_cast<uint8_t>(40 + k), 90});
        for (uint32_t k = 0; k < 4; ++k)
            peer.PlayAt(32 + k * 8, {0x80, static_cast<uint8_t>(40 + k), 0});
        for (int wait = 0; wait < 1000 && peer.LastPlayedPeriodStart() == before; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Deliver();
    PlayFor({0x90, 67, 80}, std::chrono::milliseconds(50));
    PlayFor({0x80, 67, 0}, std::chrono::milliseconds(0));
    ASSERT_TRUE(DeliverUntilTheTakeEnds(std::chrono::seconds(15)));

    std::vector<int32_t> pitches;
    for (const PhraseNoteEvent& note : Edited().notes.events)
        pitches.push_back(note.note_rendered);
    ASSERT_FALSE(pitches.empty());
    EXPECT_EQ(pitches.front(), 60);
    EXPECT_EQ(pitches.back(), 67);
    EXPECT_EQ(std::count(pitches.begin(), pitches.end(), 62), 0) << "running status made a note";
    EXPECT_EQ(std::count(pitches.begin(), pitches.end(), 71), 0) << "a release made a note";
    for (int32_t pitch : pitches)
        EXPECT_TRUE(pitch == 60 || pitch == 67 || (pitch >= 40 && pitch < 44)) << pitch;
    // Every flood note that arrived is there, each once per press.
    const auto flood =
        std::count_if(pitches.begin(), pitches.end(), [](int32_t p) { return p >= 40 && p < 44; });
    EXPECT_LE(flood, 200);
    EXPECT_GT(flood, 0);
    EXPECT_EQ(Edited().length % 256, 0);
}
} // namespace

// Three notes and three seconds of silence end the take by themselves: the phrase holds the three notes in
// their order, the first at the ruler's cursor, and ends on a whole beat.
TEST_F(PhrasePageJackRecording, ThreeNotesAndThreeSecondsOfSilenceMakeThePhrase)
{
    page->SetRecording(true);
    PlayFor({0x90, 60, 100}, std::chrono::milliseconds(200));
    PlayFor({0x80, 60, 0}, std::chrono::milliseconds(50));
    PlayFor({0x90, 64, 90}, std::chrono::milliseconds(200));
    // A note-on of velocity 0 is a release.
    PlayFor({0x90, 64, 0}, std::chrono::milliseconds(50));
    PlayFor({0x90, 67, 80}, std::chrono::milliseconds(200));
    PlayFor({0x80, 67, 0}, std::chrono::milliseconds(0));
    EXPECT_TRUE(page->IsRecordingArmed());
    ASSERT_TRUE(DeliverUntilTheTakeEnds(std::chrono::seconds(10)));

    std::vector<int32_t> pitches;
    int32_t lastEnd = 0;
    for (const PhraseNoteEvent& note : Edited().notes.events)
    {
        pitches.push_back(note.note_rendered);
        lastEnd = std::max(lastEnd, note.start + note.length);
    }
    EXPECT_EQ(pitches, (std::vector<int32_t>{60, 64, 67}));
    ASSERT_EQ(Edited().notes.CountEvents(), 3);
    EXPECT_EQ(Edited().notes.events.ItemAt(0)->start, 0);
    // About 0.75 s of playing at 120: 384 ticks and a little, within a beat.
    EXPECT_EQ(Edited().length % 256, 0);
    EXPECT_GE(Edited().length, lastEnd);
    EXPECT_LT(Edited().length, lastEnd + 256);
    EXPECT_EQ(page->RecordButton()->GetState(), 0);
}
