#include "playback/SharedEffects.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// The module, opened once for the process and never closed: FluidSynth opens the same file for its plug-ins,
// which then share its slots.
struct Module
{
    std::string path;
    std::string error;
    send_bus::TakeSlotFunction takeSlot = nullptr;
    send_bus::SlotFunction slot = nullptr;
    send_bus::GiveBackSlotFunction giveBackSlot = nullptr;
};

// Where the module may be: beside the object this code is part of (the plug-in's module in its bundle, or the
// program) and the running program, then the build tree's own copy, for the tests and benchmarks run from
// there.
std::vector<std::string> Candidates()
{
    std::vector<std::string> candidates;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Candidates), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/')
        candidates.push_back(
            (std::filesystem::path(info.dli_fname).parent_path() / send_bus::kModuleName).string());
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
    {
        const std::string beside = (program.parent_path() / send_bus::kModuleName).string();
        if (std::find(candidates.begin(), candidates.end(), beside) == candidates.end())
            candidates.push_back(beside);
    }
#ifdef VQ_SEND_BUS_BUILT_MODULE
    candidates.emplace_back(VQ_SEND_BUS_BUILT_MODULE);
#endif
    return candidates;
}

// The first of the candidates that opens as the module.
Module Open(const std::vector<std::string>& candidates)
{
    Module module;
    for (const std::string& path : candidates)
    {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) continue;
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            const char* why = dlerror();
            module.error = path + " does not load: " + (why != nullptr ? why : "no reason given");
            continue;
        }
        module.takeSlot =
            reinterpret_cast<send_bus::TakeSlotFunction>(dlsym(library, send_bus::kTakeSlotSymbol));
        module.slot = reinterpret_cast<send_bus::SlotFunction>(dlsym(library, send_bus::kSlotSymbol));
        module.giveBackSlot =
            reinterpret_cast<send_bus::GiveBackSlotFunction>(dlsym(library, send_bus::kGiveBackSlotSymbol));
        if (module.takeSlot == nullptr || module.slot == nullptr || module.giveBackSlot == nullptr)
        {
            module = Module{};
            module.error = path + " is not the send bus module";
            dlclose(library);
            continue;
        }
        module.path = path;
        module.error.clear();
        return module;
    }
    if (module.error.empty())
        module.error = candidates.size() == 1 ? candidates.front() + " was not found"
                                              : std::string(send_bus::kModuleName) + " was not found";
    return module;
}

// The module the synthesisers made now use: the file VQ_SEND_BUS_MODULE names, when it names one (where an
// installation keeps it elsewhere; only that file is tried), else the first found beside us. Each is opened
// once for the process.
const Module& TheModule()
{
    static std::mutex lock;
    static std::map<std::string, Module> named;
    const char* name = std::getenv("VQ_SEND_BUS_MODULE");
    if (name == nullptr || *name == 0)
    {
        static const Module found = Open(Candidates());
        return found;
    }
    const std::lock_guard guard(lock);
    auto at = named.find(name);
    if (at == named.end()) at = named.emplace(name, Open({name})).first;
    return at->second;
}

// Links one bus's plug-in in place on the synthesiser's send bus, reading the slot.
bool AddBusPlugin(fluid_ladspa_fx_t* fx, const Module& module, const char* effect, const char* label,
                  const char* hostPort, int32_t slot)
{
    return fluid_ladspa_add_effect(fx, effect, module.path.c_str(), label) == FLUID_OK &&
           fluid_ladspa_effect_link(fx, effect, send_bus::kInputPort, hostPort) == FLUID_OK &&
           fluid_ladspa_effect_link(fx, effect, send_bus::kOutputPort, hostPort) == FLUID_OK &&
           fluid_ladspa_effect_set_control(fx, effect, send_bus::kSlotPort, static_cast<float>(slot)) ==
               FLUID_OK;
}
} // namespace

