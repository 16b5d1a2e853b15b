#include "standalone/audio/WASAPIOutput.h"

#include "standalone/audio/StreamErrorCodes.h"

#include <algorithm>
#include <cerrno>
#include <utility>

WASAPIOutput::WASAPIOutput(std::shared_ptr<vq::alsa::PcmDevices> devices) : fDevices(std::move(devices))
{
    Enumerate();
}

WASAPIOutput::~WASAPIOutput()
{
    CloseInput();
    CloseStream();
}

int32_t WASAPIOutput::Enumerate()
{
    if (fDevices == nullptr)
    {
        fErrorCode = -1;
        fErrorText = "ALSA device listing is not available";
        return -1;
    }
    std::vector<WASAPIDeviceRecord> loopbacks;
    const vq::alsa::LoopbackCard loopbackCard = fDevices->FindLoopbackCard();
    const auto takeFormat = [](WASAPIDeviceRecord& record, const vq::alsa::PcmLimits& limits)
    {
        record.sampleRate = static_cast<uint32_t>(std::max(limits.preferredRate, 0));
        record.channels = static_cast<uint32_t>(std::max(limits.channels, 0));
        record.bitsPerSample = static_cast<uint32_t>(std::max(limits.bits, 0));
    };
    for (const vq::alsa::PcmDeviceName& device : fDevices->List())
    {
        WASAPIDeviceRecord record;
        record.id = fNextId++;
        record.endpointId = device.name;
        record.name = device.name.empty() ? "baddev" + std::to_string(record.id) : device.name;
        if (device.playback)
        {
            takeFormat(record, fDevices->Probe(device.name, false));
            fRenderList.push_back(record);
            WASAPIDeviceRecord loopback = record;
            loopback.id = fNextId++;
            loopback.capture = true;
            loopback.loopback = true;
            loopback.name += kLoopbackSuffix;
            // Each entry hears its own device, which ALSA can do only for the loopback card's devices.
            const std::string heard = vq::alsa::LoopbackCaptureOf(device.name, loopbackCard);
            if (loopbackCard.id.empty())
                loopback.unavailable = kNoLoopbackCard;
            else if (heard.empty())
                loopback.unavailable = kNotOnLoopbackCard;
            else
                loopback.endpointId = heard;
            loopbacks.push_back(std::move(loopback));
        }
        else if (device.capture)
        {
            takeFormat(record, fDevices->Probe(device.name, true));
            record.capture = true;
            fCaptureList.push_back(std::move(record));
        }
    }
    fCaptureList.insert(fCaptureList.end(), loopbacks.begin(), loopbacks.end());
    return 0;
}

const char* WASAPIOutput::GetRenderDeviceName(int32_t index)
{
    if (index < 0 || index >= GetRenderDeviceCount()) return nullptr;
    fNameText = fRenderList[static_cast<size_t>(index)].name;
    return fNameText.c_str();
}

int32_t WASAPIOutput::FindDevice(int32_t id, WASAPIDeviceRecord* record) const
{
    for (const auto* list : {&fRenderList, &fCaptureList})
        for (const WASAPIDeviceRecord& candidate : *list)
            if (candidate.id == id)
            {
                if (record != nullptr) *record = candidate;
                return 0;
            }
    return -1;
}

void WASAPIOutput::CloseStream()
{
    fStream.reset();
}

int32_t WASAPIOutput::OpenStream(const char* name, int32_t sampleRate, int32_t milliseconds,
                                 StreamFillCallbackFunction fill, bool shared)
{
    CloseStream();
    const bool held = std::exchange(fHoldNextStart, false);
    if (name == nullptr || fDevices == nullptr) return -1;
    const WASAPIDeviceRecord* found = nullptr;
    for (const auto* list : {&fRenderList, &fCaptureList})
        for (const WASAPIDeviceRecord& candidate : *list)
            if (found == nullptr && candidate.name == name) found = &candidate;
    WASAPIDeviceRecord unlisted;
    if (found == nullptr)
    {
        // A name the listing does not show ("hw:1,0" typed in, a PCM of the user's own configuration) is
        // still a device when ALSA knows it; it gets an id but stays out of the lists.
        int32_t error = 0;
        if (fDevices->Open(StreamPcmName(name, shared),
                           shared ? vq::alsa::PcmAccess::Converted : vq::alsa::PcmAccess::Direct,
                           &error) == nullptr &&
            error == -ENOENT)
            return -1;
        unlisted.id = fNextId++;
        unlisted.name = name;
        unlisted.endpointId = name;
        found = &unlisted;
    }

    fFill = fill;
    return StartStream(*found, {sampleRate > 0 ? static_cast<uint32_t>(sampleRate) : 0u, 2, 16}, milliseconds,
                       shared, held);
}

