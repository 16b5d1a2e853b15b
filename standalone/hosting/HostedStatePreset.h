#pragma once

#include "framework/FourCC.h"
#include "library/Instrument.h"

#include <cstdint>
#include <string>

// Saving a hosted instrument's current state as an instrument preset ('VSTa' of the track inspector and of
// its effect chain view): the state is read from the running instance and the instrument database makes a
// preset of the instance's plug-in file that plays it when it is chosen again.
namespace hosted_state_preset
{
inline constexpr uint32_t kSaveStateAsInstrument = FourCC("VSTa");
inline constexpr const char* kDefaultName = "New Preset";
inline constexpr const char* kSaveError = "Error when saving plug-in state";

enum class Result
{
    Saved,
    NothingToSave, // an empty name, or no loaded instance: nothing is saved and nothing is said
    Failed,        // the database could not make the preset: "Error when saving plug-in state"
};

// The name the save dialog proposes: "New Preset" for a VST3 instance, the VST2 plug-in's current program
// name for a VST2 one; empty for an id that is not a running instance.
std::string ProposedName(instrument_id instance);

// instance: the track's hosted instrument instance; channel: the track's channel, kept with the state.
// preset, when given, gets the new preset on success.
Result SaveStateAsInstrument(instrument_id instance, int32_t channel, const char* name,
                             Instrument** preset = nullptr);
} // namespace hosted_state_preset
