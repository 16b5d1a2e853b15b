/*
 * Plays a callback audio driver and its driver list, and catches the messages posted to a looper,
 * so that a test can set the answers first and check the requests later. The list makes drivers
 * that hold a reference to one shared setup: they look up their answers there at call time and
 * write the calls, buffers and callbacks back into it. After a successful CreateBuffers a test can
 * reach the sample halves and the callbacks through the setup and act as the hardware. The
 * notification record is separate and has its own lock, since messages are recorded while a test
 * waits.
 */
#pragma once

#include "framework/PLooper.h"
#include "platform/audio/AsioLikeDriver.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A callback driver that answers as a test sets it up and keeps what the dispatcher asked of it. The setup
// outlives the drivers loaded from it, so a test reads it after the dispatcher closed the driver.
struct FakeAsioSetup
{
    // Answers.
    bool loadFails = false;
    bool initOK = true;
    int32_t inputs = 2;
    int32_t outputs = 2;
    int32_t minimum = 64, maximum = 2048, preferred = 256, granularity = 64;
    double rate = 48000.0;
    bool rateIsFixed = false; // SetSampleRate refuses every other rate (as a JACK server does)
    int32_t channelsResult = asio_result::kOK;
    int32_t bufferSizeResult = asio_result::kOK;
    int32_t createResult = asio_result::kOK;
    bool refuseOtherSizes = false;  // createBuffers refuses every size but the preferred one
    // Channels are named from 0 up, so -1 matches none of them.
    int32_t failChannelInfoOf = -1; // this channel's info query fails
    int32_t startResult = asio_result::kOK;
    int32_t controlPanelResult = 7;
    int32_t outputReadyResult = asio_result::kNotPresent;
    int32_t sampleType = asio_sample_type::kFloat32LSB;
    bool lost = false;

    // Record.
    std::vector<std::string> calls;
    // A copy of the descriptions with their buffer pointers filled in; these point into storage
    // and hold until the next successful CreateBuffers.
    std::vector<AsioBufferInfo> created;
    int32_t createdFrames = 0;
    // Null before buffers are created and again after they are disposed; otherwise the caller's
    // own pointer, not a copy of what it points to.
    AsioLikeCallbacks* callbacks = nullptr;
    std::vector<std::vector<uint8_t>> storage; // two halves per description
    int32_t outputReadyCalls = 0;
    int32_t drivers = 0; // alive

    // Description i owns entries 2i and 2i + 1, so description 1, half 1 is storage[3]. Needs a
    // description that was created and a half of 0 or 1.
    uint8_t* Half(size_t description, int32_t half)
    {
        return storage[2 * description + static_cast<size_t>(half)].data();
    }
};

class FakeAsioDriver final : public AsioLikeDriver
{
public:
    explicit FakeAsioDriver(FakeAsioSetup& setup) : fSetup(setup) { ++fSetup.drivers; }
    ~FakeAsioDriver() override { --fSetup.drivers; }

