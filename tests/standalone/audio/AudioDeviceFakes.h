#pragma once

#include "standalone/audio/AudioBackends.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Back-ends that answer as a test sets them up and record what the device side asked of them.

// The callback driver's dispatcher, behind its numbered operations.
struct FakeJackDriver
{
    std::vector<std::string> drivers = {"system", "studio"};
    float rate = 48000.0f;
    float rateAfterOpen = 0.0f;      // > 0: the rate the driver reports once open
    int32_t bufferSize = 256;        // the current size
    int32_t bufferSizeAfterOpen = 0; // > 0: the size the driver reports once open
    int32_t minimum = 0, maximum = 0, granularity = 0;
    int64_t openResult = 0;
    int64_t controlPanelResult = 0; // what the driver's control panel answers
    bool open = false;
    bool running = false;
    int64_t openedDriver = -1; // the index of the last open
    int64_t outputMask = -1;
    int64_t inputMask = -1;
    int32_t outputChannels = 2;
    int32_t inputChannels = 0;
    std::vector<int32_t> operations;
    std::vector<int64_t> sizeRequests;
    std::function<void()> onStart; // told as the driver starts, before its first block

    ASIODispatchFunction Dispatch()
    {
        return [this](int32_t operation, int64_t value, void* pointer) -> int64_t
        {
            operations.push_back(operation);
            switch (operation)
            {
            case asio_operation::kDriverCount:
                return static_cast<int64_t>(drivers.size());
            case asio_operation::kDriverName:
                if (value < 0 || value >= static_cast<int64_t>(drivers.size()))
                {
                    std::strcpy(static_cast<char*>(pointer), "Out Of Range");
                    return -1;
                }
                std::strcpy(static_cast<char*>(pointer), drivers[static_cast<size_t>(value)].c_str());
                return 0;
            case asio_operation::kOpenDriver:
                openedDriver = value;
                if (openResult < 0) return openResult;
                open = true;
                if (rateAfterOpen != 0.0f) rate = rateAfterOpen;
                if (bufferSizeAfterOpen != 0) bufferSize = bufferSizeAfterOpen;
                return 0;
            case asio_operation::kCloseDriver:
                open = false;
                running = false;
                return 0;
            case asio_operation::kStart:
                running = true;
                if (onStart) onStart();
                return 0;
            case asio_operation::kControlPanel:
                return controlPanelResult;
            case asio_operation::kStop:
                running = false;
                return 0;
            case asio_operation::kBufferSize:
                if (value != 0)
                {
                    sizeRequests.push_back(value);
                    bufferSize = static_cast<int32_t>(value);
                    return 0;
                }
                switch (reinterpret_cast<intptr_t>(pointer))
                {
                case 0:
                    return bufferSize;
                case 1:
                    return minimum;
                case 2:
                    return maximum;
                case 3:
                    return granularity;
                default:
                    return 0;
                }
            case asio_operation::kSampleRate:
                if (value != 0)
                    rate = static_cast<float>(value);
                else
                    *static_cast<float*>(pointer) = rate;
                return 0;
            case asio_operation::kChannelMasks:
                inputMask = value;
                outputMask = reinterpret_cast<intptr_t>(pointer);
                return 0;
            case asio_operation::kChannelCounts:
                *reinterpret_cast<int32_t*>(static_cast<intptr_t>(value)) = open ? inputChannels : 0;
                *static_cast<int32_t*>(pointer) = open ? outputChannels : 0;
                return open ? 0 : -1;
            case asio_operation::kOutputChannelName:
                std::snprintf(static_cast<char*>(pointer), asio_operation::kChannelNameBytes, "out%d",
                              static_cast<int>(value) + 1);
                return 0;
            default:
                return 0;
            }
        };
    }
};

struct FakeBlockingOutput final : BlockingOutputBackend
{
    std::vector<std::string> devices = {"default", "front:CARD=Test"};
    int32_t openResult = 0;
    int32_t openedRate = 48000;
    int32_t framesPerBuffer = 1200;
    std::string openName;
    int32_t resets = 0;
    int32_t closes = 0;
    StreamFillCallbackFunction fill = nullptr;

    int32_t GetDeviceCount() override { return static_cast<int32_t>(devices.size()); }
    const char* GetDeviceName(int32_t index) override
    {
        return devices.at(static_cast<size_t>(index)).c_str();
    }
    int32_t OpenDevice(const char* name, int32_t, int32_t, StreamFillCallbackFunction callback,
                       int32_t) override
    {
        openedHeld = std::exchange(holdNext, false);
        fill = callback;
        openName = openResult < 0 ? "" : name;
        return openResult;
    }
    const char* GetOpenDeviceName() override { return openName.c_str(); }
    int32_t GetOpenedRate() override { return openedRate; }
    int32_t GetFramesPerBuffer() override { return framesPerBuffer; }
    void Reset() override { ++resets; }
    void Close() override { ++closes; }
    // Whether the last open was held, and what the test hears as a held device starts.
    bool holdNext = false;
    bool openedHeld = false;
    std::function<void()> onStart;
    void HoldNextStart() override { holdNext = true; }
    int32_t StartDevice() override
    {
        if (onStart) onStart();
        return 0;
    }
};

struct FakeStreamOutput final : StreamOutputBackend
{
    std::vector<std::string> devices = {"default", "hw:CARD=Test"};
    int32_t errorCode = 0;
    int32_t rate = 44100;
    int32_t bufferFrames = 441;
    bool hasStream = false;
    bool lastShared = false;
    int32_t stops = 0;

    int32_t GetRenderDeviceCount() override { return static_cast<int32_t>(devices.size()); }
    const char* GetRenderDeviceName(int32_t index) override
    {
        return index >= 0 && index < GetRenderDeviceCount() ? devices[static_cast<size_t>(index)].c_str()
                                                            : nullptr;
    }
    int32_t OpenStream(const char* name, int32_t, int32_t, StreamFillCallbackFunction, bool shared) override
    {
        openedHeld = std::exchange(holdNext, false);
        lastShared = shared;
        hasStream = false;
        for (const std::string& device : devices)
            if (device == name) hasStream = true;
        return hasStream ? errorCode : -1;
    }
    bool HasStream() override { return hasStream; }
    int32_t GetStreamErrorCode() override { return errorCode; }
    int32_t GetStreamSampleRate() override { return rate; }
    int32_t GetStreamBufferFrames() override { return hasStream ? bufferFrames : 0; }
    void StopStream() override { ++stops; }
    bool holdNext = false;
    bool openedHeld = false;
    std::function<void()> onStart;
    void HoldNextStart() override { holdNext = true; }
    void StartHeldStream() override
    {
        if (onStart) onStart();
    }
};
