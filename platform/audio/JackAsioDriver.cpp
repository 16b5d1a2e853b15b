#include "platform/audio/JackAsioDriver.h"

#include "platform/jack/JackCallbackLink.h"
#include "platform/jack/JackClientOpen.h"
#include "platform/os/SystemTime.h"

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{

int32_t CountPhysicalPorts(jack_client_t* client, unsigned long flags)
{
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | flags);
    if (ports == nullptr) return 0;
    int32_t count = 0;
    while (ports[count] != nullptr)
        ++count;
    jack_free(ports);
    return count;
}

// The connections our ports had when the driver last let them go, by port name. A reopen (a new period, a
// reset) makes a new client: the user's own routing comes back with it instead of the default one.
std::mutex gRememberedLock;
std::map<std::string, std::vector<std::string>> gRememberedConnections;

// The look for a running server opens a client of its own, named after the process: libjack names the socket
// by which a server reaches a new client after the client and the user alone, so a look of the same name in
// another process, opening at that moment on another server of the user (a second copy of the program beside
// this one), would take that socket and this server would refuse the look. Nobody connects to the look's
// client, so its name need not be the program's.
std::string ProbeName(const std::string& clientName)
{
    return clientName + "-probe-" + std::to_string(::getpid());
}

} // namespace

using JackDriverLink = vq::jack_client::CallbackLink<JackAsioDriver>;

struct JackDriverEntries
{
    static int Process(jack_nframes_t frames, void* link)
    {
        JackDriverLink::Enter(link, [&](JackAsioDriver& driver) { driver.Process(frames); });
        return 0;
    }
    static int BufferSize(jack_nframes_t frames, void* link)
    {
        JackDriverLink::Enter(link, [&](JackAsioDriver& driver) { driver.BufferSizeChanged(frames); });
        return 0;
    }
    static int SampleRate(jack_nframes_t rate, void* link)
    {
        JackDriverLink::Enter(link, [&](JackAsioDriver& driver) { driver.SampleRateChanged(rate); });
        return 0;
    }
    static void Shutdown(jack_status_t, const char*, void* link)
    {
        JackDriverLink::Enter(link, [](JackAsioDriver& driver) { driver.ServerLost(); });
    }
};

JackAsioDriver::JackAsioDriver(std::string clientName) : fClientName(std::move(clientName)) {}

JackAsioDriver::~JackAsioDriver()
{
    Stop();
    DisposeBuffers();
    DetachFromCallbacks();
    // A client whose server died is left as it is, and its link with it: libjack's close of it crashes
    // once a server of the same name has run again (a restarted server), and the little it holds is not
    // worth that.
    const bool close = fClient != nullptr && !IsLost();
    if (close) jack_client_close(fClient);
    JackDriverLink::Release(fLink, close);
}

void JackAsioDriver::DetachFromCallbacks()
{
    if (fLink != nullptr) fLink->Detach(fClientName.c_str());
}

bool JackAsioDriver::Init(void*)
{
    if (fClient != nullptr) return !IsLost();
    fClient = vq::jack_client::Open(fClientName);
    if (fClient == nullptr)
    {
        fError = "No JACK server is running";
        return false;
    }
    fPeriod.store(jack_get_buffer_size(fClient), std::memory_order_release);
    fRate.store(jack_get_sample_rate(fClient), std::memory_order_release);
    fLink = new JackDriverLink(this);
    jack_set_process_callback(fClient, &JackDriverEntries::Process, fLink);
    jack_set_buffer_size_callback(fClient, &JackDriverEntries::BufferSize, fLink);
    jack_set_sample_rate_callback(fClient, &JackDriverEntries::SampleRate, fLink);
    jack_on_info_shutdown(fClient, &JackDriverEntries::Shutdown, fLink);
    // As many channels as the server has physical ports, and a stereo pair and a mono input to offer when it
    // has none (a server whose ports are only other clients').
    fOutputs = std::clamp(CountPhysicalPorts(fClient, JackPortIsInput), 2, kMaxChannels);
    fInputs = std::clamp(CountPhysicalPorts(fClient, JackPortIsOutput), 1, kMaxChannels);
    return true;
}

std::string JackAsioDriver::DriverName() const
{
    return JackAsioDriverList::kDriverName;
}

int32_t JackAsioDriver::GetChannels(int32_t* inputs, int32_t* outputs)
{
    if (fClient == nullptr || IsLost()) return asio_result::kNotPresent;
    *inputs = fInputs;
    *outputs = fOutputs;
    return asio_result::kOK;
}