std::unique_ptr<SharedEffects> SharedEffects::Make(bool reverb, bool chorus, double rate, std::string& reason)
{
    if (!reverb && !chorus)
    {
        reason = "neither reverb nor chorus is on";
        return nullptr;
    }
    const Module& module = TheModule();
    if (module.path.empty())
    {
        reason = module.error;
        return nullptr;
    }
    std::unique_ptr<SharedEffects> effects(new SharedEffects);
    effects->fGiveBackSlot = module.giveBackSlot;
    effects->fReverb = reverb;
    effects->fChorus = chorus;
    effects->fSlotIndex = module.takeSlot();
    effects->fSlot = module.slot(effects->fSlotIndex);
    if (effects->fSlot == nullptr)
    {
        reason = "every slot of the send bus module is taken";
        return nullptr;
    }
    fluid_settings_t* settings = new_fluid_settings();
    effects->fSettings = settings;
    fluid_settings_setint(settings, "synth.reverb.active", reverb ? 1 : 0);
    fluid_settings_setint(settings, "synth.chorus.active", chorus ? 1 : 0);
    fluid_settings_setnum(settings, "synth.sample-rate", rate);
    fluid_settings_setint(settings, "synth.ladspa.active", 1);
    fluid_settings_setint(settings, "synth.threadsafe-api", 0);
    fluid_settings_setint(settings, "synth.polyphony", 1);
    effects->fSynth = new_fluid_synth(settings);
    // A new synthesiser's reverb may hold what its memory held before until it is reset.
    if (effects->fSynth != nullptr) fluid_synth_system_reset(effects->fSynth);
    fluid_ladspa_fx_t* fx = effects->fSynth != nullptr ? fluid_synth_get_ladspa_fx(effects->fSynth) : nullptr;
    if (fx == nullptr)
    {
        reason = "FluidSynth has no LADSPA host";
        return nullptr;
    }
    const bool linked = (!reverb || AddBusPlugin(fx, module, "reverb-bus", send_bus::kReverbLabel,
                                                 "Reverb:Send", effects->fSlotIndex)) &&
                        (!chorus || AddBusPlugin(fx, module, "chorus-bus", send_bus::kChorusLabel,
                                                 "Chorus:Send", effects->fSlotIndex));
    if (!linked || fluid_ladspa_activate(fx) != FLUID_OK)
    {
        reason = "FluidSynth's LADSPA host did not take " + module.path;
        return nullptr;
    }
    // FluidSynth's order: reverb left, reverb right, chorus left, chorus right.
    effects->fEffectPointers = {effects->Buffer(2), effects->Buffer(4), effects->Buffer(3),
                                effects->Buffer(5)};
    return effects;
}

SharedEffects::~SharedEffects()
{
    if (fSynth != nullptr) delete_fluid_synth(fSynth);
    if (fSettings != nullptr) delete_fluid_settings(fSettings);
    if (fSlotIndex >= 0) fGiveBackSlot(fSlotIndex);
}

void SharedEffects::Run(int32_t frames)
{
    frames = std::clamp(frames, 0, RosterRenderState::kLongestRunFrames);
    for (size_t effect = 0; effect < 4; ++effect)
        std::fill_n(Buffer(2 + effect), frames, -0.0f);
    fSlot->frames = frames;
    fSlot->taken[0] = fSlot->taken[1] = 0;
    std::array<float*, 2> dry = {Buffer(6), Buffer(7)};
    fluid_synth_process(fSynth, frames, 4, fEffectPointers.data(), 2, dry.data());
}

void SharedEffects::Render(int32_t frames)
{
    fSlot->sends[send_bus::kReverb] = Sends(send_bus::kReverb);
    fSlot->sends[send_bus::kChorus] = Sends(send_bus::kChorus);
    Run(frames);
}

void SharedEffects::SetSampleRate(float rate)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    fluid_synth_set_sample_rate(fSynth, rate);
#pragma GCC diagnostic pop
}

void SharedEffects::Warm(int32_t frames)
{
    fSlot->sends[send_bus::kReverb] = fSlot->sends[send_bus::kChorus] = nullptr;
    if (fReverb) fluid_synth_reverb_on(fSynth, -1, 0);
    if (fChorus) fluid_synth_chorus_on(fSynth, -1, 0);
    Run(frames);
    if (fReverb) fluid_synth_reverb_on(fSynth, -1, 1);
    if (fChorus) fluid_synth_chorus_on(fSynth, -1, 1);
}
