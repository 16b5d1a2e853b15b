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

#include <chrono>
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
    void PlayFor(std::initializer_list<uint8_t> bytes, std::chrono::milliseconds then)
    {
        peer.Play(std::vector<uint8_t>(bytes));
        std::this_thread::sleep_for(then);
        Deliver();
    }

    jack_test::JackServer server;
    jack_test::JackMidiPeer peer;
    RTMidiEventHandler hub;
    std::unique_ptr<MIDIDeviceManager> manager;
    std::mutex postedLock;
    std::vector<PMessage> posted;
};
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