int32_t JackAsioDriver::GetBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                      int32_t* granularity)
{
    if (fClient == nullptr || IsLost()) return asio_result::kNotPresent;
    // The server's period is the preferred size; buffers of another size ask the server for that period.
    // libjack takes periods up to its own limit, and JACK's documentation asks for powers of two.
    *minimum = kMinPeriod;
    *maximum = kMaxPeriod;
    *preferred = static_cast<int32_t>(fPeriod.load(std::memory_order_acquire));
    *granularity = -1;
    return asio_result::kOK;
}

int32_t JackAsioDriver::GetSampleRate(double* rate)
{
    if (fClient == nullptr || IsLost()) return asio_result::kNotPresent;
    *rate = fRate.load(std::memory_order_acquire);
    return asio_result::kOK;
}

int32_t JackAsioDriver::SetSampleRate(double rate)
{
    if (fClient == nullptr || IsLost()) return asio_result::kNotPresent;
    // JACK has no way to change a running server's rate (only the server's owner can, by starting it again):
    // asking for the rate in force is fine, asking for another is refused and the program plays at the
    // server's.
    return rate == static_cast<double>(fRate.load(std::memory_order_acquire)) ? asio_result::kOK
                                                                              : asio_result::kInvalidMode;
}

std::string JackAsioDriver::PortName(bool isInput, int32_t channel)
{
    return (isInput ? "in_" : "out_") + std::to_string(channel + 1);
}

int32_t JackAsioDriver::GetChannelInfo(AsioChannelInfo* info)
{
    if (fClient == nullptr) return asio_result::kNotPresent;
    const int32_t count = info->isInput ? fInputs : fOutputs;
    if (info->channel < 0 || info->channel >= count) return asio_result::kInvalidParameter;
    info->isActive =
        std::any_of(fChannels.begin(), fChannels.end(),
                    [&](const std::unique_ptr<Channel>& channel)
                    { return channel->isInput == info->isInput && channel->channel == info->channel; });
    info->group = 0;
    info->type = asio_sample_type::kFloat32LSB;
    std::snprintf(info->name, sizeof(info->name), "%s", PortName(info->isInput, info->channel).c_str());
    return asio_result::kOK;
}

int32_t JackAsioDriver::CreateBuffers(AsioBufferInfo* infos, int32_t count, int32_t frames,
                                      AsioLikeCallbacks* callbacks)
{
    if (fClient == nullptr || IsLost()) return asio_result::kNotPresent;
    if (fActive || !fChannels.empty()) return asio_result::kInvalidMode;
    if (count < 0) return asio_result::kInvalidParameter;
    if (frames != static_cast<int32_t>(fPeriod.load(std::memory_order_acquire)))
    {
        // Another size is asked of the server, for every client of it; one it refuses leaves its period,
        // which the host then takes. Our own ask is no news for the host: the period callback that follows
        // finds the size already in force.
        if (frames < kMinPeriod || frames > kMaxPeriod ||
            jack_set_buffer_size(fClient, static_cast<jack_nframes_t>(frames)) != 0)
            return asio_result::kInvalidMode;
        fPeriod.store(static_cast<uint32_t>(frames), std::memory_order_release);
    }
    for (int32_t i = 0; i < count; ++i)
    {
        AsioBufferInfo& info = infos[i];
        const int32_t limit = info.isInput ? fInputs : fOutputs;
        if (info.channel < 0 || info.channel >= limit)
        {
            DisposeBuffers();
            return asio_result::kInvalidParameter;
        }
        auto channel = std::make_unique<Channel>();
        channel->isInput = info.isInput;
        channel->channel = info.channel;
        channel->port =
            jack_port_register(fClient, PortName(info.isInput, info.channel).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                               info.isInput ? JackPortIsInput : JackPortIsOutput, 0);
        if (channel->port == nullptr)
        {
            DisposeBuffers();
            return asio_result::kHardwareMalfunction;
        }
        for (std::vector<float>& half : channel->halves)
            half.assign(static_cast<size_t>(frames), 0.0f);
        info.buffers[0] = channel->halves[0].data();
        info.buffers[1] = channel->halves[1].data();
        fChannels.push_back(std::move(channel));
    }
    fBufferFrames = frames;
    fHalf = 0;
    fCallbacks.store(callbacks, std::memory_order_release);
    return asio_result::kOK;
}

