#pragma once

#include "playback/AudioOutputDevices.h"

#include <cstdint>
#include <span>
#include <string_view>

// The one table of host APIs: every place that names a host API, lists them or tells them apart goes
// through a device code (device_code) and this table, never through the text of a name.
namespace host_api
{

struct Entry
{
    int32_t code;
    const char* name;       // shown to the user and stored in the preferences
    const char* deviceName; // reported as the device when no device of its own is known
    // The callback driver: its own rate and period apply when it is chosen, it has output channel pairs
    // and a control panel button.
    bool callbackDriver;
    // The buffer length set when the API is chosen (0: keep the preference): writes that block need room.
    int32_t chosenBufferMilliseconds;
    // The buffer is the sound server's: the buffer-size menu is disabled.
    bool serverBuffer;
};

inline constexpr Entry kEntries[] = {
    {device_code::kDefault, "Default API", "Default Device", false, 0, false},
    {device_code::kDisabled, "Audio Disabled", "Audio Disabled", false, 0, false},
    {device_code::kJack, "JACK", nullptr, true, 0, false},
    {device_code::kAlsa, "ALSA", nullptr, false, 30, false},
    {device_code::kAlsaShared, "ALSA Shared", nullptr, false, 0, true},
    {device_code::kAlsaExclusive, "ALSA Exclusive", nullptr, false, 0, false},
};

// Besides "Audio Disabled", SetDevice takes this name for turning audio off.
inline constexpr const char* kNoneName = "None";
inline constexpr const char* kUnknownName = "N/A";

// The host API of a fresh start: ALSA blocking writes on the "default" PCM.
inline constexpr int32_t kDefaultCode = device_code::kAlsa;
inline constexpr const char* kDefaultDevice = "default";

// The listing, in index order, with and without the callback driver.
inline constexpr int32_t kListedWithJack[] = {device_code::kJack, device_code::kAlsa,
                                              device_code::kAlsaShared, device_code::kAlsaExclusive};

constexpr const Entry* Find(int32_t code)
{
    for (const Entry& entry : kEntries)
        if (entry.code == code) return &entry;
    return nullptr;
}

// "N/A" for a code outside the table.
constexpr const char* NameOf(int32_t code)
{
    const Entry* entry = Find(code);
    return entry != nullptr ? entry->name : kUnknownName;
}

// The code of a host API name as SetDevice reads it: "None" is audio disabled too; 0 for any other name.
constexpr int32_t CodeOf(std::string_view name)
{
    if (name == kNoneName) return device_code::kDisabled;
    for (const Entry& entry : kEntries)
        if (entry.code != device_code::kDefault && name == entry.name) return entry.code;
    return 0;
}

// The entry of a host API name (as CodeOf reads it), or null.
constexpr const Entry* FindByName(std::string_view name)
{
    const int32_t code = CodeOf(name);
    return code != 0 ? Find(code) : nullptr;
}

// The listed host APIs: the callback driver only when it has drivers.
constexpr std::span<const int32_t> Listed(bool jackPresent)
{
    const std::span<const int32_t> all(kListedWithJack);
    return jackPresent ? all : all.subspan(1);
}

} // namespace host_api
