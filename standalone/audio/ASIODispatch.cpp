#include "standalone/audio/ASIODispatch.h"

#include "framework/PLooper.h"
#include "platform/audio/JackAsioDriver.h"
#include "platform/os/PlatformAlert.h"
#include "standalone/audio/ASIOSampleConversion.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

void ShowDispatchAlert(const char* caption, const std::string& text)
{
    vq::os::PlatformAlert(vq::os::AlertKind::Error, caption, text);
}

constexpr const char* kASIOErrorTitle = "ASIO Error";

} // namespace

ASIODispatch::ASIODispatch(DriverListFactory makeDriverList) : fMakeDriverList(std::move(makeDriverList)) {}

ASIODispatch::~ASIODispatch()
{
    CloseDriver();
}

ASIODispatchFunction ASIODispatch::AsFunction(std::shared_ptr<ASIODispatch> dispatch)
{
    return [dispatch](int32_t operation, int64_t value, void* pointer)
    { return dispatch->Dispatch(operation, value, pointer); };
}

bool ASIODispatch::IsDeviceLost() const
{
    return fDeviceLost || (fDriver != nullptr && fDriver->IsLost());
}

int64_t ASIODispatch::Dispatch(int32_t operation, int64_t value, void* pointer)
{
    switch (operation)
    {
    case asio_operation::kInitialise:
        fDeviceCallback.store(reinterpret_cast<ASIODeviceCallbackFunction>(static_cast<intptr_t>(value)),
                              std::memory_order_release);
        fNotificationLooper.store(static_cast<PLooper*>(pointer), std::memory_order_release);
        if (fDriverList == nullptr && fMakeDriverList) fDriverList = fMakeDriverList();
        return 0;
    case asio_operation::kOpenDriver:
        if (OpenDriver(static_cast<int32_t>(value)) < 0) return -1;
        return fDriver->Start();
    case asio_operation::kCloseDriver:
        CloseDriver();
        return 0;
    case asio_operation::kStart:
        // The first switch advances by one buffer before it reports: it reports 0.
        fSamplePosition.store(-fCurrentSize, std::memory_order_release);
        fRunning.store(true, std::memory_order_release);
        return 0;
    case asio_operation::kStop:
        fRunning.store(false, std::memory_order_release);
        return 0;
    case asio_operation::kReleaseDriverList:
        fDriverList.reset();
        return 0;
    case asio_operation::kControlPanel:
        if (fDriver != nullptr) return fDriver->ControlPanel();
        vq::os::PlatformAlert(vq::os::AlertKind::Information, "ASIO Control Panel", "Driver is not active");
        return 0;
    case asio_operation::kDriverCount:
        return fDriverList != nullptr ? fDriverList->Count() : 0;
    case asio_operation::kDriverName:
    {
        auto* text = static_cast<char*>(pointer);
        const int32_t count = fDriverList != nullptr ? fDriverList->Count() : 0;
        if (value < 0 || value >= count)
        {
            std::strcpy(text, "Out Of Range");
            return -1;
        }
        const std::string name = fDriverList->Name(static_cast<int32_t>(value));
        const size_t length = std::min<size_t>(name.size(), kDriverNameLimit);
        std::memcpy(text, name.data(), length);
        text[length] = '\0';
        return 0;
    }
    case asio_operation::kBufferSize:
        if (value != 0)
        {
            fCurrentSize = static_cast<int32_t>(value);
            fAskedSize = fCurrentSize;
            return 0;
        }
        switch (reinterpret_cast<intptr_t>(pointer))
        {
        case 0:
            return fCurrentSize;
        case 1:
            return fMinimumSize;
        case 2:
            return fMaximumSize;
        case 3:
            return fGranularity;
        default:
            return 0;
        }
    case asio_operation::kSampleRate:
        if (value != 0)
        {
            fSampleRate = static_cast<double>(value);
            if (fDriver != nullptr)
            {
                fDriver->SetSampleRate(fSampleRate);
                fDriver->GetSampleRate(&fSampleRate);
            }
            return 0;
        }
        *static_cast<float*>(pointer) = static_cast<float>(fSampleRate);
        return 0;
    case 11:
    case 12:
        return 0;
    case asio_operation::kChannelCounts:
    {
        auto* inputs = reinterpret_cast<int32_t*>(static_cast<intptr_t>(value));
        auto* outputs = static_cast<int32_t*>(pointer);
        const bool withDriver = fDriver != nullptr;
        *inputs = withDriver ? fInputChannels : 0;
        *outputs = withDriver ? fOutputChannels : 0;
        return withDriver ? 0 : -1;
    }
    case asio_operation::kOutputChannelName:
    case asio_operation::kInputChannelName:
        ChannelName(operation == asio_operation::kInputChannelName, static_cast<int32_t>(value),
                    static_cast<char*>(pointer));
        return 0;
    case asio_operation::kChannelMasks:
        fInputMask = static_cast<uint64_t>(value);
        fOutputMask = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
        fInputCount = std::popcount(fInputMask);
        fOutputCount = std::popcount(fOutputMask);
        return 0;
    case asio_operation::kForgetFormat:
        fCurrentSize = 0;
        fAskedSize = 0;
        fSampleRate = 0.0;
        return 0;
    default:
        return -1;
    }
}

