#include "standalone/StandaloneMetronomeHooks.h"

#include "editor/inspectors/UIMetronomeInspector.h"
#include "library/Instrument.h"
#include "standalone/hosting/HostedInstruments.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace
{
// A running hosted plug-in: a VST2 or VST3 instrument with an instance.
bool IsHostedMetronome(const Instrument& instrument)
{
    return (instrument.kind == InstrumentKind::kVSTInstrument ||
            instrument.kind == InstrumentKind::kVST3Instrument) &&
           instrument.pluginInstance != 0;
}
} // namespace

void InstallStandaloneMetronomeHooks()
{
    UIMetronomeInspectorBase::hosted_instrument_hooks hooks;
    hooks.apply = [](const Instrument& instrument, const void* state, int32_t size, float gain)
    {
        if (!IsHostedMetronome(instrument)) return;
        HostedInstruments* hosted = HostedInstruments::Get();
        if (hosted == nullptr) return;
        if (state != nullptr && size > 0) hosted->SetInstanceState(instrument.pluginInstance, state, size);
        hosted->SetGain(instrument.pluginInstance, gain);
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
    UIMetronomeInspectorBase::SetHostedInstrumentHooks(std::move(hooks));
}