int32_t JackAsioDriver::DisposeBuffers()
{
    if (fActive) Stop();
    fCallbacks.store(nullptr, std::memory_order_release);
    for (const std::unique_ptr<Channel>& channel : fChannels)
        if (channel->port != nullptr && !IsLost()) jack_port_unregister(fClient, channel->port);
    fChannels.clear();
    return asio_result::kOK;
}

int32_t JackAsioDriver::Start()
{
    if (fClient == nullptr || IsLost()) return asio_result::kNotPresent;
    if (fActive) return asio_result::kOK;
    fPosition.store(-1, std::memory_order_release);
    fRunning.store(true, std::memory_order_release);
    if (jack_activate(fClient) != 0)
    {
        fRunning.store(false, std::memory_order_release);
        return asio_result::kHardwareMalfunction;
    }
    fActive = true;
    ConnectPorts();
    return asio_result::kOK;
}

void JackAsioDriver::ConnectPorts()
{
    // Channel n plays on the server's n-th physical output (and records from its n-th input), as a card's
    // own channels would, unless the port had connections of its own when the last driver let it go: the
    // user's routing comes back instead. A port the last driver did not have (another pair chosen since)
    // takes the physical one, not silence. A connection the server refuses leaves the port for the user.
    std::map<std::string, std::vector<std::string>> remembered;
    {
        const std::lock_guard hold(gRememberedLock);
        remembered = gRememberedConnections;
    }
    for (const bool isInput : {false, true})
    {
        const char** physical =
            jack_get_ports(fClient, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                           JackPortIsPhysical | (isInput ? JackPortIsOutput : JackPortIsInput));
        int32_t available = 0;
        while (physical != nullptr && physical[available] != nullptr)
            ++available;
        for (const std::unique_ptr<Channel>& channel : fChannels)
        {
            if (channel->isInput != isInput) continue;
            const char* ours = jack_port_name(channel->port);
            std::vector<std::string> theirs;
            if (const auto found = remembered.find(jack_port_short_name(channel->port));
                found != remembered.end())
                theirs = found->second;
            else if (channel->channel < available)
                theirs.emplace_back(physical[channel->channel]);
            for (const std::string& other : theirs)
                if (isInput)
                    jack_connect(fClient, other.c_str(), ours);
                else
                    jack_connect(fClient, ours, other.c_str());
        }
        if (physical != nullptr) jack_free(physical);
    }
}

