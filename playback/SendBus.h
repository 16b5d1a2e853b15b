#pragma once

#include <atomic>
#include <cstdint>

// One reverb and one chorus for the sends of every synthesiser the roster spreads its channels over.
// FluidSynth runs its effects only on its own voices' sends, and it takes no audio in. But its LADSPA host
// runs the plug-ins linked to its send buses ("Reverb:Send", "Chorus:Send") before its own effects read those
// buses: the send bus module (velquor-send-bus.so, built here) is such a plug-in, which adds to a bus what
// the roster summed from its synthesisers' sends. The module and the roster meet in a slot of the module's:
// the roster takes one, points it at its sums before each run and rewinds it; the plug-in reads from it. Both
// sides include this header.
namespace send_bus
{
inline constexpr const char* kModuleName = "velquor-send-bus.so";
// The module's plug-ins: one per bus, each with an audio input and output (run in place on the bus) and a
// control input that names the slot.
inline constexpr const char* kReverbLabel = "vq_reverb_send_bus";
inline constexpr const char* kChorusLabel = "vq_chorus_send_bus";
inline constexpr const char* kInputPort = "In";
inline constexpr const char* kOutputPort = "Out";
inline constexpr const char* kSlotPort = "Slot";

enum Bus : int32_t
{
    kReverb = 0,
    kChorus = 1,
};

inline constexpr int32_t kSlots = 64;

// Written by the roster's render thread before each run of its effects synthesiser, read by the plug-ins on
// the same thread within that run.
struct Slot
{
    // The run's summed sends of each bus (null: none, the bus gets nothing added).
    const float* sends[2] = {nullptr, nullptr};
    // Frames of the run each bus's plug-in has taken so far (FluidSynth may run a plug-in more than once a
    // run).
    int32_t taken[2] = {0, 0};
    // Frames the sends hold: a plug-in never reads past them.
    int32_t frames = 0;
    std::atomic<bool> used{false};
};

// The module's entry points besides its LADSPA descriptor, looked up by these names.
inline constexpr const char* kTakeSlotSymbol = "vq_send_bus_take_slot";
inline constexpr const char* kSlotSymbol = "vq_send_bus_slot";
inline constexpr const char* kGiveBackSlotSymbol = "vq_send_bus_give_back_slot";
// A free slot's index, or -1 when all are taken.
using TakeSlotFunction = int32_t (*)();
// The slot of that index (null outside the slots).
using SlotFunction = Slot* (*)(int32_t index);
using GiveBackSlotFunction = void (*)(int32_t index);
} // namespace send_bus
