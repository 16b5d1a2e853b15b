#pragma once

#include "AudioDeviceFakes.h"

#include "framework/PString.h"
#include "playback/AudioRenderer.h"
#include "standalone/audio/AudioDeviceEngine.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// An output interface with the standalone's device side on fake back-ends. The fakes and the record of
// waits outlive the renderer, whose device side calls them until it goes.
struct DeviceRig
{
    FakeJackDriver jack;
    FakeBlockingOutput* blocking = nullptr;
    FakeStreamOutput* stream = nullptr;
    std::vector<int32_t> waits;
    AudioRenderer renderer;
    AudioDeviceEngine* engine = nullptr;

    explicit DeviceRig(bool withJack = true, bool startRenderThread = false)
    {
        AudioBackends backends;
        if (withJack) backends.asio = jack.Dispatch();
        auto blockingOutput = std::make_unique<FakeBlockingOutput>();
        auto streamOutput = std::make_unique<FakeStreamOutput>();
        blocking = blockingOutput.get();
        stream = streamOutput.get();
        backends.blocking = std::move(blockingOutput);
        backends.stream = std::move(streamOutput);
        AudioDeviceEngine::Options options;
        options.sleep = [this](int32_t milliseconds) { waits.push_back(milliseconds); };
        options.startRenderThread = startRenderThread;
        auto devices = std::make_unique<AudioDeviceEngine>(renderer, std::move(backends), std::move(options));
        engine = devices.get();
        renderer.AttachDevices(std::move(devices));
        renderer.AttachASIO(nullptr);
    }

    std::pair<std::string, std::string> Current()
    {
        PString api;
        PString device;
        renderer.GetCurrentDevice(&api, &device);
        return {api.String(), device.String()};
    }
};
