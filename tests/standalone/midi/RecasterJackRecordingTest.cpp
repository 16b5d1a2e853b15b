// The recaster records from a JACK MIDI port of `jackd -d dummy`: a JACK client of the test plays the
// keyboard, the device manager hands its input to the editor's hub, the window's commands take the hub's
// posts to the recaster, and the hub's watch thread ends the take after the pause.
#include "editor/recaster/MIDIRecasterContext.h"

#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseNoteList.h"
#include "platform/midi/JackMidiBackend.h"
#include "playback/RTMidiEventHandler.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "tests/support/JackMidiPeer.h"
#include "tests/support/JackServer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
class RecasterJackRecording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
        ASSERT_TRUE(peer.Open("vqrecast"));
        MIDIDeviceManager::Environment environment;
        environment.applicationExists = [] { return true; };
        environment.hub = &hub;
        manager = std::make_unique<MIDIDeviceManager>(std::make_unique<vq::midi::JackMidiBackend>(),
                                                      std::move(environment));
        ASSERT_EQ(manager->SetMIDIInput(peer.OutputName().c_str()), 0);
        ASSERT_TRUE(peer.WaitForOutputConnected());
        editor.SetInputHub(&hub);
        // The window's commands for the hub's posts come with the page.
        RegisterMIDIRecasterPage(editor);
        root = new Context(nullptr, "recasterjackroot");
        recaster = new MIDIRecasterContext(root, &editor, nullptr);
        recaster->showFeedback = [](const char*, bool) {};
        recaster->postFromHub = [this](const PMessage& message)
        {
            std::lock_guard guard(postedLock);
            posted.push_back(message);
        };
        panel.reset(recaster->CreatePanel());
        recaster->StartSession();
        recaster->Engine().options.fTempo = 120.0f;
    }
    void TearDown() override
    {
        if (recaster != nullptr)
        {
            recaster->SetRecording(false);
            panel.reset();
            recaster->Release();
            root->Release();
        }
        editor.SetInputHub(nullptr);
        manager.reset();
    }

    // Hands what the hub posted to the window's commands, as the window's thread would, until the take
    // ended or the time is up.
    bool DeliverUntilTheTakeEnds(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            Deliver();
            if (!recaster->IsRecordingArmed()) return true;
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
    // Plays the message at the start of the next period, waits, and hands on what the hub posted; the
    // server's frame the message was played at.
    uint64_t PlayFor(std::initializer_list<uint8_t> bytes, std::chrono::milliseconds then)
    {
        const uint64_t before = peer.LastPlayedPeriodStart();
        peer.Play(std::vector<uint8_t>(bytes));
        for (int wait = 0; wait < 2000 && peer.LastPlayedPeriodStart() == before; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint64_t playedAt = peer.LastPlayedPeriodStart();
        std::this_thread::sleep_for(then);
        Deliver();
        return playedAt;
    }

    jack_test::JackServer server;
    jack_test::JackMidiPeer peer;
    RTMidiEventHandler hub;
    std::unique_ptr<MIDIDeviceManager> manager;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Context* root = nullptr;
    MIDIRecasterContext* recaster = nullptr;
    std::unique_ptr<UIElement> panel;
    std::mutex postedLock;
    std::vector<PMessage> posted;
};
} // namespace

// Two notes half a second apart at 120 BPM: the second lies about a beat (256 ticks) after the first, which
// starts at the ruler's cursor; three seconds of silence end the take and the notes are the recaster's. The
// notes are judged against the server's frames they were played at, not the test's sleeps, which a loaded
// machine stretches.
TEST_F(RecasterJackRecording, ANoteHalfASecondLaterLiesABeatLater)
{
    recaster->SetRecording(true);
    ASSERT_TRUE(recaster->IsRecordingArmed());
    const uint64_t firstOn = PlayFor({0x90, 60, 100}, std::chrono::milliseconds(250));
    const uint64_t firstOff = PlayFor({0x80, 60, 0}, std::chrono::milliseconds(250));
    const uint64_t secondOn = PlayFor({0x90, 64, 90}, std::chrono::milliseconds(200));
    // A note-on of velocity 0 is a release.
    const uint64_t secondOff = PlayFor({0x90, 64, 0}, std::chrono::milliseconds(0));
    EXPECT_TRUE(recaster->IsRecordingArmed());
    ASSERT_TRUE(DeliverUntilTheTakeEnds(std::chrono::seconds(10)));
    EXPECT_EQ(recaster->RecordButton()->GetState(), 0);

    // 512 ticks a second at 120 BPM.
    const auto ticks = [](uint64_t from, uint64_t to)
    { return static_cast<double>(to - from) * 512.0 / jack_test::JackServer::kSampleRate; };
    std::vector<PhraseNoteEvent> taken;
    for (const PhraseNoteEvent& e : recaster->Engine().GetNotes().events)
        if (!e.IsDeleted()) taken.push_back(e);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].note_rendered, 60);
    EXPECT_EQ(taken[0].start, 0);
    EXPECT_EQ(taken[1].note_rendered, 64);
    // The port's timing, a few milliseconds either way (12 ticks are 23 ms at 120 BPM).
    EXPECT_NEAR(taken[1].start, ticks(firstOn, secondOn), 12);
    EXPECT_NEAR(taken[0].length, ticks(firstOn, firstOff), 12);
    EXPECT_NEAR(taken[1].length, ticks(secondOn, secondOff), 12);
}
