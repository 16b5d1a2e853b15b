#pragma once

#include "library/Instrument.h"
#include "model/song/Track.h"

#include <cstdint>

// The channel a preview slot plays on. A sound font plays on the slot's own synthesiser channel (the top
// channels, which no composition track takes), so that a preview never changes the program or the gain a
// track has on the synthesiser; a MIDI output or a hosted instrument plays on the channel the settings name
// (counted from 0, as the settings page's channel menu gives it).
inline int32_t PreviewSlotChannel(const Track& slot, int32_t kind, uint8_t settingChannel)
{
    if (kind == InstrumentKind::kSoundFont)
    {
        const int32_t own = Instrument::PreviewChannel(slot.id);
        if (own >= 0) return own;
    }
    return settingChannel;
}

// Puts the slot on its channel with its preset bound to it: a sound font selects its program there again,
// and the slot's gain applies there.
inline void PutPreviewSlotOnChannel(Track& slot, uint8_t settingChannel)
{
    const int32_t channel = PreviewSlotChannel(slot, slot.instrument.kind, settingChannel);
    if (slot.instrument.kind == InstrumentKind::kSoundFont)
    {
        slot.SetInstrumentOnChannel(&slot.instrument, channel);
        return;
    }
    slot.SetChannel(channel);
    slot.instrument.BindChannel(&slot.channel);
}
