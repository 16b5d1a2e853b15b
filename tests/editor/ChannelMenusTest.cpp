// The channel number menus of the metronomes and the preview slots: how many channels each instrument kind
// offers, the 1-based labels over the 0-based "channel" field, the code each item carries and the mark.
#include "editor/ChannelMenus.h"

#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr int32_t kMetronomeMenu = -1; // FillChannelMenu rather than a preview kind

struct channel_menu_case
{
    const char* what;
    int32_t kind;
    int32_t current;
    uint32_t code;
    int32_t count;
    int32_t marked; // -1: no item marked
};

void Fill(UIPopUp& menu, const channel_menu_case& c)
{
    if (c.kind == kMetronomeMenu)
        FillChannelMenu(&menu, c.current);
    else
        FillPreviewChannelMenu(&menu, c.kind, c.current, c.code);
}
} // namespace

TEST(ChannelMenus, EachKindOffersItsChannelsWithTheCodeAndTheCurrentOneMarked)
{
    using namespace channel_menu_code;
    const channel_menu_case cases[] = {
        {"metronome", kMetronomeMenu, 1, kMetronome, 256, 1},
        {"metronome on the last channel", kMetronomeMenu, 255, kMetronome, 256, 255},
        {"chord preview on a MIDI output", InstrumentKind::kMIDI, 0, kChordPreview, 256, 0},
        {"scale preview on a sound font", InstrumentKind::kSoundFont, 55, kScalePreview, 56, 55},
        {"bass preview on a sound font past its channels", InstrumentKind::kSoundFont, 56, kBassPreview, 56,
         -1},
        {"rhythm preview on a plug-in", InstrumentKind::kVSTInstrument, 17, kRhythmPreview, 256, 17},
        {"guitar preview of a kind the program does not know", 7, -1, kGuitarPreview, 256, -1},
    };
    for (const channel_menu_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UIPopUp menu;
        // A menu filled before keeps none of its old items.
        FillPreviewChannelMenu(&menu, InstrumentKind::kMIDI, 3, FourCC("othr"));
        Fill(menu, c);
        ASSERT_EQ(menu.CountItems(), c.count);
        int32_t marked = -1;
        for (int32_t i = 0; i < menu.CountItems(); ++i)
        {
            UIMenuItem* item = menu.ItemAt(i);
            ASSERT_EQ(std::string(item->Label().String()), std::to_string(i + 1));
            ASSERT_NE(item->Message(), nullptr);
            ASSERT_EQ(item->Message()->what, c.code) << i;
            int32_t channel = -1;
            ASSERT_EQ(item->Message()->FindInt32("channel", &channel), 0) << i;
            ASSERT_EQ(channel, i);
            if (item->IsMarked())
            {
                EXPECT_EQ(marked, -1) << "one item marked";
                marked = i;
            }
        }
        EXPECT_EQ(marked, c.marked);
    }
}
