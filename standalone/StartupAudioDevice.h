#pragma once

#include "framework/PString.h"

#include <cstdint>

// The audio device the start-up asks for, from the editor's stored choice. Names of host APIs of other
// builds are read as the Linux API that takes their place; "Internal ASIO" also comes up with the device's
// own rate and buffer; a name nobody knows gives the default API and device.
// Settings that name no device (no host API of this system's own and no device, as on a first start) open a
// running JACK server when one answers, with the server's rate and period: on a desktop that runs one, ALSA's
// "default" device is usually the sound card the server already holds.
struct StartupAudioDevice
{
    PString hostAPI;
    PString device;
    int32_t sampleRate = 0;
    int32_t bufferMilliseconds = 0;
};

StartupAudioDevice ResolveStartupAudioDevice(const char* hostAPI, const char* device, int32_t sampleRate,
                                             int32_t bufferMilliseconds, bool jackServerRunning);
