// A tour of the program's window as a newcomer takes it, in a real window on a full-HD virtual screen: every
// main tab and every settings tab clicked, the window resized to three sizes, and the quick suggestions, a
// pop-up menu and the position read-out's help opened and closed. After each step the real window must show
// exactly what the program draws for what it then holds (the headless twin's fresh render): no page drawn
// over another, no band or pixels left by a closed layer, every pixel of a resized window repainted.
#include "tests/standalone/WindowTwins.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace window_twins;

class WindowTour : public WindowTwins
{
protected:
    void ClickTab(const char* name)
    {
        const PPoint centre = TabCentre(name);
        ASSERT_GE(centre.x, 0) << "no tab \"" << name << "\"";
        Click(static_cast<int32_t>(centre.x), static_cast<int32_t>(centre.y));
        // The pointer rests on the empty end of the tab bar, where nothing shows help or a hover.
        MoveTo(kRestX, static_cast<int32_t>(centre.y));
    }

    static constexpr int32_t kRestX = 880;
};

TEST_F(WindowTour, TheRealWindowShowsWhatTheProgramDrawsAtEveryStep)
{
    RunTour(
        [&]
        {
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow("00-start"));
            // The first start's alert about the missing sound card waits for its answer.
            if (CountLayers() > 0)
            {
                Key("Return", key_code::kReturn);
                EXPECT_TRUE(SameWindow("01-alert-answered"));
            }

            int step = 2;
            auto name = [&step](const std::string& what)
            {
                const std::string number = std::to_string(step++);
                return (number.size() < 2 ? "0" + number : number) + "-" + what;
            };
            for (const char* tab : {"MIDI Import", "Settings", "Composition"})
            {
                ClickTab(tab);
                EXPECT_TRUE(SameWindow(name(std::string("tab-") + tab)));
            }
            ClickTab("Settings");
            for (const char* tab : {"Audio", "Plug-ins", "MIDI"})
            {
                ClickTab(tab);
                EXPECT_TRUE(SameWindow(name(std::string("settings-") + tab)));
            }
            ClickTab("Composition");
            EXPECT_TRUE(SameWindow(name("back-to-composition")));

            for (const auto& [width, height] : {std::pair{1200, 800}, {1600, 1000}, {900, 700}})
            {
                Resize(width, height);
                EXPECT_TRUE(SameWindow(name(std::to_string(width) + "x" + std::to_string(height))));
            }
            Resize(1200, 800);

            // The position read-out's help shows after the pointer rests on it, and goes when it leaves.
            const PPoint timecode = ElementCentre("primary timecode");
            ASSERT_GE(timecode.x, 0);
            MoveTo(static_cast<int32_t>(timecode.x), static_cast<int32_t>(timecode.y));
            std::this_thread::sleep_for(std::chrono::seconds(3));
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow(name("timecode-help-closed")));

            // The second chord slot opens its chord options above it; their quick suggestions button opens
            // the suggestions below the slot. Escape closes them, and a click on the empty ground the
            // options.
            const std::optional<XwdImage> before = SettledRealPicture();
            ASSERT_TRUE(before.has_value());
            const std::vector<program_on_x::Box> slots = program_on_x::ChordSlots(*before);
            ASSERT_GE(slots.size(), 2u) << "no chord slots";
            const program_on_x::Box second = slots[1];
            Click(second.CentreX(), second.CentreY());
            const std::optional<XwdImage> options = SettledRealPicture();
            ASSERT_TRUE(options.has_value());
            const program_on_x::Box panel =
                program_on_x::FindColour(*options, program_on_x::kPanelCornerColour,
                                         {second.left - 80, 0, second.right + 80, second.top - 1}, 1);
            ASSERT_FALSE(panel.Empty()) << "no chord options";
            EXPECT_TRUE(SameWindow(name("chord-options")));
            Click(panel.left + (panel.right - panel.left) * 3 / 8,
                  panel.top + (panel.bottom - panel.top) * 3 / 4);
            EXPECT_TRUE(SameWindow(name("quick-suggestions")));
            MoveTo(before->width - 60, before->height - 30);
            Key("Escape", key_code::kEscape);
            EXPECT_TRUE(SameWindow(name("quick-suggestions-closed")));

            // A right click on the track's header opens its menu, a window of its own; Escape closes it.
            Click(20, second.bottom + 12, 3);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            Key("Escape", key_code::kEscape);
            MoveTo(kRestX, 8);
            EXPECT_TRUE(SameWindow(name("pop-up-menu-closed")));
        });
}

} // namespace
