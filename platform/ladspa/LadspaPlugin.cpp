#include "platform/ladspa/LadspaPlugin.h"

#include <ladspa.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace
{

// A port's default as its hints give it, at the instance's rate for ports that scale with it.
float PortDefault(const LADSPA_PortRangeHint& hint, int32_t sampleRate)
{
    const LADSPA_PortRangeHintDescriptor hints = hint.HintDescriptor;
    const float scale = LADSPA_IS_HINT_SAMPLE_RATE(hints) ? static_cast<float>(sampleRate) : 1.0f;
    const float low = hint.LowerBound * scale;
    const float high = hint.UpperBound * scale;
    // The hints' own weighting: a logarithmic port blends in the log domain.
    auto between = [&](float share)
    {
        if (LADSPA_IS_HINT_LOGARITHMIC(hints) && low > 0 && high > 0)
            return std::exp(std::log(low) * (1 - share) + std::log(high) * share);
        return low * (1 - share) + high * share;
    };
    switch (hints & LADSPA_HINT_DEFAULT_MASK)
    {
    case LADSPA_HINT_DEFAULT_MINIMUM:
        return low;
    case LADSPA_HINT_DEFAULT_LOW:
        return between(0.25f);
    case LADSPA_HINT_DEFAULT_MIDDLE:
        return between(0.5f);
    case LADSPA_HINT_DEFAULT_HIGH:
        return between(0.75f);
    case LADSPA_HINT_DEFAULT_MAXIMUM:
        return high;
    case LADSPA_HINT_DEFAULT_0:
        return 0.0f;
    case LADSPA_HINT_DEFAULT_1:
        return 1.0f;
    case LADSPA_HINT_DEFAULT_100:
        return 100.0f;
    case LADSPA_HINT_DEFAULT_440:
        return 440.0f;
    default:
        return LADSPA_IS_HINT_BOUNDED_BELOW(hints) ? low : 0.0f;
    }
}

} // namespace

std::vector<std::string> LadspaSearchPath()
{
    std::vector<std::string> folders;
    if (const char* path = std::getenv("LADSPA_PATH"))
    {
        std::istringstream parts{std::string(path)};
        std::string folder;
        while (std::getline(parts, folder, ':'))
            if (!folder.empty()) folders.push_back(folder);
        return folders;
    }
    return {"/usr/lib/ladspa", "/usr/local/lib/ladspa"};
}

std::shared_ptr<LadspaPlugin> LadspaPlugin::Open(const std::string& fileName, const std::string& label,
                                                 std::string* error)
{
    for (const std::string& folder : LadspaSearchPath())
    {
        const std::filesystem::path path = std::filesystem::path(folder) / fileName;
        std::error_code missing;
        if (!std::filesystem::is_regular_file(path, missing)) continue;
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            const char* why = dlerror();
            if (error != nullptr) *error = path.string() + ": " + (why != nullptr ? why : "cannot be loaded");
            return nullptr;
        }
        auto entry = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(library, "ladspa_descriptor"));
        for (unsigned long index = 0; entry != nullptr; ++index)
        {
            const LADSPA_Descriptor* descriptor = entry(index);
            if (descriptor == nullptr) break;
            if (descriptor->Label != nullptr && label == descriptor->Label)
                return std::shared_ptr<LadspaPlugin>(new LadspaPlugin(library, descriptor, path.string()));
        }
        dlclose(library);
        if (error != nullptr)
            *error = path.string() + ": " +
                     (entry == nullptr ? "is not a LADSPA library" : "holds no plug-in labelled " + label);
        return nullptr;
    }
    if (error != nullptr)
        *error = fileName +
                 " is in none of the folders LADSPA plug-ins are looked for in ($LADSPA_PATH, else " +
                 "/usr/lib/ladspa and /usr/local/lib/ladspa)";
    return nullptr;
}

LadspaPlugin::LadspaPlugin(void* library, const LADSPA_Descriptor* descriptor, std::string path)
    : fLibrary(library), fDescriptor(descriptor), fPath(std::move(path))
{
}

LadspaPlugin::~LadspaPlugin()
{
    dlclose(fLibrary);
}

int32_t LadspaPlugin::Port(const std::string& name) const
{
    for (unsigned long port = 0; port < fDescriptor->PortCount; ++port)
        if (fDescriptor->PortNames[port] != nullptr && name == fDescriptor->PortNames[port])
            return static_cast<int32_t>(port);
    return -1;
}

LadspaInstance::LadspaInstance(std::shared_ptr<LadspaPlugin> plugin, int32_t sampleRate)
    : fPlugin(std::move(plugin)), fSampleRate(sampleRate)
{
    const LADSPA_Descriptor& descriptor = fPlugin->Descriptor();
    fControls.assign(descriptor.PortCount, 0.0f);
    fHandle = descriptor.instantiate(&descriptor, static_cast<unsigned long>(sampleRate));
    if (fHandle == nullptr) return;
    for (unsigned long port = 0; port < descriptor.PortCount; ++port)
    {
        // Every control port is connected, outputs too: a plug-in may write them on each run.
        if (!LADSPA_IS_PORT_CONTROL(descriptor.PortDescriptors[port])) continue;
        fControls[port] = PortDefault(descriptor.PortRangeHints[port], sampleRate);
        descriptor.connect_port(fHandle, port, &fControls[port]);
    }
}

LadspaInstance::~LadspaInstance()
{
    if (fHandle == nullptr) return;
    const LADSPA_Descriptor& descriptor = fPlugin->Descriptor();
    if (fActive && descriptor.deactivate != nullptr) descriptor.deactivate(fHandle);
    descriptor.cleanup(fHandle);
}

void LadspaInstance::SetControl(int32_t port, float value)
{
    if (port < 0 || static_cast<size_t>(port) >= fControls.size()) return;
    const LADSPA_PortRangeHint& hint = fPlugin->Descriptor().PortRangeHints[port];
    const float scale =
        LADSPA_IS_HINT_SAMPLE_RATE(hint.HintDescriptor) ? static_cast<float>(fSampleRate) : 1.0f;
    if (LADSPA_IS_HINT_BOUNDED_BELOW(hint.HintDescriptor)) value = std::max(value, hint.LowerBound * scale);
    if (LADSPA_IS_HINT_BOUNDED_ABOVE(hint.HintDescriptor)) value = std::min(value, hint.UpperBound * scale);
    fControls[static_cast<size_t>(port)] = value;
}

void LadspaInstance::ConnectAudio(int32_t port, float* buffer)
{
    if (fHandle == nullptr || port < 0 || static_cast<size_t>(port) >= fControls.size()) return;
    fPlugin->Descriptor().connect_port(fHandle, static_cast<unsigned long>(port), buffer);
}

void LadspaInstance::Activate()
{
    if (fHandle == nullptr) return;
    const LADSPA_Descriptor& descriptor = fPlugin->Descriptor();
    if (fActive && descriptor.deactivate != nullptr) descriptor.deactivate(fHandle);
    if (descriptor.activate != nullptr) descriptor.activate(fHandle);
    fActive = true;
}

void LadspaInstance::Run(int32_t frames)
{
    if (fHandle == nullptr || frames <= 0) return;
    fPlugin->Descriptor().run(fHandle, static_cast<unsigned long>(frames));
}
