// The virtual keyboard in a real window, opened from the toolbar's Keyboard button, while a JACK MIDI port of
// `jackd -d dummy` plays into the program: both programs (the real one and its headless twin) take the test's
// port as their MIDI input and show its notes on the keyboard; keys are clicked with xdotool while the port
// holds its chord, and after each step the real window shows what its twin draws. The pictures are kept.
#include "tests/standalone/WindowTwins.h"

#include "editor/chords/UIKeyboard.h"
#include "framework/PApplication.h"
#include "tests/support/JackMidiPeer.h"
#include "tests/support/JackServer.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace virtual_keyboard_jack_xvfb_test
{
namespace
{

using namespace window_twins;

UIElement* FindShownNamed(UIElement* element, const char* name)
{
    if (element == nullptr || element->HideCount() > 0) return nullptr;
    if (element->GetName() != nullptr && std::strcmp(element->GetName(), name) == 0) return element;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIElement* found = FindShownNamed(element->ChildAt(i), name)) return found;
    return nullptr;
}

class VirtualKeyboardJackTwins : public WindowTwins
{
protected:
    // The port as the program's MIDI input, and the input's notes shown on the virtual keyboard.
    static bool TakeInputFrom(const std::string& root, const std::string& port)
    {
        PApplication writer("", false);
        writer.SetDataFolder((root + "/VelquorV6").c_str());
        writer.LoadSettings(writer.DefaultSettingsPath().String());
        writer.Settings().SetString("midiin", port.c_str());
        writer.Settings().SetInt8("enable_midi_in_for_keyboard", 1);
        return writer.SaveSettings(true) == 0;
    }

    // The twin's virtual keyboard: the keys it shows selected, and where a key's lower part is (window
    // pixels; x -1 without the keyboard).
    struct twin_keys
    {
        std::vector<int> selected;
        std::string chord;
        PPoint key{-1, -1};
    };
    twin_keys TwinKeys(int note = -1)
    {
        return OnHeadless(
            [note](UIKitWindow* window)
            {
                twin_keys keys;
                if (!window->LockWindow()) return keys;
                for (int32_t i = 0; i < window->CountLayers(); ++i)
                {
                    UIWindowBase::layer_info* layer = window->LayerAt(i);
                    if (layer == nullptr) continue;
                    if (auto* label = dynamic_cast<UIString*>(FindShownNamed(layer->element, "chord label")))
                        keys.chord = label->GetText().String();
                    auto* shown =
                        dynamic_cast<UIKeyboard*>(FindShownNamed(layer->element, "virtual keyboard"));
                    if (shown == nullptr) continue;
                    for (int n = 0; n < 128; ++n)
                        if (shown->IsSelected(n)) keys.selected.push_back(n);
                    const PRect frame = shown->GetFrame();
                    const float y = std::floor(shown->KeyLength() * 0.85f);
                    for (float x = 0; x < frame.Width() && note >= 0 && keys.key.x < 0; x += 1)
                        if (shown->HitTest(PPoint(x + 2, y)) == note)
                            keys.key = PPoint(frame.left + x + 4, frame.top + y);
                }
                window->UnlockWindow();
                return keys;
            });
    }
    std::vector<int> WaitForSelected(const std::vector<int>& wanted)
    {
        std::vector<int> selected;
        for (int i = 0; i < 50; ++i)
        {
            selected = TwinKeys().selected;
            if (selected == wanted) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return selected;
    }

    static constexpr int32_t kRestX = 700;
};

TEST_F(VirtualKeyboardJackTwins, KeysClickedWhileAJackPortHoldsAChordShowBothInTheRealWindow)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    jack_test::JackMidiPeer peer;
    ASSERT_TRUE(peer.Open("vqkeys"));
    ASSERT_TRUE(TakeInputFrom(scratch / "real", peer.OutputName()));
    ASSERT_TRUE(TakeInputFrom(scratch / "drawn", peer.OutputName()));
    RunTour(
        [&]
        {
            ASSERT_TRUE(peer.WaitForOutputConnected(std::chrono::seconds(20), 2))
                << "both programs take the port as their input";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("01-start"));

            // The toolbar's Keyboard button: exclusive keyboard access, which opens the keyboard.
            const PPoint button = ElementCentre("Keyboard");
            ASSERT_GE(button.y, 0) << "no Keyboard button";
            const int32_t layers = CountLayers();
            Click(static_cast<int32_t>(button.x), static_cast<int32_t>(button.y));
            for (int i = 0; i < 30 && CountLayers() == layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_GT(CountLayers(), layers) << "no keyboard opened";
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("02-keyboard-opened"));

            // The port plays C major and holds it. From here on each program sounds the notes on its own
            // clock: the track's level meter is left out of the comparison.
            const Unsteady meters = TrackMeterBoxes();
            ASSERT_FALSE(meters.empty()) << "no track meter";
            peer.Play({0x90, 60, 100});
            peer.Play({0x90, 64, 100});
            peer.Play({0x90, 67, 100});
            EXPECT_EQ(WaitForSelected({60, 64, 67}), (std::vector<int>{60, 64, 67}));
            EXPECT_EQ(TwinKeys().chord, "C") << "the held chord is named";
            EXPECT_TRUE(SameWindow("03-port-holds-c-major", meters));

            // Two keys clicked with the real pointer while the port holds its chord.
            for (int note : {72, 76})
            {
                const PPoint key = TwinKeys(note).key;
                ASSERT_GE(key.x, 0) << "no key " << note;
                Click(static_cast<int32_t>(key.x), static_cast<int32_t>(key.y));
            }
            EXPECT_EQ(WaitForSelected({60, 64, 67, 72, 76}), (std::vector<int>{60, 64, 67, 72, 76}));
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("04-keys-clicked-over-the-chord", meters));

            // The port lets its chord go: the clicked keys stay.
            peer.Play({0x80, 60, 0});
            peer.Play({0x80, 64, 0});
            peer.Play({0x80, 67, 0});
            EXPECT_EQ(WaitForSelected({72, 76}), (std::vector<int>{72, 76}));
            EXPECT_EQ(TwinKeys().chord, "C(R-3)") << "the clicked pair is named";
            EXPECT_TRUE(SameWindow("05-port-released", meters));
        });
}

} // namespace
} // namespace virtual_keyboard_jack_xvfb_test
