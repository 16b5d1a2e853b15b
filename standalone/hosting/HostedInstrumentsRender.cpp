#include "standalone/hosting/HostedInstruments.h"

#include "standalone/hosting/HostedInstrumentEntry.h"
#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/VST3Plugin.h"

#include <algorithm>
#include <array>

void HostedInstruments::BeginBlock(int64_t blockStart)
{
    PAutoLock hold(fLock);
    if (!hold) return;
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        if (!entry->Plays() || (entry->id & kEffectBit) != 0) continue;
        VQMIDIEventList& list = *entry->BlockList();
        if (!list.Lock()) continue;
        list.RemoveAll();
        list.SetBaseTime(blockStart);
        list.Unlock();
    }
}

void HostedInstruments::RenderBlock(int64_t blockStart, int32_t frames, float* left, float* right)
{
    // Set up for another device than the one pulling this block, or not set up yet.
    if (IsResting()) return;
    PAutoLock hold(fLock);
    if (!hold) return;
    // VST2 instruments first, then VST3 ones.
    for (const std::unique_ptr<Entry>& entry : fLoaded)
        if (VST2Plugin* vst2 = entry->vst2;
            vst2 != nullptr && (entry->id & kEffectBit) == 0 && vst2->IsActive())
            vst2->RenderBlock(*fBuffers, blockStart, frames, left, right, this);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        VST3Plugin* plugin = entry->plugin;
        if (plugin == nullptr || (entry->id & kEffectBit) != 0 || !plugin->IsRunning()) continue;
        plugin->RenderBlock(*fBuffers, blockStart, frames, left, right, this);
    }
}

bool HostedInstruments::ProcessEffect(int32_t effect, float** inputs, float** outputs, int32_t frames)
{
    PAutoLock hold(fLock);
    if (!hold) return false;
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        // The chain names its effects by their exact stored id.
        if (entry->id != static_cast<instrument_id>(effect)) continue;
        return ProcessHostedEffect(entry->vst2, entry->plugin, inputs, outputs, frames);
    }
    return false;
}

bool ProcessHostedEffect(VST2Plugin* vst2, VST3Plugin* vst3, float** inputs, float** outputs, int32_t frames)
{
    std::array<float*, HostedRenderBuffers::kMaxChannels> in{};
    std::array<float*, HostedRenderBuffers::kMaxChannels> out{};
    in[0] = inputs[0];
    in[1] = inputs[1];
    out[0] = outputs[0];
    out[1] = outputs[1];
    if (vst2 != nullptr && vst2->IsActive())
    {
        vst2->ProcessReplacing(in.data(), out.data(), frames);
        return true;
    }
    if (vst3 != nullptr && vst3->IsRunning())
    {
        vst3->Process(in.data(), out.data(), frames);
        return true;
    }
    return false;
}

bool HostedInstruments::AppendBlockEvent(uint32_t instrument, int32_t offset, uint8_t kind, uint8_t channel,
                                         uint8_t data1, uint8_t data2)
{
    PAutoLock hold(fLock);
    Entry* entry = hold ? Find(instrument) : nullptr;
    VQMIDIEventList* list = entry != nullptr ? entry->BlockList() : nullptr;
    if (list == nullptr) return false;
    return list->Insert({kind, channel, data1, data2, 0, 0, list->BaseTime() + offset});
}

bool HostedInstruments::AppendTimedEvent(uint32_t instrument, int64_t time, uint8_t kind, uint8_t channel,
                                         uint8_t data1, uint8_t data2)
{
    PAutoLock hold(fLock);
    Entry* entry = hold ? Find(instrument) : nullptr;
    VQMIDIEventList* list = entry != nullptr ? entry->TimedList() : nullptr;
    if (list == nullptr) return false;
    return list->Insert({kind, channel, data1, data2, 0, 0, time});
}

bool HostedInstruments::AppendTimedNote(uint32_t instrument, int64_t time, uint8_t channel, uint8_t note,
                                        uint8_t velocity, int32_t length)
{
    PAutoLock hold(fLock);
    Entry* entry = hold ? Find(instrument) : nullptr;
    VQMIDIEventList* list = entry != nullptr ? entry->TimedList() : nullptr;
    if (list == nullptr) return false;
    return list->Insert({0, channel, note, velocity, std::max(length, 0), 0, time});
}

void HostedInstruments::DropTimedEventsAfter(uint32_t instrument, int64_t time)
{
    PAutoLock hold(fLock);
    Entry* entry = hold ? Find(instrument) : nullptr;
    VQMIDIEventList* list = entry != nullptr ? entry->TimedList() : nullptr;
    if (list == nullptr || !list->Lock()) return;
    list->RemoveAfter(time);
    list->Unlock();
}
