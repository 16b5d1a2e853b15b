// The send bus module: two LADSPA plug-ins that FluidSynth's LADSPA host runs on an effects synthesiser's
// reverb and chorus send buses, each adding the sends the roster summed into its slot (playback/SendBus.h).
// FluidSynth loads the module by its path; the roster opens the same file, so both reach the same slots.
#include "playback/SendBus.h"

#include <ladspa.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <new>

namespace
{
// LADSPA's unique plug-in numbers (no registry of them is kept any more; these are not known to be taken).
constexpr unsigned long kReverbId = 0x56510001;
constexpr unsigned long kChorusId = 0x56510002;

std::array<send_bus::Slot, send_bus::kSlots> gSlots;

struct Instance
{
    send_bus::Bus bus = send_bus::kReverb;
    const LADSPA_Data* input = nullptr;
    LADSPA_Data* output = nullptr;
    const LADSPA_Data* slot = nullptr;
};

enum Port : unsigned long
{
    kInput = 0,
    kOutput = 1,
    kSlotControl = 2,
    kPorts = 3,
};

LADSPA_Handle Instantiate(const LADSPA_Descriptor* descriptor, unsigned long)
{
    auto* instance = new (std::nothrow) Instance;
    if (instance != nullptr)
        instance->bus = descriptor->UniqueID == kReverbId ? send_bus::kReverb : send_bus::kChorus;
    return instance;
}

void ConnectPort(LADSPA_Handle handle, unsigned long port, LADSPA_Data* data)
{
    auto* instance = static_cast<Instance*>(handle);
    if (port == kInput) instance->input = data;
    if (port == kOutput) instance->output = data;
    if (port == kSlotControl) instance->slot = data;
}

// In place on the bus: each sample is read before it is written.
void Run(LADSPA_Handle handle, unsigned long count)
{
    auto* instance = static_cast<Instance*>(handle);
    const auto frames = static_cast<int32_t>(count);
    if (instance->output != instance->input && instance->input != nullptr)
        std::copy_n(instance->input, frames, instance->output);
    const float index = instance->slot != nullptr ? *instance->slot : -1.0f;
    if (!(index >= 0.0f && index < static_cast<float>(send_bus::kSlots))) return;
    send_bus::Slot& slot = gSlots[static_cast<size_t>(std::lround(index))];
    int32_t& taken = slot.taken[instance->bus];
    const float* sends = slot.sends[instance->bus];
    const int32_t available = std::clamp(slot.frames - taken, 0, frames);
    if (sends != nullptr)
        for (int32_t i = 0; i < available; ++i)
            instance->output[i] += sends[taken + i];
    taken += available;
}

void Cleanup(LADSPA_Handle handle)
{
    delete static_cast<Instance*>(handle);
}

const char* const kPortNames[kPorts] = {send_bus::kInputPort, send_bus::kOutputPort, send_bus::kSlotPort};
const LADSPA_PortDescriptor kPortKinds[kPorts] = {LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
                                                  LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO,
                                                  LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL};
const LADSPA_PortRangeHint kPortHints[kPorts] = {{0, 0.0f, 0.0f},
                                                 {0, 0.0f, 0.0f},
                                                 {LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE |
                                                      LADSPA_HINT_INTEGER | LADSPA_HINT_DEFAULT_MINIMUM,
                                                  -1.0f, static_cast<float>(send_bus::kSlots - 1)}};

LADSPA_Descriptor Describe(unsigned long id, const char* label, const char* name)
{
    LADSPA_Descriptor descriptor{};
    descriptor.UniqueID = id;
    descriptor.Label = label;
    descriptor.Properties = LADSPA_PROPERTY_HARD_RT_CAPABLE;
    descriptor.Name = name;
    descriptor.Maker = "Velquor";
    descriptor.Copyright = "None";
    descriptor.PortCount = kPorts;
    descriptor.PortDescriptors = kPortKinds;
    descriptor.PortNames = kPortNames;
    descriptor.PortRangeHints = kPortHints;
    descriptor.instantiate = Instantiate;
    descriptor.connect_port = ConnectPort;
    descriptor.run = Run;
    descriptor.cleanup = Cleanup;
    return descriptor;
}
} // namespace

extern "C"
{
    __attribute__((visibility("default"))) const LADSPA_Descriptor* ladspa_descriptor(unsigned long index)
    {
        static const LADSPA_Descriptor kDescriptors[] = {
            Describe(kReverbId, send_bus::kReverbLabel, "Velquor reverb send bus"),
            Describe(kChorusId, send_bus::kChorusLabel, "Velquor chorus send bus"),
        };
        return index < std::size(kDescriptors) ? &kDescriptors[index] : nullptr;
    }

    __attribute__((visibility("default"))) int32_t vq_send_bus_take_slot()
    {
        for (int32_t i = 0; i < send_bus::kSlots; ++i)
        {
            bool expected = false;
            send_bus::Slot& slot = gSlots[static_cast<size_t>(i)];
            if (!slot.used.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
            slot.sends[0] = slot.sends[1] = nullptr;
            slot.taken[0] = slot.taken[1] = 0;
            slot.frames = 0;
            return i;
        }
        return -1;
    }

    __attribute__((visibility("default"))) send_bus::Slot* vq_send_bus_slot(int32_t index)
    {
        return index >= 0 && index < send_bus::kSlots ? &gSlots[static_cast<size_t>(index)] : nullptr;
    }

    __attribute__((visibility("default"))) void vq_send_bus_give_back_slot(int32_t index)
    {
        if (index >= 0 && index < send_bus::kSlots)
            gSlots[static_cast<size_t>(index)].used.store(false, std::memory_order_release);
    }
}
