#include "standalone/audio/AudioDeviceEngine.h"

#include "platform/os/PlatformAlert.h"
#include "playback/AudioRenderer.h"
#include "standalone/audio/HostAPITable.h"
#include "standalone/audio/LiveAudioNotes.h"
#include "standalone/audio/StreamErrorCodes.h"
#include "standalone/hosting/HostedInstruments.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace
{
std::atomic<AudioDeviceEngine*> gAudioDeviceEngine{nullptr};

// The blocking back-end's failures are titled after its host API as this system names it.
const std::string kBlockingErrorTitle = std::string(host_api::NameOf(device_code::kAlsa)) + " Error";

void ShowAudioAlert(std::string_view caption, std::string_view text)
{
    vq::os::PlatformAlert(vq::os::AlertKind::Warning, caption, text);
}

void* IntegerArgument(int64_t value)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

int32_t RateOrDefault(float rate)
{
    return rate > 0.0f ? static_cast<int32_t>(rate) : AudioDeviceEngine::kDefaultSampleRate;
}

struct StreamErrorText
{
    int32_t code;
    const char* text;
};

// The event-driven ALSA stream's failures, in the words of the layer that plays.
constexpr StreamErrorText kStreamErrorTexts[] = {
    {stream_error::kExclusiveNotAllowed,
     "Exclusive mode not allowed. The system refuses direct access to this device: your user needs the right "
     "to open it (on most systems, membership of the \"audio\" group), or use \"ALSA Shared\".\n"},
    {stream_error::kDeviceInUse, "Exclusive mode not allowed. Device is already in use.\n"},
    {stream_error::kNotAligned, "Audio buffer size is not aligned.\n"},
    {stream_error::kInitialisation, kStreamInitialisationText},
    {stream_error::kBufferError, "ALSA buffer error.\n"},
    {stream_error::kBufferTooLarge, "ALSA buffer too large error.\n"},
    {stream_error::kBufferSizeError, "ALSA buffer size error.\n"},
};
} // namespace

AudioDeviceEngine::AudioDeviceEngine(AudioRenderer& renderer, AudioBackends backends, Options options)
    : fRenderer(renderer), fBackends(std::move(backends)), fSleep(std::move(options.sleep))
{
    // Blocks of up to 8,192 frames are what devices ask for: that much of each buffer is there before the
    // first, the rest only once a block needs it.
    constexpr size_t kWarmFrames = 8192;
    fLeft = MakeZeroedArray<float>(kMaxBlockFrames, kWarmFrames);
    fRight = MakeZeroedArray<float>(kMaxBlockFrames, kWarmFrames);
    fMix = MakeZeroedArray<float>(static_cast<size_t>(kMaxBlockFrames) * 2, kWarmFrames * 2);
    fEvents.resize(500);
    fCaptureFloats = MakeZeroedArray<float>(LiveAudioInput::kMaxBlockFrames, kWarmFrames);
    fSpinAllowed = std::thread::hardware_concurrency() > 1;
    gAudioDeviceEngine.store(this, std::memory_order_release);
    if (options.startRenderThread)
    {
        fRenderThread = std::make_unique<PThread>();
        if (fRenderThread->Create("AudioRenderer", &AudioDeviceEngine::RenderThreadEntry, kRenderThreadLevel,
                                  this) == 0)
            fRenderThread->Resume();
        else
            fRenderThread.reset();
    }
}

AudioDeviceEngine::~AudioDeviceEngine()
{
    fInputNotes.reset();
    fThreadStop.store(true, std::memory_order_release);
    Stop();
    if (fRunning && DeviceCode() == device_code::kJack)
    {
        fASIOStopping.store(true, std::memory_order_release);
        Dispatch(asio_operation::kStop);
        Dispatch(asio_operation::kCloseDriver);
        Dispatch(asio_operation::kReleaseDriverList);
    }
    // The back-ends' threads call the callbacks: they go before anything the callbacks touch.
    fBackends.blocking.reset();
    fBackends.stream.reset();
    AudioDeviceEngine* self = this;
    gAudioDeviceEngine.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    fRenderSemaphore.Release();
    if (fRenderThread != nullptr) fRenderThread->Wait();
}

