// The shortcut page's MIDI capture fed as a real port feeds it: messages go through the MIDI input handler on
// a thread of their own, and the note reaches the page on the window's thread.
#include "editor/KeyboardFocusHandler.h"
#include "editor/settings/KeyboardShortcutsSettingsPage.h"
#include "framework/FourCC.h"
#include "playback/RTMidiEventHandler.h"
#include "tests/editor/EditorFilesFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace
{

class ShortcutMIDIPort : public EditorFilesTest
{
protected:
    // The message as a port's thread delivers it.
    static void FromPort(uint32_t message)
    {
        std::thread port([message] { RTMidiEventHandler::Get().ProcessMIDIInput(message); });
        port.join();
    }
};

// The handler passes a note-on of velocity 0 on as a note-off; the capture still takes it as a note-on (its
// status and note), and a real note-off still passes.
TEST_F(ShortcutMIDIPort, ANoteOnOfVelocityZeroIsTaken)
{
    KeyboardShortcutsSettingsPage* page = nullptr;
    int record = -1;
    OnWindow(
        [&]
        {
            KeyboardFocusHandler* handler = editor->GetFocusHandler();
            handler->AddShortcut(FourCC("edit"), FourCC("tSav"), false, "Save the phrase", 'S', 0);
            record = handler->CountShortcuts() - 1;
            page = GenerateKeyboardShortcutsPanel(*editor);
            page->StartMIDICapture(record);
        });
    FromPort(0x403C80); // note-off of middle C
    Drain();
    OnWindow([&] { EXPECT_TRUE(page->CaptureOpen()); });
    FromPort(0x003C91); // note-on of middle C on channel 2, velocity 0
    Drain();
    OnWindow(
        [&]
        {
            EXPECT_FALSE(page->CaptureOpen());
            EXPECT_EQ(editor->GetFocusHandler()->ShortcutAt(record)->midiNote, 0x3C91);
            delete page;
        });
}

// Outside the handler's offer, and for any message but the one offered, a message is as it is.
TEST(MIDIInputAsReceived, OnlyTheOfferedMessageHasAnotherForm)
{
    EXPECT_EQ(RTMidiEventHandler::AsReceived(0x003C80), 0x003C80u);
    struct seen
    {
        uint32_t offered = 0;
        uint32_t received = 0;
        uint32_t other = 0;
    } heard;
    const auto listen = [](void* user, uint32_t& message, int32_t, const signed char*)
    {
        auto* into = static_cast<seen*>(user);
        into->offered = message;
        into->received = RTMidiEventHandler::AsReceived(message);
        into->other = RTMidiEventHandler::AsReceived(0x403C80);
        return true;
    };
    RTMidiEventHandler input;
    ASSERT_TRUE(input.AddMIDIInputCallback(listen, &heard));
    input.ProcessMIDIInput(0x003C90);
    EXPECT_EQ(heard.offered, 0x003C80u);
    EXPECT_EQ(heard.received, 0x003C90u);
    EXPECT_EQ(heard.other, 0x403C80u);
    input.ProcessMIDIInput(0x643C90);
    EXPECT_EQ(heard.received, 0x643C90u);
    input.RemoveMIDIInputCallback(listen, &heard);
}

} // namespace