void ASIODispatch::ChannelName(bool isInput, int32_t channel, char* text)
{
    if (fDriver == nullptr)
    {
        text[0] = '\0';
        return;
    }
    AsioChannelInfo info;
    info.channel = channel;
    info.isInput = isInput;
    if (fDriver->GetChannelInfo(&info) != asio_result::kOK) return;
    info.name[sizeof(info.name) - 1] = '\0';
    std::memcpy(text, info.name, std::strlen(info.name) + 1);
}

bool ASIODispatch::AllowsSize(int32_t size, int32_t minimum, int32_t maximum, int32_t granularity)
{
    if (size <= 0 || size < minimum || size > maximum) return false;
    // Granularity -1: powers of two.
    if (granularity == -1) return std::has_single_bit(static_cast<uint32_t>(size));
    return granularity <= 0 || (size - minimum) % granularity == 0;
}

int32_t ASIODispatch::OpenDriver(int32_t index)
{
    // One driver at a time: a driver still open goes first.
    if (fDriver != nullptr) CloseDriver();
    fDriverIndex = index;
    fInitialised = false;
    if (fDriverList != nullptr && index >= 0 && index < fDriverList->Count())
        fDriver = fDriverList->Load(index);
    if (fDriver == nullptr)
    {
        // A reopen after the device went away ends here while it stays away: the user hears why.
        if (fDeviceLost)
            ShowDispatchAlert("Audio Error", "Error when setting audio device:\n" + fInfo.name + "\n");
        return -1;
    }
    fInfo.asioVersion = 2;
    fInfo.driverVersion = fDriver->DriverVersion();
    fInfo.name = fDriver->DriverName();
    fInfo.errorMessage.clear();
    fInfo.systemReference = fNotificationLooper.load(std::memory_order_acquire);
    fOpened = true;
    if (!fDriver->Init(fInfo.systemReference))
    {
        fInfo.errorMessage = fDriver->ErrorMessage();
        fInitialised = false;
        fDriver.reset();
        fOpened = false;
        if (fDeviceLost)
            ShowDispatchAlert("Audio Error", "Error when setting audio device:\n" + fInfo.name + "\n");
        return -1;
    }
    fInitialised = true;
    fDeviceLost = false;
    fResetRequested.store(false, std::memory_order_release);

    int32_t inputs = 0;
    int32_t outputs = 0;
    if (fDriver->GetChannels(&inputs, &outputs) != asio_result::kOK)
        ShowDispatchAlert(kASIOErrorTitle, "getChannels failed");
    else
    {
        fInputChannels = std::min(inputs, kMaxChannels);
        fOutputChannels = std::min(outputs, kMaxChannels);
        int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
        if (fDriver->GetBufferSize(&minimum, &maximum, &preferred, &granularity) != asio_result::kOK)
            ShowDispatchAlert(kASIOErrorTitle, "getBufferSize failed");
        else
        {
            fMinimumSize = minimum;
            fMaximumSize = maximum;
            fGranularity = granularity;
            // The size asked for before the open when the driver's sizes allow it (a JACK server is then
            // asked for that period), else the driver's own.
            fCurrentSize = AllowsSize(fAskedSize, minimum, maximum, granularity)
                               ? fAskedSize
                               : (preferred != 0 ? preferred : kFallbackBufferFrames);
            fPreferredSize = preferred;
            fDriver->GetSampleRate(&fSampleRate);
            fOutputReadySupported = fDriver->OutputReady() == asio_result::kOK;
        }
    }
    if (CreateBuffers() != 0) ShowDispatchAlert(kASIOErrorTitle, "Failed to create buffers");
    return 0;
}

