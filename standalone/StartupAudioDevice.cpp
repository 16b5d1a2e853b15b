#include "standalone/StartupAudioDevice.h"

#include "playback/AudioOutputDevices.h"
#include "standalone/audio/HostAPITable.h"

#include <string_view>

namespace
{

struct legacy_api_row
{
    const char* name;
    int32_t code;
    bool resetsFormat; // the device's own rate and buffer length
};

// Settings written by builds for other systems name their host APIs; each maps to the Linux API in its place.
constexpr legacy_api_row kLegacyAPIs[] = {
    {"Internal ASIO", device_code::kJack, true},
    {"ASIO", device_code::kJack, false},
    {"Windows MME", device_code::kAlsa, false},
    {"MME", device_code::kAlsa, false},
    {"Windows WASAPI", device_code::kAlsaShared, false},
    {"WASAPI", device_code::kAlsaShared, false},
    {"WASAPI Exclusive", device_code::kAlsaExclusive, false},
};

} // namespace

StartupAudioDevice ResolveStartupAudioDevice(const char* hostAPI, const char* device, int32_t sampleRate,
                                             int32_t bufferMilliseconds, bool jackServerRunning)
{
    StartupAudioDevice chosen;
    const std::string_view name = hostAPI != nullptr ? hostAPI : "";
    chosen.device.SetTo(device != nullptr ? device : "");
    chosen.sampleRate = sampleRate;
    chosen.bufferMilliseconds = bufferMilliseconds;
    if (host_api::CodeOf(name) != 0)
    {
        chosen.hostAPI.SetTo(hostAPI);
        return chosen;
    }
    if (jackServerRunning && chosen.device.IsEmpty())
    {
        chosen.hostAPI.SetTo(host_api::NameOf(device_code::kJack));
        chosen.sampleRate = 0;
        chosen.bufferMilliseconds = 0;
        return chosen;
    }
    for (const legacy_api_row& row : kLegacyAPIs)
    {
        if (name != row.name) continue;
        chosen.hostAPI.SetTo(host_api::NameOf(row.code));
        if (row.resetsFormat)
        {
            chosen.sampleRate = 0;
            chosen.bufferMilliseconds = 0;
        }
        // A device of another system's API means nothing here.
        chosen.device.SetTo(row.code == device_code::kAlsa ? host_api::kDefaultDevice : "");
        return chosen;
    }
    chosen.hostAPI.SetTo(host_api::NameOf(host_api::kDefaultCode));
    chosen.device.SetTo(host_api::kDefaultDevice);
    return chosen;
}