    bool Init(void*) override
    {
        fSetup.calls.push_back("init");
        return fSetup.initOK;
    }
    std::string DriverName() const override { return "Fake Driver"; }
    int32_t DriverVersion() const override { return 3; }
    std::string ErrorMessage() const override { return "fake failure"; }
    int32_t Start() override
    {
        fSetup.calls.push_back("start");
        return fSetup.startResult;
    }
    int32_t Stop() override
    {
        fSetup.calls.push_back("stop");
        return 0;
    }
    int32_t GetChannels(int32_t* inputs, int32_t* outputs) override
    {
        *inputs = fSetup.inputs;
        *outputs = fSetup.outputs;
        // The counts are filled in even when this result is a failure.
        return fSetup.channelsResult;
    }
    int32_t GetBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                          int32_t* granularity) override
    {
        *minimum = fSetup.minimum;
        *maximum = fSetup.maximum;
        *preferred = fSetup.preferred;
        *granularity = fSetup.granularity;
        return fSetup.bufferSizeResult;
    }
    int32_t GetSampleRate(double* rate) override
    {
        *rate = fSetup.rate;
        return 0;
    }
    int32_t SetSampleRate(double rate) override
    {
        // With a fixed rate of 48000, asking for 48000 still succeeds, while 44100 is refused and
        // leaves the rate as it was.
        if (fSetup.rateIsFixed && rate != fSetup.rate) return asio_result::kInvalidMode;
        fSetup.rate = rate;
        return 0;
    }
    int32_t GetChannelInfo(AsioChannelInfo* info) override
    {
        if (info->channel == fSetup.failChannelInfoOf) return asio_result::kInvalidParameter;
        info->type = fSetup.sampleType;
        // The name counts from 1: input channel 0 becomes "In 1".
        std::snprintf(info->name, sizeof(info->name), "%s %d", info->isInput ? "In" : "Out",
                      info->channel + 1);
        return 0;
    }
    int32_t CreateBuffers(AsioBufferInfo* infos, int32_t count, int32_t frames,
                          AsioLikeCallbacks* callbacks) override
    {
        fSetup.calls.push_back("create");
        // Both refusals come after the call is noted but before the setup changes, so a failed
        // attempt shows in calls and leaves earlier buffers and callbacks in place.
        if (fSetup.createResult != 0) return fSetup.createResult;
        if (fSetup.refuseOtherSizes && frames != fSetup.preferred) return asio_result::kInvalidMode;
        // Eight bytes a frame leave room to spare for 32-bit samples: 256 frames give halves of
        // 2048 bytes, of which floats fill 1024. The non-zero fill keeps a half nobody wrote from
        // looking like silence.
        fSetup.storage.assign(static_cast<size_t>(count) * 2,
                              std::vector<uint8_t>(static_cast<size_t>(frames) * 8, 0xAB));
        for (int32_t i = 0; i < count; ++i)
        {
            infos[i].buffers[0] = fSetup.storage[2 * static_cast<size_t>(i)].data();
            infos[i].buffers[1] = fSetup.storage[2 * static_cast<size_t>(i) + 1].data();
        }
        // Copied only after the loop, so that the record carries the buffer pointers too.
        fSetup.created.assign(infos, infos + count);
        fSetup.createdFrames = frames;
        fSetup.callbacks = callbacks;
        return 0;
    }
    int32_t DisposeBuffers() override
    {
        fSetup.calls.push_back("dispose");
        // Only the callbacks are cleared; storage and created stay readable after the dispose.
        fSetup.callbacks = nullptr;
        return 0;
    }
    int32_t ControlPanel() override { return fSetup.controlPanelResult; }
    int32_t OutputReady() override
    {
        ++fSetup.outputReadyCalls;
        return fSetup.outputReadyResult;
    }
    int32_t GetSamplePosition(int64_t* position, int64_t* systemTime) override
    {
        *position = 0;
        *systemTime = 0;
        return 0;
    }
    bool IsLost() const override { return fSetup.lost; }

private:
    FakeAsioSetup& fSetup;
};

class FakeAsioDriverList final : public AsioLikeDriverList
{
public:
    FakeAsioDriverList(FakeAsioSetup& setup, std::vector<std::string> names)
        : fSetup(setup), fNames(std::move(names))
    {
    }
    int32_t Count() override { return static_cast<int32_t>(fNames.size()); }
    // An index out of range throws here, whereas Load answers it with null.
    std::string Name(int32_t index) override { return fNames.at(static_cast<size_t>(index)); }
    std::unique_ptr<AsioLikeDriver> Load(int32_t index) override
    {
        if (fSetup.loadFails || index < 0 || index >= Count()) return nullptr;
        // Whatever the index, the driver works on the same setup, so drivers alive together share
        // answers and records.
        return std::make_unique<FakeAsioDriver>(fSetup);
    }

private:
    FakeAsioSetup& fSetup;
    std::vector<std::string> fNames;
};

// A looper that keeps the codes of the messages posted to it. Made with new; Quit ends and deletes it.
struct NotificationRecord
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint32_t> codes;

    static bool Record(void* data, PMessage* message)
    {
        auto* record = static_cast<NotificationRecord*>(data);
        std::lock_guard<std::mutex> hold(record->lock);
        record->codes.push_back(message->what);
        record->changed.notify_all();
        return true;
    }

    std::vector<uint32_t> Codes()
    {
        std::lock_guard<std::mutex> hold(lock);
        return codes;
    }

    // Whether the code arrived within the time.
    bool WaitFor(uint32_t code, std::chrono::milliseconds limit)
    {
        // The codes are searched before any waiting, so one that arrived earlier counts. Codes are
        // never removed: a second wait for the same code returns at once, and telling repeats
        // apart takes a count over Codes().
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, limit,
                                [&] { return std::find(codes.begin(), codes.end(), code) != codes.end(); });
    }
};

inline PLooper* MakeNotificationLooper(NotificationRecord& record)
{
    auto* looper = new PLooper("notifications");
    // The handler keeps the record's address, so the record must outlive the looper. It is added
    // before Run so that it is in place when messages start being handled.
    looper->AddHandler(looper_code::kAnyCode, &NotificationRecord::Record, &record);
    looper->Run();
    return looper;
}
