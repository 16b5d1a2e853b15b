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
// entry in the capture list, after the devices that only capture. Each record carries the device's own
// format as the device answered when it was listed. A capture or loopback entry opens a capture stream that
// hands what it records to the capture callback. A loopback entry records what its own device plays, which
// ALSA can capture only on the loopback card (snd-aloop): the entries of other devices, and all of them
// without that card, stay listed with the reason they cannot open.
class WASAPIOutput final : public StreamOutputBackend
{
public:
    static constexpr const char* kLoopbackSuffix = " (loopback)";
    static constexpr const char* kNoLoopbackCard =
        "No ALSA loopback card: load the snd-aloop module to capture what the system plays";
    static constexpr const char* kNotOnLoopbackCard =
        "ALSA cannot capture what this device plays: play into the loopback card (snd-aloop) to capture it";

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
    vq::alsa::PcmUnderruns GetStreamUnderruns() override
    {
        return fStream != nullptr ? fStream->DeviceUnderruns() : vq::alsa::PcmUnderruns{};
    }
    void HoldNextStart() override { fHoldNextStart = true; }
    void StartHeldStream() override
    {
        if (fStream != nullptr) fStream->Release();
    }
    // The capture list's entries that can open (a loopback entry without a loopback card cannot).
    int32_t GetInputDeviceCount() override;
    const char* GetInputDeviceName(int32_t index) override;
    // A shared capture stream of its own, mono 16-bit at the rate where the device takes it, beside the
    // output stream; a name ALSA knows for capture opens though not listed.
    int32_t OpenInput(const char* name, int32_t sampleRate, int32_t milliseconds,
                      StreamCapture capture) override;
    void CloseInput() override { fInput.reset(); }
    WASAPIStream* InputStream() { return fInput.get(); }

    void CloseStream();
    // Where capture streams deliver what they record (null: it is read and dropped).
    void SetCaptureCallback(StreamCapture capture) { fCapture = capture; }
    // The wait between two attempts of a stream to open its lost device again (for the streams opened after).
    void SetReopenInterval(int32_t milliseconds) { fReopenInterval = milliseconds; }
    // A stream on a capture or loopback entry in the given format (not only 16-bit stereo): the stream's
    // error code, or -1 and no stream when neither the capture list nor ALSA's capture side knows the name.
    int32_t OpenCaptureStream(const char* name, const WASAPIFormat& format, int32_t milliseconds,
                              bool shared);
    // 0 and the record with that id (render list first), or -1.
    int32_t FindDevice(int32_t id, WASAPIDeviceRecord* record) const;
    WASAPIStream* Stream() { return fStream.get(); }
    const std::vector<WASAPIDeviceRecord>& RenderList() const { return fRenderList; }
    const std::vector<WASAPIDeviceRecord>& CaptureList() const { return fCaptureList; }
    int32_t ErrorCode() const { return fErrorCode; }
    const std::string& ErrorText() const { return fErrorText; }

private:
    int32_t Enumerate();
    // Opens a stream on record and starts it in the format (a rate of 0 leaves it without one).
    int32_t StartStream(const WASAPIDeviceRecord& record, WASAPIFormat format, int32_t milliseconds,
                        bool shared, bool held = false);

    std::shared_ptr<vq::alsa::PcmDevices> fDevices;
    std::vector<WASAPIDeviceRecord> fRenderList;
    std::vector<WASAPIDeviceRecord> fCaptureList;
    int32_t fNextId = 1;
    bool fHoldNextStart = false;
    StreamFillCallbackFunction fFill = nullptr;
    StreamCapture fCapture;
    int32_t fReopenInterval = WASAPIStream::kReopenIntervalMillis;
    std::unique_ptr<WASAPIStream> fStream;
    std::unique_ptr<WASAPIStream> fInput;
    int32_t fErrorCode = 0;
    std::string fErrorText;
    std::string fNameText;
};