int32_t ASIODispatch::CreateBuffers()
{
    fBuffersReady = false;
    fBufferInfos.clear();
    fChannelInfos.clear();
    for (int32_t i = 0; i < fInputChannels; ++i)
        if ((fInputMask >> i) & 1u) fBufferInfos.push_back(AsioBufferInfo{true, i, {nullptr, nullptr}});

    // A selection beyond the device's last stereo pair becomes that last pair.
    const int32_t evenOutputs = fOutputChannels & ~1;
    const uint64_t lastPair = uint64_t{3} << std::max(0, evenOutputs - 2);
    if (fOutputMask > lastPair) fOutputMask = lastPair;
    for (int32_t i = 0; i < fOutputChannels; ++i)
        if ((fOutputMask >> i) & 1u) fBufferInfos.push_back(AsioBufferInfo{false, i, {nullptr, nullptr}});

    fInputCount = std::min(fInputCount, fInputChannels);
    fOutputCount = std::min(fOutputCount, fOutputChannels);
    if (static_cast<int32_t>(fBufferInfos.size()) != fInputCount + fOutputCount) return -1;

    int32_t created = fDriver->CreateBuffers(fBufferInfos.data(), static_cast<int32_t>(fBufferInfos.size()),
                                             fCurrentSize, this);
    if (created == asio_result::kInvalidMode && fPreferredSize > 0 && fCurrentSize != fPreferredSize)
    {
        // The driver refused the size asked for (a JACK server keeps its period): its own is the one in
        // force, and the size the program reports.
        ShowDispatchAlert(kASIOErrorTitle, "The driver refused a buffer of " + std::to_string(fCurrentSize) +
                                               " samples and keeps its own of " +
                                               std::to_string(fPreferredSize) + " samples");
        fCurrentSize = fPreferredSize;
        created = fDriver->CreateBuffers(fBufferInfos.data(), static_cast<int32_t>(fBufferInfos.size()),
                                         fCurrentSize, this);
    }
    if (created != asio_result::kOK) return created;
    for (const AsioBufferInfo& buffer : fBufferInfos)
    {
        AsioChannelInfo info;
        info.channel = buffer.channel;
        info.isInput = buffer.isInput;
        const int32_t answer = fDriver->GetChannelInfo(&info);
        if (answer != asio_result::kOK) return answer;
        fChannelInfos.push_back(info);
    }
    fBufferFrames = fCurrentSize;
    const auto floats = static_cast<size_t>(std::max(fCurrentSize, kMinFloatBufferFrames));
    for (int32_t i = 0; i < kFloatBufferCount; ++i)
    {
        fInputFloats[static_cast<size_t>(i)].assign(floats, 0.0f);
        fOutputFloats[static_cast<size_t>(i)].assign(floats, 0.0f);
        fInputPointers[static_cast<size_t>(i)] = fInputFloats[static_cast<size_t>(i)].data();
        fOutputPointers[static_cast<size_t>(i)] = fOutputFloats[static_cast<size_t>(i)].data();
    }
    fBuffersReady = true;
    return 0;
}

void ASIODispatch::CloseDriver()
{
    if (fInitialised)
    {
        fRunning.store(false, std::memory_order_release);
        if (fDriver != nullptr) fDriver->Stop();
    }
    // A second close finds nothing to stop.
    fInitialised = false;
    if (!fOpened) return;
    if (fDriver != nullptr && fDriver->IsLost()) fDeviceLost = true;
    fBuffersReady = false;
    if (fDriver != nullptr) fDriver->DisposeBuffers();
    for (int32_t i = 0; i < kFloatBufferCount; ++i)
    {
        fInputFloats[static_cast<size_t>(i)] = {};
        fOutputFloats[static_cast<size_t>(i)] = {};
        fInputPointers[static_cast<size_t>(i)] = nullptr;
        fOutputPointers[static_cast<size_t>(i)] = nullptr;
    }
    fBufferInfos.clear();
    fChannelInfos.clear();
    fDriver.reset();
    fDriverIndex = -1;
    fOpened = false;
}

// ---------------------------------------------------------------------------------------------------------
// The driver's thread

void ASIODispatch::BufferSwitch(int32_t half, bool directProcess)
{
    AsioTimeInfo time;
    if (fDriver != nullptr &&
        fDriver->GetSamplePosition(&time.samplePosition, &time.systemTime) == asio_result::kOK)
        time.flags = AsioTimeInfo::kSystemTimeValid | AsioTimeInfo::kSamplePositionValid;
    time.sampleRate = fSampleRate;
    BufferSwitchTimeInfo(&time, half, directProcess);
}