void JackAsioDriver::WaitForTheGraphToCatchUp() const
{
    // A connection made by another client is in the server's next graph, which this client's view takes
    // at the start of a cycle; the cycle running now may have begun before it.
    const int64_t start = fCycles.load(std::memory_order_acquire);
    const uint32_t rate = fRate.load(std::memory_order_acquire);
    const int64_t periodMicros =
        rate > 0 ? int64_t{fPeriod.load(std::memory_order_acquire)} * 1000000 / rate : 0;
    const int64_t deadline = vq::os::MonotonicMicros() + std::max<int64_t>(50000, 4 * periodMicros);
    while (fCycles.load(std::memory_order_acquire) < start + 2 && vq::os::MonotonicMicros() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void JackAsioDriver::RememberConnections()
{
    const std::lock_guard hold(gRememberedLock);
    gRememberedConnections.clear();
    for (const std::unique_ptr<Channel>& channel : fChannels)
    {
        const char** connections = jack_port_get_all_connections(fClient, channel->port);
        std::vector<std::string>& remembered = gRememberedConnections[jack_port_short_name(channel->port)];
        for (size_t i = 0; connections != nullptr && connections[i] != nullptr; ++i)
            remembered.emplace_back(connections[i]);
        if (connections != nullptr) jack_free(connections);
    }
}

int32_t JackAsioDriver::Stop()
{
    fRunning.store(false, std::memory_order_release);
    if (!fActive) return asio_result::kOK;
    fActive = false;
    // A dead server's client is not deactivated: asking would only wait on a closed socket. Its process
    // thread may still be in a call, though (the loss is told on another of libjack's threads): the
    // driver lets go of JACK's calls and waits for that one, so that no buffer switch comes after the
    // stop and nothing reads the buffers the host disposes of next.
    if (IsLost())
    {
        DetachFromCallbacks();
        return asio_result::kOK;
    }
    // Deactivating drops every connection of our ports: keep them for the next driver first, with one
    // another client made a moment ago.
    WaitForTheGraphToCatchUp();
    RememberConnections();
    jack_deactivate(fClient);
    return asio_result::kOK;
}

int32_t JackAsioDriver::GetSamplePosition(int64_t* position, int64_t* systemTime)
{
    if (fClient == nullptr || IsLost()) return asio_result::kNotPresent;
    *position = fPosition.load(std::memory_order_acquire);
    *systemTime = fCycleMicros.load(std::memory_order_acquire) * 1000;
    return asio_result::kOK;
}

int JackAsioDriver::Process(uint32_t frames)
{
    // On our monotonic clock, which may run at a rate a little apart from JACK's: the two are read against
    // each other afresh in every period, as the MIDI input reads them.
    const int64_t toMonotonic = vq::os::MonotonicMicros() - static_cast<int64_t>(jack_get_time());
    const jack_nframes_t frame = jack_last_frame_time(fClient);
    fCycleMicros.store(static_cast<int64_t>(jack_frames_to_time(fClient, frame)) + toMonotonic,
                       std::memory_order_release);
    // The server's frames count the periods exactly, where its times are estimates that it makes afresh
    // after an xrun: the host measures the periods it missed by them.
    const int64_t position = fPosition.load(std::memory_order_relaxed);
    fPosition.store(position < 0 ? int64_t{frame} : position + static_cast<uint32_t>(frame - fLastFrame),
                    std::memory_order_release);
    fLastFrame = frame;
    AsioLikeCallbacks* callbacks = fCallbacks.load(std::memory_order_acquire);
    // A period other than the buffers' (the server changed it; the host reopens on kBufferSizeChange) plays
    // silence rather than a part of a buffer.
    const bool forward = callbacks != nullptr && fRunning.load(std::memory_order_acquire) &&
                         static_cast<int32_t>(frames) == fBufferFrames;
    const size_t bytes = sizeof(float) * frames;
    if (forward)
        for (const std::unique_ptr<Channel>& channel : fChannels)
            if (channel->isInput)
                std::memcpy(channel->halves[fHalf].data(), jack_port_get_buffer(channel->port, frames),
                            bytes);
    if (forward) callbacks->BufferSwitch(fHalf, true);
    for (const std::unique_ptr<Channel>& channel : fChannels)
    {
        if (channel->isInput) continue;
        auto* out = static_cast<float*>(jack_port_get_buffer(channel->port, frames));
        if (forward)
        {
            std::vector<float>& half = channel->halves[fHalf];
            std::memcpy(out, half.data(), bytes);
            // A half the host leaves alone in a later switch plays silence, not this block again.
            std::fill(half.begin(), half.end(), 0.0f);
        }
        else
            std::memset(out, 0, bytes);
    }
    if (forward) fHalf ^= 1;
    fCycles.fetch_add(1, std::memory_order_acq_rel);
    return 0;
}

void JackAsioDriver::BufferSizeChanged(uint32_t frames)
{
    // libjack also calls this once with the size in force; only a change is news for the host.
    if (fPeriod.exchange(frames, std::memory_order_acq_rel) == frames) return;
    if (AsioLikeCallbacks* callbacks = fCallbacks.load(std::memory_order_acquire))
        callbacks->Message(asio_selector::kBufferSizeChange, 0);
}

void JackAsioDriver::SampleRateChanged(uint32_t rate)
{
    if (fRate.exchange(rate, std::memory_order_acq_rel) == rate) return;
    if (AsioLikeCallbacks* callbacks = fCallbacks.load(std::memory_order_acquire))
        callbacks->SampleRateChanged(rate);
}

void JackAsioDriver::ServerLost()
{
    fRunning.store(false, std::memory_order_release);
    fLost.store(true, std::memory_order_release);
    if (AsioLikeCallbacks* callbacks = fCallbacks.load(std::memory_order_acquire))
        callbacks->Message(asio_selector::kResetRequest, 0);
}

// ---------------------------------------------------------------------------------------------------------

JackAsioDriverList::JackAsioDriverList(std::string clientName) : fClientName(std::move(clientName))
{
    if (jack_client_t* probe = vq::jack_client::Open(ProbeName(fClientName)))
    {
        fPresent = true;
        jack_client_close(probe);
    }
}

std::string JackAsioDriverList::Name(int32_t index)
{
    return index == 0 && fPresent ? kDriverName : "";
}

std::unique_ptr<AsioLikeDriver> JackAsioDriverList::Load(int32_t index)
{
    if (index != 0 || !fPresent) return nullptr;
    return std::make_unique<JackAsioDriver>(fClientName);
}
