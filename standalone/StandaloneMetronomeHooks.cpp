#include "standalone/StandaloneMetronomeHooks.h"

#include "editor/inspectors/UIMetronomeInspector.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "standalone/hosting/HostedInstruments.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace
{
bool IsPluginInstrument(const Instrument& instrument)
{
    return instrument.kind == InstrumentKind::kVSTInstrument ||
           instrument.kind == InstrumentKind::kVST3Instrument;
}

// A running hosted plug-in: a VST2 or VST3 instrument with an instance.
bool IsHostedMetronome(const Instrument& instrument)
{
    return IsPluginInstrument(instrument) && instrument.pluginInstance != 0;
}
} // namespace

void InstallStandaloneMetronomeHooks()
{
    UIMetronomeInspectorBase::hosted_instrument_hooks hooks;
    hooks.apply = [](Instrument& instrument, int64_t role, const void* state, int32_t size, float gain)
    {
        if (!IsPluginInstrument(instrument)) return true;
        HostedInstruments* hosted = HostedInstruments::Get();
        if (hosted == nullptr) return false;
        if (instrument.pluginInstance != 0)
        {
            if (state != nullptr && size > 0)
                hosted->SetInstanceState(instrument.pluginInstance, state, size);
            hosted->SetGain(instrument.pluginInstance, gain);
            return true;
        }
        // The metronome's own instance, in the metronome's preview context; without a kept state it starts
        // from its preset's, when the preset was made from one.
        std::vector<uint8_t> kept;
        if (state != nullptr && size > 0)
            kept.assign(static_cast<const uint8_t*>(state), static_cast<const uint8_t*>(state) + size);
        else if (!instrument.stateFile.IsEmpty())
            if (InstrumentDB* database = GetInstrumentDB()) database->ReadPresetState(instrument, &kept);
        instrument.pluginInstance = hosted->LoadPreviewInstance(instrument.file.String(), role, kept.data(),
                                                                static_cast<int32_t>(kept.size()), gain);
        return instrument.pluginInstance != 0;
    };
    hooks.collect = [](const Instrument& instrument, std::vector<uint8_t>* state, float* gain)
    {
        if (!IsHostedMetronome(instrument)) return false;
        HostedInstruments* hosted = HostedInstruments::Get();
        if (hosted == nullptr) return false;
        *state = hosted->GetInstanceState(instrument.pluginInstance);
        *gain = hosted->GetGain(instrument.pluginInstance);
        return true;
    };
    hooks.release = [](uint32_t instance)
    {
        if (HostedInstruments* hosted = HostedInstruments::Get()) hosted->ReleaseInstance(instance);
    };
    UIMetronomeInspectorBase::SetHostedInstrumentHooks(std::move(hooks));
}
