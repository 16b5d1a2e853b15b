#pragma once

#include "framework/PBuffer.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/VST2Roster.h"
#include "standalone/hosting/VST3Plugin.h"
#include "standalone/hosting/VST3Roster.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// What the files of HostedInstruments share: an id's parts and the record of one instance.
namespace hosted_ids
{
inline constexpr instrument_id kHostedLowBits = 0xFF;

inline instrument_id Stripped(instrument_id id)
{
    return id & ~kHostedLowBits;
}

inline int32_t NumberOf(instrument_id id)
{
    return static_cast<int32_t>((id >> 8) & 0x7FFFF);
}

inline bool InPreviewRange(int64_t context)
{
    return context >= HostedInstruments::kPreviewContext &&
           context < HostedInstruments::kPreviewContext + 256;
}
} // namespace hosted_ids

// One loaded instance, or the silent record of one that was not allowed to load.
struct HostedInstruments::Entry final : public HostedInstance
{
    instrument_id id = 0;
    std::string path;
    int32_t references = 1;
    int64_t context = 0;
    VST3Plugin* plugin = nullptr;   // a VST3 instance
    VST2Plugin* vst2 = nullptr;     // a VST2 instance; both null for a silent record
    std::vector<uint8_t> keptState; // a silent record's stored state
    std::unique_ptr<TObjectList<FXInformation*>> effects;

    bool Plays() const { return plugin != nullptr || vst2 != nullptr; }
    VQMIDIEventList* BlockList() const
    {
        return plugin != nullptr ? &plugin->BlockEvents() : vst2 != nullptr ? &vst2->BlockEvents() : nullptr;
    }
    VQMIDIEventList* TimedList() const
    {
        return plugin != nullptr ? &plugin->TimedEvents() : vst2 != nullptr ? &vst2->TimedEvents() : nullptr;
    }

    void SaveState(PBuffer* out) const override
    {
        if (vst2 != nullptr)
        {
            const std::string state = VST2Roster::Get()->GetPluginState(vst2);
            if (!state.empty()) out->AddBytes(state.data(), static_cast<int32_t>(state.size()));
            return;
        }
        if (plugin == nullptr)
        {
            if (!keptState.empty()) out->AddBytes(keptState.data(), static_cast<int32_t>(keptState.size()));
            return;
        }
        void* data = nullptr;
        int32_t size = 0;
        VST3Roster::Get()->GetPluginStateSync(plugin, &data, &size);
        if (data != nullptr && size > 0) out->AddBytes(data, size);
        std::free(data);
    }
    const TObjectList<FXInformation*>* Effects() const override { return effects.get(); }
};