int32_t WASAPIOutput::OpenCaptureStream(const char* name, const WASAPIFormat& format, int32_t milliseconds,
                                        bool shared)
{
    CloseStream();
    if (name == nullptr || fDevices == nullptr) return -1;
    for (const WASAPIDeviceRecord& candidate : fCaptureList)
        if (candidate.name == name) return StartStream(candidate, format, milliseconds, shared);
    // As for playback: a name ALSA knows for capture is a device, though not listed.
    int32_t error = 0;
    if (fDevices->OpenCapture(StreamPcmName(name, shared),
                              shared ? vq::alsa::PcmAccess::Converted : vq::alsa::PcmAccess::Direct,
                              &error) == nullptr &&
        error == -ENOENT)
        return -1;
    WASAPIDeviceRecord unlisted;
    unlisted.id = fNextId++;
    unlisted.name = name;
    unlisted.endpointId = name;
    unlisted.capture = true;
    return StartStream(unlisted, format, milliseconds, shared);
}

int32_t WASAPIOutput::StartStream(const WASAPIDeviceRecord& record, WASAPIFormat format, int32_t milliseconds,
                                  bool shared, bool held)
{
    fStream = std::make_unique<WASAPIStream>(record, shared, *fDevices, fFill, fCapture);
    fStream->SetReopenInterval(fReopenInterval);
    if (format.sampleRate == 0) format.sampleRate = fStream->GetFormat().sampleRate;
    fStream->SetFormat(format); // a format the device lacks leaves the stream without one
    if (milliseconds > 0)
        fStream->SetBufferFrames(static_cast<int32_t>(int64_t{milliseconds} * format.sampleRate / 1000));
    if (!fStream->IsRunning()) fStream->Start(held);
    return fStream->GetErrorCode();
}

int32_t WASAPIOutput::GetStreamErrorCode()
{
    return fStream != nullptr ? fStream->GetErrorCode() : -1;
}

int32_t WASAPIOutput::GetStreamSampleRate()
{
    return fStream != nullptr ? static_cast<int32_t>(fStream->GetFormat().sampleRate) : 0;
}

int32_t WASAPIOutput::GetStreamBufferFrames()
{
    return fStream != nullptr ? fStream->GetBufferFrames() : 0;
}

namespace
{
std::vector<const WASAPIDeviceRecord*> OpenableInputs(const std::vector<WASAPIDeviceRecord>& captureList)
{
    std::vector<const WASAPIDeviceRecord*> openable;
    for (const WASAPIDeviceRecord& record : captureList)
        if (record.unavailable.empty()) openable.push_back(&record);
    return openable;
}
} // namespace

int32_t WASAPIOutput::GetInputDeviceCount()
{
    return static_cast<int32_t>(OpenableInputs(fCaptureList).size());
}

const char* WASAPIOutput::GetInputDeviceName(int32_t index)
{
    const std::vector<const WASAPIDeviceRecord*> openable = OpenableInputs(fCaptureList);
    if (index < 0 || static_cast<size_t>(index) >= openable.size()) return nullptr;
    fNameText = openable[static_cast<size_t>(index)]->name;
    return fNameText.c_str();
}

int32_t WASAPIOutput::OpenInput(const char* name, int32_t sampleRate, int32_t milliseconds,
                                StreamCapture capture)
{
    CloseInput();
    if (name == nullptr || fDevices == nullptr) return -1;
    WASAPIDeviceRecord record;
    bool found = false;
    for (const WASAPIDeviceRecord& candidate : fCaptureList)
        if (!found && candidate.name == name)
        {
            record = candidate;
            found = true;
        }
    if (!found)
    {
        int32_t error = 0;
        if (fDevices->OpenCapture(StreamPcmName(name, true), vq::alsa::PcmAccess::Converted, &error) ==
            nullptr)
            return -1;
        record.id = fNextId++;
        record.name = name;
        record.endpointId = name;
        record.capture = true;
    }
    auto stream = std::make_unique<WASAPIStream>(record, true, *fDevices, nullptr, capture);
    if (stream->GetErrorCode() != 0) return -1;
    stream->SetReopenInterval(fReopenInterval);
    const auto rate = static_cast<uint32_t>(sampleRate > 0 ? sampleRate : 48000);
    // Mono where the device takes it; else its first channel of two is the input.
    if (stream->SetFormat({rate, 1, 16}) != 0 && stream->SetFormat({rate, 2, 16}) != 0) return -1;
    if (milliseconds > 0) stream->SetBufferFrames(static_cast<int32_t>(int64_t{milliseconds} * rate / 1000));
    stream->Start();
    if (!stream->IsRunning() || stream->GetErrorCode() != 0) return -1;
    fInput = std::move(stream);
    return 0;
}