namespace
{
thread_local int64_t tBufferStartMicros = -1;
thread_local int64_t tBufferStartFrame = -1;
} // namespace

int64_t ASIOBufferStartMicros()
{
    return tBufferStartMicros;
}

int64_t ASIOBufferStartFrame()
{
    return tBufferStartFrame;
}

void ASIODispatch::BufferSwitchTimeInfo(AsioTimeInfo* time, int32_t half, bool)
{
    if (!fRunning.load(std::memory_order_acquire) || !fBuffersReady) return;
    const int32_t frames = fBufferFrames;
    const auto side = static_cast<size_t>(half & 1);
    fSamplePosition.fetch_add(frames, std::memory_order_acq_rel);

    // Inputs first in the descriptions; a channel beyond the eight float buffers is not converted (and its
    // output gets silence below).
    int32_t inputs = 0;
    int32_t outputs = 0;
    for (size_t i = 0; i < fBufferInfos.size(); ++i)
    {
        const AsioBufferInfo& buffer = fBufferInfos[i];
        if (!buffer.isInput) continue;
        if (inputs < kFloatBufferCount)
            ASIOToFloat(fChannelInfos[i].type, buffer.buffers[side],
                        fInputPointers[static_cast<size_t>(inputs)], frames);
        ++inputs;
    }
    const int32_t outputTotal = static_cast<int32_t>(fBufferInfos.size()) - inputs;
    // A driver without a clock of its own gives no time (or 0): the callback then times the buffer itself.
    const bool timed =
        time != nullptr && (time->flags & AsioTimeInfo::kSystemTimeValid) != 0 && time->systemTime > 0;
    tBufferStartMicros = timed ? time->systemTime / 1000 : -1;
    tBufferStartFrame =
        timed && (time->flags & AsioTimeInfo::kSamplePositionValid) != 0 && time->samplePosition >= 0
            ? time->samplePosition
            : -1;
    if (ASIODeviceCallbackFunction callback = fDeviceCallback.load(std::memory_order_acquire))
        callback(fInputPointers.data(), fOutputPointers.data(), std::min(inputs, kFloatBufferCount),
                 std::min(outputTotal, kFloatBufferCount), frames);
    tBufferStartMicros = -1;
    tBufferStartFrame = -1;
    for (size_t i = 0; i < fBufferInfos.size(); ++i)
    {
        const AsioBufferInfo& buffer = fBufferInfos[i];
        if (buffer.isInput) continue;
        const int32_t type = fChannelInfos[i].type;
        if (outputs < kFloatBufferCount)
            FloatToASIO(type, fOutputPointers[static_cast<size_t>(outputs)], buffer.buffers[side], frames);
        else if (const int32_t width = ASIOSampleBytes(type); width > 0)
            std::memset(buffer.buffers[side], 0, static_cast<size_t>(width) * static_cast<size_t>(frames));
        ++outputs;
    }
    fDriver->OutputReady();
}

void ASIODispatch::Notify(uint32_t code)
{
    if (PLooper* looper = fNotificationLooper.load(std::memory_order_acquire)) looper->PostMessage(code);
}

void ASIODispatch::SampleRateChanged(double)
{
    Notify(kSampleRateChangeMessage);
}

int64_t ASIODispatch::Message(int32_t selector, int64_t value)
{
    switch (selector)
    {
    case asio_selector::kSelectorSupported:
        return value >= asio_selector::kEngineVersion && value <= asio_selector::kSupportsTimeInfo ? 1 : 0;
    case asio_selector::kEngineVersion:
        return 2;
    case asio_selector::kResetRequest:
        fResetRequested.store(true, std::memory_order_release);
        Notify(kResetRequestMessage);
        return 1;
    case asio_selector::kBufferSizeChange:
        Notify(kBufferSizeChangeMessage);
        return 1;
    case asio_selector::kResyncRequest:
    case asio_selector::kLatenciesChanged:
    case asio_selector::kSupportsTimeInfo:
        return 1;
    default:
        return 0;
    }
}

std::shared_ptr<ASIODispatch> MakeJackDispatch(std::string clientName)
{
    return std::make_shared<ASIODispatch>([clientName]() -> std::unique_ptr<AsioLikeDriverList>
                                          { return std::make_unique<JackAsioDriverList>(clientName); });
}
