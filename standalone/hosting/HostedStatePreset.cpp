/*
 * Proposes a name for a preset and turns a running instance's state into one through the
 * instrument database. Both functions accept an instance only if a VST3 or VST2 object exists for
 * its id.
 */
#include "standalone/hosting/HostedStatePreset.h"

#include "library/InstrumentDB.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST2Plugin.h"

#include <array>

#include <string>
#include <vector>

namespace hosted_state_preset
{
std::string ProposedName(instrument_id instance)
{
    HostedInstruments* instruments = HostedInstruments::Get();
    if (instruments->GetPluginObject(instance) != nullptr) return kDefaultName;
    VST2Plugin* vst2 = instruments->GetVST2Object(instance);
    if (vst2 == nullptr) return {};
    std::array<char, 256> name{};
    vst2->GetProgram(name.data(), static_cast<int32_t>(name.size()));
    // Guarantees a terminator, so a program name that fills all 256 bytes is cut to 255
    // characters.
    name.back() = 0;
    return name.data();
}

Result SaveStateAsInstrument(instrument_id instance, int32_t channel, const char* name, Instrument** preset)
{
    // Cleared before any check, so the caller sees null after every result other than Saved.
    if (preset != nullptr) *preset = nullptr;
    if (name == nullptr || *name == 0) return Result::NothingToSave;
    HostedInstruments* instruments = HostedInstruments::Get();
    // Only a running instance has a state to give: a silent record keeps a stored one it cannot play.
    if (instruments->GetPluginObject(instance) == nullptr && instruments->GetVST2Object(instance) == nullptr)
        return Result::NothingToSave;
    const std::string path = instruments->GetPath(instance);
    const std::vector<uint8_t> state = instruments->GetInstanceState(instance);
    InstrumentDB* database = GetInstrumentDB();
    // A missing database or an empty path ends as Failed, not NothingToSave, because the instance
    // itself was found.
    Instrument* made =
        database == nullptr || path.empty()
            ? nullptr
            : database->CreatePresetFromState(path.c_str(), state.data(), static_cast<int32_t>(state.size()),
                                              name, channel);
    if (made == nullptr) return Result::Failed;
    if (preset != nullptr) *preset = made;
    return Result::Saved;
}
} // namespace hosted_state_preset
