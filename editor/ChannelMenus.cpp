/*
 * Rebuilds a popup menu with one numbered item per channel; the instrument kind decides the range
 * and the caller's code tells the menus' messages apart.
 */
#include "editor/ChannelMenus.h"

#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <cstdio>

void FillPreviewChannelMenu(UIPopUp* menu, int32_t instrumentKind, int32_t current, uint32_t code)
{
    if (menu == nullptr) return;
    menu->RemoveAllItems();
    const int32_t count =
        instrumentKind == InstrumentKind::kSoundFont ? kSoundFontChannelChoices : kMIDIChannelChoices;
    for (int32_t channel = 0; channel < count; ++channel)
    {
        // The longest label, "256", takes four bytes with its terminator.
        char number[8];
        std::snprintf(number, sizeof number, "%d", channel + 1);
        PMessage message(code);
        message.AddInt32("channel", channel);
        // Labels count from 1 but current from 0: 9 marks the item "10", and -1 marks none.
        menu->AddItem(new UIMenuItem(number, &message, 0, 0))->SetMarked(channel == current);
    }
}

void FillChannelMenu(UIPopUp* menu, int32_t current)
{
    FillPreviewChannelMenu(menu, InstrumentKind::kMIDI, current, channel_menu_code::kMetronome);
}
