#pragma once

#include "platform/audio/PcmOutput.h"
#include "standalone/audio/AudioBackends.h"
#include "standalone/audio/WASAPIStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The "ALSA Shared" and "ALSA Exclusive" host APIs: the devices ALSA lists, and at most one open stream.
// Devices that play are the render list (what both host APIs offer); every one of them also has a loopback
// entry in the capture list, after the devices that only capture.
class WASAPIOutput final : public StreamOutputBackend
{
public:
    static constexpr const char* kLoopbackSuffix = " (loopback)";

    explicit WASAPIOutput(std::shared_ptr<vq::alsa::PcmDevices> devices);
    ~WASAPIOutput() override;
    WASAPIOutput(const WASAPIOutput&) = delete;
    WASAPIOutput& operator=(const WASAPIOutput&) = delete;

    // ---- StreamOutputBackend
    int32_t GetRenderDeviceCount() override { return static_cast<int32_t>(fRenderList.size()); }
    const char* GetRenderDeviceName(int32_t index) override;
    int32_t OpenStream(const char* name, int32_t sampleRate, int32_t milliseconds,
                       StreamFillCallbackFunction fill, bool shared) override;
    bool HasStream() override { return fStream != nullptr; }
    int32_t GetStreamErrorCode() override;
    int32_t GetStreamSampleRate() override;
    int32_t GetStreamBufferFrames() override;
    void StopStream() override { CloseStream(); }

    void CloseStream();
    // 0 and the record with that id (render list first), or -1.
    int32_t FindDevice(int32_t id, WASAPIDeviceRecord* record) const;
    WASAPIStream* Stream() { return fStream.get(); }
    const std::vector<WASAPIDeviceRecord>& RenderList() const { return fRenderList; }
    const std::vector<WASAPIDeviceRecord>& CaptureList() const { return fCaptureList; }
    int32_t ErrorCode() const { return fErrorCode; }
    const std::string& ErrorText() const { return fErrorText; }

private:
    int32_t Enumerate();

    std::shared_ptr<vq::alsa::PcmDevices> fDevices;
    std::vector<WASAPIDeviceRecord> fRenderList;
    std::vector<WASAPIDeviceRecord> fCaptureList;
    int32_t fNextId = 1;
    StreamFillCallbackFunction fFill = nullptr;
    std::unique_ptr<WASAPIStream> fStream;
    int32_t fErrorCode = 0;
    std::string fErrorText;
    std::string fNameText;
};