AudioDeviceEngine* AudioDeviceEngine::Get()
{
    return gAudioDeviceEngine.load(std::memory_order_acquire);
}

void AudioDeviceEngine::Sleep(int32_t milliseconds)
{
    if (fSleep)
        fSleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int64_t AudioDeviceEngine::Dispatch(int32_t operation, int64_t value, void* pointer)
{
    return fBackends.asio ? fBackends.asio(operation, value, pointer) : -1;
}

int32_t AudioDeviceEngine::ASIOBufferQuery(int32_t query)
{
    return static_cast<int32_t>(Dispatch(asio_operation::kBufferSize, 0, IntegerArgument(query)));
}

float AudioDeviceEngine::ASIOReadRate()
{
    float rate = kDefaultSampleRate;
    Dispatch(asio_operation::kSampleRate, 0, &rate);
    return rate;
}

void AudioDeviceEngine::ApplySampleRate(int32_t rate)
{
    fSampleRate.store(rate, std::memory_order_release);
    if (rate > 0 && rate != fRenderer.SampleRate()) fRenderer.SetSampleRate(rate);
}

// ---------------------------------------------------------------------------------------------------------
// Listing

int32_t AudioDeviceEngine::AttachASIO(void* notificationWindow)
{
    fNotificationWindow = notificationWindow;
    if (!fBackends.asio)
    {
        fASIODriverCount = 0;
        fASIOPresent = false;
        return 0;
    }
    // Without a JACK device in use the list is built anew: a server started (or stopped) since the last
    // look is seen, and its notifications reach the window like those of one found at start.
    if (DeviceCode() != device_code::kJack || !fRunning) Dispatch(asio_operation::kReleaseDriverList);
    Dispatch(asio_operation::kInitialise, reinterpret_cast<intptr_t>(&ASIODeviceCallback),
             notificationWindow);
    fASIODriverCount = std::max(0, static_cast<int32_t>(Dispatch(asio_operation::kDriverCount)));
    fASIOPresent = fASIODriverCount > 0;
    return fASIODriverCount;
}

int32_t AudioDeviceEngine::RefreshASIO()
{
    return AttachASIO(fNotificationWindow);
}

int32_t AudioDeviceEngine::GetHostAPICount()
{
    return static_cast<int32_t>(host_api::Listed(fASIOPresent).size());
}

namespace
{
int32_t ListedCode(bool jackPresent, int32_t index)
{
    const std::span<const int32_t> listed = host_api::Listed(jackPresent);
    if (index < 0 || static_cast<size_t>(index) >= listed.size()) return 0;
    return listed[static_cast<size_t>(index)];
}
} // namespace

const char* AudioDeviceEngine::GetHostAPIName(int32_t index)
{
    const int32_t code = ListedCode(fASIOPresent, index);
    return code != 0 ? host_api::NameOf(code) : nullptr;
}

int32_t AudioDeviceEngine::GetDeviceCount(int32_t hostAPIIndex)
{
    switch (ListedCode(fASIOPresent, hostAPIIndex))
    {
    case device_code::kJack:
        return fASIODriverCount;
    case device_code::kAlsa:
        return fBackends.blocking != nullptr ? fBackends.blocking->GetDeviceCount() : 0;
    case device_code::kAlsaShared:
    case device_code::kAlsaExclusive:
        return fBackends.stream != nullptr ? fBackends.stream->GetRenderDeviceCount() : 0;
    default:
        return 0;
    }
}

const char* AudioDeviceEngine::GetDeviceName(int32_t hostAPIIndex, int32_t deviceIndex)
{
    switch (ListedCode(fASIOPresent, hostAPIIndex))
    {
    case device_code::kJack:
        Dispatch(asio_operation::kDriverName, deviceIndex, fASIODriverName.data());
        fASIODriverName.back() = '\0';
        return fASIODriverName.data();
    case device_code::kAlsa:
        return fBackends.blocking != nullptr ? fBackends.blocking->GetDeviceName(deviceIndex) : nullptr;
    case device_code::kAlsaShared:
    case device_code::kAlsaExclusive:
        return fBackends.stream != nullptr ? fBackends.stream->GetRenderDeviceName(deviceIndex) : nullptr;
    default:
        return nullptr;
    }
}

bool AudioDeviceEngine::IsDeviceAvailable(int32_t hostAPIIndex, int32_t deviceIndex)
{
    (void)deviceIndex;
    return ListedCode(fASIOPresent, hostAPIIndex) != 0;
}

void AudioDeviceEngine::GetCurrentDevice(PString* hostAPI, PString* device)
{
    const int32_t code = DeviceCode();
    if (hostAPI != nullptr) hostAPI->SetTo(host_api::NameOf(code));
    if (device == nullptr) return;
    switch (code)
    {
    case device_code::kJack:
        device->SetTo(fASIODriverName.data());
        break;
    case device_code::kAlsa:
        device->SetTo(fBlockingDeviceName.String());
        break;
    case device_code::kAlsaShared:
    case device_code::kAlsaExclusive:
        device->SetTo(fStreamDeviceName.String());
        break;
    default:
    {
        const host_api::Entry* entry = host_api::Find(code);
        device->SetTo(entry != nullptr && entry->deviceName != nullptr ? entry->deviceName
                                                                       : host_api::kUnknownName);
        break;
    }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Opening and closing

int32_t AudioDeviceEngine::SetDevice(const char* hostAPI, const char* deviceName, int32_t sampleRate,
                                     int32_t bufferMilliseconds, int32_t channelPair, bool start,
                                     PString* resultName)
{
    if (hostAPI == nullptr)
    {
        ShowAudioAlert("Audio Error", "SetDevice: host api is NULL");
        return -1;
    }
    if (deviceName == nullptr)
    {
        ShowAudioAlert("Audio Error", "SetDevice: device name is NULL");
        return -1;
    }
    switch (host_api::CodeOf(hostAPI))
    {
    case device_code::kDisabled:
        DisableAudio();
        return 0;
    case device_code::kJack:
        return SetDeviceASIO(deviceName, sampleRate, bufferMilliseconds, channelPair, start, resultName);
    case device_code::kAlsa:
        return SetDeviceBlocking(deviceName, sampleRate, bufferMilliseconds, resultName);
    case device_code::kAlsaShared:
    case device_code::kAlsaExclusive:
        return SetDeviceStream(host_api::CodeOf(hostAPI), deviceName, sampleRate, bufferMilliseconds,
                               resultName);
    default:
        return -1;
    }
}

void AudioDeviceEngine::DisableAudio()
{
    fBlockFrames.store(kDefaultBlockFrames, std::memory_order_release);
    fBlockSizeChanged.store(false, std::memory_order_release);
    CloseDevice();
    fRunning = false;
    fDeviceCode.store(device_code::kDisabled, std::memory_order_release);
    ApplySampleRate(kDefaultSampleRate);
}

int32_t AudioDeviceEngine::SetDeviceASIO(const char* deviceName, int32_t sampleRate,
                                         int32_t bufferMilliseconds, int32_t channelPair, bool start,
                                         PString* resultName)
{
    if (!fASIOPresent) return -1;
    int32_t chosen = -1;
    for (int32_t index = 0; index < fASIODriverCount && chosen < 0; ++index)
    {
        Dispatch(asio_operation::kDriverName, index, fASIODriverName.data());
        fASIODriverName.back() = '\0';
        if (std::strcmp(fASIODriverName.data(), deviceName) == 0) chosen = index;
    }
    if (chosen < 0 && deviceName[0] == '\0')
    {
        chosen = 0;
        Dispatch(asio_operation::kDriverName, 0, fASIODriverName.data());
        fASIODriverName.back() = '\0';
        if (resultName != nullptr) resultName->SetTo(fASIODriverName.data());
    }
    if (chosen < 0) return -1;

    CloseDevice();
    // The stereo pair with the requested index; a pair beyond the device's last is the dispatcher's to fix.
    fASIOOutputMask = int64_t{3} << (2 * std::clamp(channelPair, 0, 31));
    Dispatch(asio_operation::kChannelMasks, ASIOInputMask(), IntegerArgument(fASIOOutputMask));
    fASIODriverIndex = chosen;
    float rate = ASIOReadRate();
    if (sampleRate > 0)
    {
        Dispatch(asio_operation::kSampleRate, sampleRate);
        rate = ASIOReadRate();
    }
    fSampleRate.store(RateOrDefault(rate), std::memory_order_release);
    if (bufferMilliseconds != 0)
    {
        if (fASIOBufferFrames >= 1 && fASIOBufferFrames <= 47999)
            Dispatch(asio_operation::kBufferSize, fASIOBufferFrames);
    }
    else
        fBlockFrames.store(ASIOBufferQuery(0), std::memory_order_release);

    if (Dispatch(asio_operation::kOpenDriver, chosen) < 0)
    {
        fDeviceCode.store(device_code::kJack, std::memory_order_release);
        fRunning = false;
        return -1;
    }
    rate = ASIOReadRate();
    if (!(rate > 0.0f) || rate > 192000.0f)
    {
        Dispatch(asio_operation::kSampleRate, kDefaultSampleRate);
        rate = ASIOReadRate();
    }
    fASIOSampleRate = RateOrDefault(rate);
    ApplySampleRate(fASIOSampleRate);
    int32_t frames = ASIOBufferQuery(0);
    if (frames < 24 || frames > 12000)
    {
        Dispatch(asio_operation::kBufferSize, kDefaultBlockFrames);
        frames = ASIOBufferQuery(0);
    }
    fBlockFrames.store(frames, std::memory_order_release);
    fASIOBufferFrames = frames;
    // Set up before the driver's first block at the new rate and period.
    HostedInstruments::Get()->SetUpForDevice(SampleRate(), BlockFrames());
    PrepareASIOInput();
    if (start)
    {
        PrimeRing();
        fASIOStopping.store(false, std::memory_order_release);
        Dispatch(asio_operation::kStart);
    }
    Sleep(kSwitchWaitMillis);
    fDeviceCode.store(device_code::kJack, std::memory_order_release);
    fRunning = true;
    return 0;
}

int32_t AudioDeviceEngine::SetDeviceBlocking(const char* deviceName, int32_t sampleRate,
                                             int32_t bufferMilliseconds, PString* resultName)
{
    CloseDevice();
    BlockingOutputBackend* backend = fBackends.blocking.get();
    // Opened without a buffer written: the first is filled once the instruments are set up for the device.
    if (backend != nullptr) backend->HoldNextStart();
    const int32_t result =
        backend != nullptr
            ? backend->OpenDevice(deviceName, sampleRate, bufferMilliseconds, &StreamFillCallback, 3)
            : -1;
    if (resultName != nullptr) resultName->SetTo(backend != nullptr ? backend->GetOpenDeviceName() : "");
    fBlockingDeviceName.SetTo(deviceName);
    if (result < 0)
    {
        char text[512];
        std::snprintf(text, sizeof(text), "Failed to initialize audio device '%s'", deviceName);
        ShowAudioAlert(kBlockingErrorTitle, text);
        fRunning = false;
        ApplySampleRate(sampleRate < 1 ? kDefaultSampleRate : sampleRate);
        fBlockFrames.store(0, std::memory_order_release);
        return -1;
    }
    int32_t rate = backend->GetOpenedRate();
    if (rate < 1 || rate > 384000) rate = kDefaultSampleRate;
    int32_t frames = backend->GetFramesPerBuffer();
    if (frames < 1 || frames > 24000) frames = 1200;
    ApplySampleRate(rate);
    fBlockFrames.store(frames, std::memory_order_release);
    fDeviceCode.store(device_code::kAlsa, std::memory_order_release);
    fRunning = true;
    HostedInstruments::Get()->SetUpForDevice(SampleRate(), BlockFrames());
    if (backend->StartDevice() < 0)
    {
        char text[512];
        std::snprintf(text, sizeof(text), "Failed to initialize audio device '%s'", deviceName);
        ShowAudioAlert(kBlockingErrorTitle, text);
        fRunning = false;
        fBlockFrames.store(0, std::memory_order_release);
        return -1;
    }
    OpenStreamInput(bufferMilliseconds);
    Sleep(kSwitchWaitMillis);
    return 0;
}

int32_t AudioDeviceEngine::SetDeviceStream(int32_t code, const char* deviceName, int32_t sampleRate,
                                           int32_t bufferMilliseconds, PString* resultName)
{
    CloseDevice();
    const bool shared = code == device_code::kAlsaShared;
    StreamOutputBackend* backend = fBackends.stream.get();
    // The stream's thread waits before its first block until the instruments are set up for the stream.
    if (backend != nullptr) backend->HoldNextStart();
    const int32_t error = backend != nullptr ? backend->OpenStream(deviceName, sampleRate, bufferMilliseconds,
                                                                   &StreamFillCallback, shared)
                                             : -1;
    if (shared && resultName != nullptr) resultName->SetTo(deviceName);
    if (backend == nullptr || !backend->HasStream())
    {
        ShowAudioAlert(StreamAlertCaption(shared), kStreamInitialisationText);
        fDeviceCode.store(code, std::memory_order_release);
        fRunning = false;
        ApplySampleRate(kDefaultSampleRate);
        fBlockFrames.store(0, std::memory_order_release);
        return -1;
    }
    (void)error;
    const int32_t streamError = backend->GetStreamErrorCode();
    for (const StreamErrorText& entry : kStreamErrorTexts)
        if (entry.code == streamError) ShowAudioAlert(StreamAlertCaption(shared), entry.text);
    const int32_t rate = backend->GetStreamSampleRate();
    ApplySampleRate(rate > 0 ? rate : kDefaultSampleRate);
    fBlockFrames.store(std::max(0, backend->GetStreamBufferFrames()), std::memory_order_release);
    fStreamDeviceName.SetTo(deviceName);
    fDeviceCode.store(code, std::memory_order_release);
    fRunning = true;
    HostedInstruments::Get()->SetUpForDevice(SampleRate(), BlockFrames());
    backend->StartHeldStream();
    OpenStreamInput(bufferMilliseconds);
    Sleep(kSwitchWaitMillis);
    return 0;
}

void AudioDeviceEngine::ReopenASIO(int32_t sampleRate, int32_t bufferMilliseconds)
{
    if (DeviceCode() != device_code::kJack) return;
    // The instruments rest before the driver closes; the main thread sets them up again for its new period
    // and rate.
    if (fRunning) HostedInstruments::Get()->RestForDeviceSwitch();
    fASIOStopping.store(true, std::memory_order_release);
    Dispatch(asio_operation::kStop);
    Dispatch(asio_operation::kCloseDriver);
    Dispatch(asio_operation::kReleaseDriverList);
    Dispatch(asio_operation::kInitialise, reinterpret_cast<intptr_t>(&ASIODeviceCallback),
             fNotificationWindow);
    // The pair the user chose: a reopen on the first pair would play where nothing listens (a JACK client's
    // routing comes back by port name) while the page still marks the chosen pair.
    Dispatch(asio_operation::kChannelMasks, ASIOInputMask(), IntegerArgument(fASIOOutputMask));
    float rate = ASIOReadRate();
    (void)rate;
    if (sampleRate > 0)
    {
        Dispatch(asio_operation::kSampleRate, sampleRate);
        fASIOSampleRate = sampleRate;
    }
    if (bufferMilliseconds > 0)
    {
        const int32_t base = fASIOSampleRate < 24000 ? kDefaultSampleRate : fASIOSampleRate;
        int32_t frames = static_cast<int32_t>(int64_t{base} * bufferMilliseconds / 1000);
        const int32_t granularity = ASIOBufferQuery(3);
        if (granularity > 0) frames -= frames % granularity;
        // Granularity -1 (a JACK server): the nearest power of two.
        if (granularity == -1 && frames > 0)
        {
            const int32_t below = static_cast<int32_t>(std::bit_floor(static_cast<uint32_t>(frames)));
            frames = frames - below < 2 * below - frames ? below : 2 * below;
        }
        const int32_t minimum = ASIOBufferQuery(1);
        if (minimum > 0 && minimum > frames) frames = minimum;
        const int32_t maximum = ASIOBufferQuery(2);
        if (maximum > 0 && maximum < frames) frames = maximum;
        if (frames < 24 || frames > 12000) frames = kDefaultBlockFrames;
        Dispatch(asio_operation::kBufferSize, frames);
    }
    if (Dispatch(asio_operation::kOpenDriver, fASIODriverIndex) < 0)
    {
        fDeviceCode.store(device_code::kJack, std::memory_order_release);
        fRunning = false;
        return;
    }
    fASIOSampleRate = RateOrDefault(ASIOReadRate());
    ApplySampleRate(fASIOSampleRate);
    const int32_t frames = ASIOBufferQuery(0);
    fBlockFrames.store(frames, std::memory_order_release);
    fASIOBufferFrames = frames;
    // A reopen that succeeds after one that failed (a JACK server restarted) has a device open again, which
    // the next switch must close.
    fRunning = true;
    HostedInstruments::Get()->SetUpForDevice(SampleRate(), BlockFrames());
    PrepareASIOInput();
    PrimeRing();
    fASIOStopping.store(false, std::memory_order_release);
    Dispatch(asio_operation::kStart);
}

int32_t AudioDeviceEngine::Start()
{
    if (!fRunning) return -1;
    if (DeviceCode() == device_code::kJack)
    {
        PrimeRing();
        fASIOStopping.store(false, std::memory_order_release);
        Dispatch(asio_operation::kStart);
    }
    fStarted = true;
    return 0;
}

void AudioDeviceEngine::Stop()
{
    if (!fRunning) return;
    fStarted = false;
    StopCurrentDevice();
}

void AudioDeviceEngine::CloseDevice()
{
    if (!fRunning) return;
    Sleep(kSwitchWaitMillis);
    // Hosted instruments rest while no device pulls blocks; the next device that opens has the main thread
    // set them up for itself.
    HostedInstruments::Get()->RestForDeviceSwitch();
    StopCurrentDevice();
}

void AudioDeviceEngine::SetInputDevice(const char* name)
{
    fInputName.SetTo(name != nullptr && name[0] != '\0' ? name : kNoInputName);
}

void AudioDeviceEngine::SetInputPlaysNotes(bool on, RTMidiEventHandler* hub)
{
    if (!on)
    {
        fInputNotes.reset();
        return;
    }
    if (fInputNotes != nullptr) return;
    fInputNotes = std::make_unique<LiveAudioNotes>(
        fInput, hub, [this](uint64_t position) { return ArrivalMicrosAt(static_cast<int64_t>(position)); });
    fInputNotes->Start();
}

bool AudioDeviceEngine::IsInputChosen() const
{
    return fInputName.View() != kNoInputName && !fInputName.IsEmpty();
}

int64_t AudioDeviceEngine::ASIOInputMask() const
{
    // The callback driver's input is its first channel, JACK's port "in_1".
    return fInputName.View() == kJackInputName ? 1 : 0;
}

void AudioDeviceEngine::PrepareASIOInput()
{
    int32_t inputs = 0;
    ASIOChannelCounts(&inputs, nullptr);
    if (ASIOInputMask() != 0 && inputs > 0)
        fInput.Prepare(SampleRate());
    else
        fInput.Stop();
}

std::vector<PString> AudioDeviceEngine::InputChoices(int32_t code)
{
    std::vector<PString> names;
    switch (code)
    {
    case device_code::kJack:
        names.emplace_back();
        names.back().SetTo(kJackInputName);
        break;
    case device_code::kAlsa:
    case device_code::kAlsaShared:
    case device_code::kAlsaExclusive:
        if (fBackends.stream == nullptr) break;
        for (int32_t i = 0; i < fBackends.stream->GetInputDeviceCount(); ++i)
            if (const char* name = fBackends.stream->GetInputDeviceName(i))
            {
                names.emplace_back();
                names.back().SetTo(name);
            }
        break;
    default:
        break;
    }
    return names;
}

void AudioDeviceEngine::OpenStreamInput(int32_t bufferMilliseconds)
{
    if (fBackends.stream == nullptr || !IsInputChosen() || fInputName.View() == kJackInputName) return;
    fInput.Prepare(SampleRate());
    // Both devices move a buffer at a time, so the distance between them wavers by about a buffer of each.
    const int64_t captureFrames = int64_t{std::max(bufferMilliseconds, 1)} * SampleRate() / 1000;
    fCaptureAligner.Reset(kCaptureToleranceBuffers *
                          (std::max<int64_t>(fBackends.stream->GetStreamBufferFrames(), 0) + captureFrames));
    if (fBackends.stream->OpenInput(fInputName.String(), SampleRate(), bufferMilliseconds,
                                    StreamCapture{&AudioDeviceEngine::CaptureEntry, this}) != 0)
    {
        fInput.Stop();
        ShowAudioAlert("Audio Error",
                       PString::Format("Failed to open the audio input '%s'", fInputName.String()).View());
    }
}

void AudioDeviceEngine::CaptureEntry(void* engine, const uint8_t* interleaved, int frames, int channels,
                                     int bits, int waiting)
{
    static_cast<AudioDeviceEngine*>(engine)->TakeCapture(interleaved, frames, channels, bits, waiting);
}

void AudioDeviceEngine::TakeCapture(const uint8_t* interleaved, int32_t frames, int32_t channels,
                                    int32_t bits, int32_t waiting)
{
    if (interleaved == nullptr || frames <= 0 || channels <= 0) return;
    const int32_t width = bits / 8;
    if (width < 2 || width > 4) return;
    // The capture device keeps its own time: its frames follow one another from the output's position when
    // it first delivered, and are put back by the output's clock when another card's clock has taken them
    // away from it.
    const int64_t position = fCaptureAligner.Place(frames, OutputPosition(), waiting);
    const size_t frameBytes = static_cast<size_t>(channels) * static_cast<size_t>(width);
    int32_t done = 0;
    while (done < frames)
    {
        const int32_t n = std::min(frames - done, LiveAudioInput::kMaxBlockFrames);
        for (int32_t i = 0; i < n; ++i)
        {
            // The first channel, little-endian, to [-1, 1).
            const uint8_t* at = interleaved + static_cast<size_t>(done + i) * frameBytes;
            uint32_t raw = 0;
            for (int32_t b = 0; b < width; ++b)
                raw |= static_cast<uint32_t>(at[b]) << (8 * b);
            const int32_t shift = 32 - 8 * width;
            const auto value = static_cast<int32_t>(raw << shift);
            fCaptureFloats[static_cast<size_t>(i)] = static_cast<float>(value) * (1.0f / 2147483648.0f);
        }
        fInput.Push(fCaptureFloats.get(), n, position + done);
        done += n;
    }
}

void AudioDeviceEngine::StopCurrentDevice()
{
    fInput.Stop();
    if (fBackends.stream != nullptr) fBackends.stream->CloseInput();
    switch (DeviceCode())
    {
    case device_code::kAlsaShared:
    case device_code::kAlsaExclusive:
        if (fBackends.stream != nullptr) fBackends.stream->StopStream();
        break;
    case device_code::kAlsa:
        if (fBackends.blocking != nullptr)
        {
            fBackends.blocking->Reset();
            fBackends.blocking->Close();
        }
        break;
    case device_code::kJack:
        fASIOStopping.store(true, std::memory_order_release);
        Dispatch(asio_operation::kStop);
        Dispatch(asio_operation::kCloseDriver);
        break;
    default:
        break;
    }
}

int32_t AudioDeviceEngine::OpenASIOControlPanel()
{
    if (fASIOPresent && fRunning && DeviceCode() == device_code::kJack)
        return static_cast<int32_t>(Dispatch(asio_operation::kControlPanel));
    return 0;
}

void AudioDeviceEngine::ASIOChannelCounts(int32_t* inputs, int32_t* outputs)
{
    int32_t in = 0;
    int32_t out = 0;
    if (Dispatch(asio_operation::kChannelCounts, reinterpret_cast<intptr_t>(&in), &out) != 0) in = out = 0;
    if (inputs != nullptr) *inputs = in;
    if (outputs != nullptr) *outputs = out;
}

PString AudioDeviceEngine::ASIOOutputChannelName(int32_t channel)
{
    std::array<char, asio_operation::kChannelNameBytes> name{};
    Dispatch(asio_operation::kOutputChannelName, channel, name.data());
    name.back() = '\0';
    PString text;
    text.SetTo(name.data());
    return text;
}
