#include "playback/RTMidiEventHandler.h"

#include "framework/Context.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/song/Track.h"
#include "platform/os/SystemTime.h"
#include "platform/os/ThreadPriority.h"
#include "playback/AudioRenderer.h"
#include "playback/SF2Roster.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <pthread.h>
#include <type_traits>

namespace
{
uint32_t MonotonicMillis()
{
    return static_cast<uint32_t>(vq::os::MonotonicMicros() / 1000);
}

uint8_t Status(uint32_t message)
{
    return static_cast<uint8_t>(message & 0xFF);
}
uint8_t Data1(uint32_t message)
{
    return static_cast<uint8_t>((message >> 8) & 0x7F);
}
uint8_t Data2(uint32_t message)
{
    return static_cast<uint8_t>((message >> 16) & 0x7F);
}

// The message being offered to the callbacks on this thread, before and after ProcessMIDIInput changed it.
struct offered_input
{
    bool active = false;
    uint32_t received = 0;
    uint32_t offered = 0;
};
thread_local offered_input tOfferedInput;

// Whether a callback or listener of one bus hears what a thread working for another delivers (see the class).
bool HearsFrom(uint64_t bus, uint64_t from)
{
    return from == 0 || bus == 0 || bus == from;
}
} // namespace

RTMidiEventHandler& RTMidiEventHandler::Get()
{
    // Never deleted: input may arrive on the host's thread until the process ends.
    static RTMidiEventHandler* handler = new RTMidiEventHandler;
    return *handler;
}

RTMidiEventHandler::RTMidiEventHandler(MillisClock clock, AudioRenderer* output, SF2Roster* synth)
    : fClock(clock != nullptr ? clock : &MonotonicMillis), fOutput(output), fSynth(synth),
      fRing(MakeZeroedArray<RecordedMIDIEvent>(kRecordRing))
{
    fCallbacks.store(&fTables[0]);
    fTarget.store(&fTargets[0]);
    fTaken.reserve(1024);
}

RTMidiEventHandler::~RTMidiEventHandler()
{
    {
        std::lock_guard guard(fThreadLock);
        fThreadStop = true;
    }
    fThreadWake.notify_all();
    if (fThread.joinable()) fThread.join();
}

uint32_t RTMidiEventHandler::NowMillis() const
{
    return fClock();
}

AudioRenderer* RTMidiEventHandler::Output() const
{
    return fOutput != nullptr ? fOutput : AudioRenderer::Get();
}

SF2Roster* RTMidiEventHandler::Synth() const
{
    return fSynth != nullptr ? fSynth : SF2Roster::Instance();
}

bool RTMidiEventHandler::IsHeld(int32_t note) const
{
    return note >= 0 && note < 128 && fHeld[static_cast<size_t>(note)].load(std::memory_order_relaxed) != 0;
}

void RTMidiEventHandler::ResetHeld()
{
    for (auto& held : fHeld)
        held.store(0, std::memory_order_relaxed);
    fHeldCount.store(0);
}

void RTMidiEventHandler::ClearHeldNotes()
{
    std::lock_guard guard(fLock);
    ResetHeld();
}

void RTMidiEventHandler::WaitForPass()
{
    // Pairs with BeginPass: a pass that began before the new snapshot was published is waited for.
    const uint64_t pass = fPass.load(std::memory_order_seq_cst);
    if ((pass & 1) == 0) return;
    while (fPass.load(std::memory_order_acquire) == pass)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// ---------------------------------------------------------------------------------------------------------
// Input

void RTMidiEventHandler::ProcessMIDIInput(uint32_t message)
{
    ProcessMIDIInput(message, NowMillis());
}

void RTMidiEventHandler::ProcessMIDIInput(uint32_t message, uint32_t timeMillis, int64_t arrivalMicros)
{
    ProcessInput(message, timeMillis, live_moment{arrivalMicros, -1});
}

void RTMidiEventHandler::ProcessHostInput(uint32_t message, uint32_t timeMillis, int32_t blockOffset)
{
    ProcessInput(message, timeMillis, live_moment{-1, std::max(blockOffset, 0)});
}

void RTMidiEventHandler::TakeInputTurn()
{
    while (fInputGate.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
}

void RTMidiEventHandler::ProcessInput(uint32_t message, uint32_t timeMillis, live_moment moment)
{
    TakeInputTurn();
    struct OpenGate
    {
        RTMidiEventHandler& handler;
        ~OpenGate() { handler.EndInputTurn(); }
    } openGate{*this};
    const uint8_t status = Status(message);
    if (status >= 0xF0)
    {
        switch (status)
        {
        case 0xFA:
        case 0xFB:
            OfferTransport(2);
            break;
        case 0xFC:
            OfferTransport(0);
            break;
        case 0xF2:
            OfferTransport(static_cast<int32_t>(((Data2(message) << 7) | Data1(message)) * 16 + 5));
            break;
        default:
            break;
        }
        return;
    }

    const uint32_t now = timeMillis;
    const uint32_t received = message;
    if ((status & 0xF0) == 0x90 && Data2(message) == 0) message = (message & ~0xF0u) | 0x80u;
    const uint8_t kind = Status(message) & 0xF0;
    const uint8_t note = Data1(message);

    if (fRecording.load(std::memory_order_acquire))
    {
        bool record = false;
        if (kind == 0x90)
            record = true;
        else if (kind == 0x80)
            // A release whose press was not recorded (held before the recording) stays out.
            record = fHeld[note].load(std::memory_order_relaxed) != 0;
        else
            record = fRecordingMode.load() == 1 && !fWaitingForFirst.load();
        if (record) Record(message, now);
    }

    if (kind == 0x80)
    {
        if (fHeld[note].exchange(0, std::memory_order_relaxed) != 0)
            fHeldCount.fetch_sub(1, std::memory_order_relaxed);
    }
    else if (kind == 0x90)
    {
        if (fHeld[note].exchange(1, std::memory_order_relaxed) == 0)
            fHeldCount.fetch_add(1, std::memory_order_relaxed);
    }

    std::array<signed char, 128> held;
    for (size_t i = 0; i < held.size(); ++i)
        held[i] = fHeld[i].load(std::memory_order_relaxed);
    tOfferedInput = {true, received, message};
    const bool unconsumed = OfferToCallbacks(message, HeldCount(), held.data());
    tOfferedInput = {};
    if (unconsumed) RouteLive(message, moment);
}

uint32_t RTMidiEventHandler::AsReceived(uint32_t offered)
{
    const offered_input& input = tOfferedInput;
    return input.active && input.offered == offered ? input.received : offered;
}

void RTMidiEventHandler::Record(uint32_t message, uint32_t now)
{
    int32_t time;
    if (fWaitingForFirst.load())
    {
        fRecordStart.store(now);
        fWaitingForFirst.store(false);
        time = 0;
    }
    else
        time = static_cast<int32_t>(now - fRecordStart.load());
    const uint64_t head = fRingHead.load(std::memory_order_relaxed);
    if (head - fRingTail.load(std::memory_order_acquire) >= static_cast<uint64_t>(kRecordRing))
    {
        fRecordDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    fRing[head % kRecordRing] = {time, message};
    fRingHead.store(head + 1, std::memory_order_release);
    fRecordedCount.fetch_add(1);
    fLastEventTime.store(fRecordStart.load() + static_cast<uint32_t>(time));
    fHadEvent.store(true);
    if (const RecordingListener listener = fListener.load()) listener(fListenerUser.load(), time, message);
}

bool RTMidiEventHandler::HandleSingleEvent(uint32_t& message, int32_t heldCount, const signed char* heldNotes)
{
    TakeInputTurn();
    const bool unconsumed = OfferToCallbacks(message, heldCount, heldNotes);
    EndInputTurn();
    return unconsumed;
}

void RTMidiEventHandler::RouteToLiveTarget(uint32_t message, int64_t arrivalMicros)
{
    TakeInputTurn();
    RouteLive(message, live_moment{arrivalMicros, -1});
    EndInputTurn();
}

void RTMidiEventHandler::RequestTransport(int32_t code)
{
    TakeInputTurn();
    OfferTransport(code);
    EndInputTurn();
}

void RTMidiEventHandler::OfferTransport(int32_t code)
{
    if (const TransportCallback transport = fTransport.load()) transport(code);
    const uint64_t from = Context::CurrentBus();
    BeginPass();
    const CallbackTable& table = *fCallbacks.load(std::memory_order_seq_cst);
    for (int32_t i = 0; i < table.transportCount; ++i)
    {
        const transport_listener_info& info = table.transport[static_cast<size_t>(i)];
        if (info.listener == nullptr || !HearsFrom(info.bus, from)) continue;
        const Context::BusScope scope(info.bus);
        info.listener(info.user, code);
    }
    EndPass();
}

bool RTMidiEventHandler::OfferToCallbacks(uint32_t& message, int32_t heldCount, const signed char* heldNotes)
{
    bool result = true;
    bool sawRemoved = false;
    const uint64_t from = Context::CurrentBus();
    BeginPass();
    const CallbackTable& table = *fCallbacks.load(std::memory_order_seq_cst);
    for (int32_t i = 0; i < table.count; ++i)
    {
        const midi_handler_info& info = table.items[static_cast<size_t>(i)];
        if (info.callback == nullptr)
        {
            sawRemoved = true;
            continue;
        }
        if (!HearsFrom(info.bus, from)) continue;
        // Every callback hears the message, also after one has consumed it; each as its own editor's code.
        const Context::BusScope scope(info.bus);
        if (info.callback(info.user, message, heldCount, heldNotes)) result = false;
    }
    EndPass();
    // The window side compacts the table: the audio thread publishes nothing.
    if (sawRemoved) fCompactRequested.store(true, std::memory_order_release);
    return result;
}

void RTMidiEventHandler::RouteLive(uint32_t message, live_moment moment)
{
    BeginPass();
    const LiveTarget target = *fTarget.load(std::memory_order_seq_cst);
    EndPass();
    const Instrument* setting = target.setting != nullptr ? target.setting : target.defaultSetting;
    if (setting == nullptr) return;
    if (setting->kind == InstrumentKind::kVSTInstrument && setting->GetLoadedPlugin() != nullptr) return;
    const uint8_t kind = Status(message) & 0xF0;
    const uint8_t data1 = Data1(message);
    const uint8_t data2 = Data2(message);

    if (setting->kind == InstrumentKind::kSoundFont)
    {
        const int32_t channel = target.setting != nullptr ? target.channel : setting->Channel();
        if (channel < 0 || channel >= SF2Roster::kChannels) return;
        SF2Roster* synth = Synth();
        if (synth == nullptr) return;
        switch (kind)
        {
        case 0x80:
        case 0x90:
        case 0xB0:
        case 0xD0:
        case 0xE0:
        {
            // Through the queue: the synthesiser and its SFZ slots belong to the thread that renders them.
            // Stamped input plays a constant delay after its arrival, so that a period's notes keep their
            // distances; a host's at its frame of the block rendered next, which starts at Frame(); other
            // input at the current frame. Placed input never plays before input that came ahead of it on the
            // same synthesiser (a release before its note), however the device's clock moved in between; a
            // last frame far ahead is an older roster's at the same address.
            const bool placed = moment.arrivalMicros >= 0 || moment.blockOffset >= 0;
            int64_t frame = moment.blockOffset >= 0 ? synth->Frame() + moment.blockOffset
                                                    : synth->LiveFrame(moment.arrivalMicros);
            if (placed && synth == fLastLiveSynth && fLastLiveFrame > frame &&
                fLastLiveFrame - frame <= kLiveOrderFrames)
                frame = fLastLiveFrame;
            fLastLiveFrame = frame;
            fLastLiveSynth = synth;
            synth->QueueEvent(frame, kind, static_cast<uint8_t>(channel), data1, data2);
            break;
        }
        default:
            break;
        }
        return;
    }

    AudioRenderer* output = Output();
    if (output == nullptr) return;
    const uint8_t channel = target.setting != nullptr ? target.channel : 0;
    // The standalone's hosted instruments take live input on their timed lists, as previews do.
    if (output->MIDIDevices() != nullptr &&
        (setting->kind == InstrumentKind::kVSTInstrument || setting->kind == InstrumentKind::kVST3Instrument))
    {
        output->LiveHostedThru(setting->pluginInstance, message, channel);
        return;
    }
    output->LiveMIDIThru(message, channel, target.device, target.setting != nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Callbacks and the live target

void RTMidiEventHandler::PublishCallbacks(const CallbackTable& table)
{
    CallbackTable& next = fTables[static_cast<size_t>(fFreeTable)];
    next = table;
    fCallbacks.store(&next, std::memory_order_seq_cst);
    fFreeTable ^= 1;
    // The table replaced is written by the next publish: the audio thread must have let go of it.
    WaitForPass();
}

void RTMidiEventHandler::CompactLocked()
{
    if (!fCompactRequested.exchange(false)) return;
    const CallbackTable& current = *fCallbacks.load();
    CallbackTable compact;
    compact.transportCount = current.transportCount;
    compact.transport = current.transport;
    for (int32_t i = 0; i < current.count; ++i)
        if (current.items[static_cast<size_t>(i)].callback != nullptr)
            compact.items[static_cast<size_t>(compact.count++)] = current.items[static_cast<size_t>(i)];
    if (compact.count != current.count) PublishCallbacks(compact);
}

bool RTMidiEventHandler::AddMIDIInputCallback(InputCallback callback, void* user)
{
    return AddMIDIInputCallback(callback, user, Context::CurrentBus());
}

bool RTMidiEventHandler::AddMIDIInputCallback(InputCallback callback, void* user, uint64_t bus)
{
    if (callback == nullptr) return false;
    std::lock_guard guard(fLock);
    CompactLocked();
    CallbackTable table = *fCallbacks.load();
    if (table.count >= kMaxInputCallbacks)
    {
        // Full of removed entries the audio thread has not passed yet: drop them now.
        fCompactRequested.store(true);
        CompactLocked();
        table = *fCallbacks.load();
        if (table.count >= kMaxInputCallbacks) return false;
    }
    table.items[static_cast<size_t>(table.count++)] = {callback, user, bus};
    PublishCallbacks(table);
    return true;
}

void RTMidiEventHandler::RemoveMIDIInputCallback(InputCallback callback, void* user)
{
    std::lock_guard guard(fLock);
    CompactLocked();
    CallbackTable table = *fCallbacks.load();
    for (int32_t i = 0; i < table.count; ++i)
    {
        midi_handler_info& info = table.items[static_cast<size_t>(i)];
        if (info.callback == callback && info.user == user)
        {
            // Left as a gap, so that the table keeps its length until the next message walks it.
            info = {};
            PublishCallbacks(table);
            return;
        }
    }
}

bool RTMidiEventHandler::AddTransportListener(TransportListener listener, void* user, uint64_t bus)
{
    if (listener == nullptr) return false;
    std::lock_guard guard(fLock);
    CompactLocked();
    CallbackTable table = *fCallbacks.load();
    if (table.transportCount >= kMaxTransportListeners) return false;
    table.transport[static_cast<size_t>(table.transportCount++)] = {listener, user, bus};
    PublishCallbacks(table);
    return true;
}

void RTMidiEventHandler::RemoveTransportListener(TransportListener listener, void* user)
{
    std::lock_guard guard(fLock);
    CompactLocked();
    CallbackTable table = *fCallbacks.load();
    auto* end = table.transport.begin() + table.transportCount;
    auto* kept = std::remove_if(table.transport.begin(), end,
                                [&](const transport_listener_info& info)
                                { return info.listener == listener && info.user == user; });
    if (kept == end) return;
    std::fill(kept, end, transport_listener_info{});
    table.transportCount = static_cast<int32_t>(kept - table.transport.begin());
    // Returns once a request being delivered to the listener has been.
    PublishCallbacks(table);
}

int32_t RTMidiEventHandler::CountInputCallbacks()
{
    std::lock_guard guard(fLock);
    CompactLocked();
    return fCallbacks.load()->count;
}

void RTMidiEventHandler::PublishTarget(const LiveTarget& target)
{
    LiveTarget& next = fTargets[static_cast<size_t>(fFreeTarget)];
    next = target;
    fTarget.store(&next, std::memory_order_seq_cst);
    fFreeTarget ^= 1;
    WaitForPass();
}

int32_t RTMidiEventHandler::SetLiveTarget(Track* track, const Instrument* defaultSetting)
{
    std::lock_guard guard(fLock);
    const LiveTarget previous = *fTarget.load();
    LiveTarget next = previous;
    if (defaultSetting != nullptr) next.defaultSetting = defaultSetting;
    if (track == nullptr)
    {
        next.setting = nullptr;
        next.channel = 0;
        next.device = -1;
        PublishTarget(next);
        return -1;
    }

    // Notes held on a synthesiser target would hang there: release them on the channel they went to.
    // MIDI targets keep theirs (the instrument at the other end decides) unless MIDI devices installed their
    // release.
    if (HeldCount() > 0)
    {
        const Instrument* old = previous.setting != nullptr ? previous.setting : previous.defaultSetting;
        const int32_t channel = previous.setting != nullptr ? previous.channel : 0;
        SF2Roster* synth = Synth();
        if (old != nullptr && old->kind == InstrumentKind::kSoundFont && channel < SF2Roster::kChannels &&
            synth != nullptr)
            for (int32_t note = 0; note < 128; ++note)
                if (IsHeld(note))
                    synth->QueueEvent(synth->Frame(), 0x80, static_cast<uint8_t>(channel),
                                      static_cast<uint8_t>(note), 0);
        const DeviceNoteOff release = fDeviceNoteOff.load();
        if (old != nullptr && old->kind == InstrumentKind::kMIDI && previous.setting != nullptr &&
            release != nullptr)
            for (int32_t note = 0; note < 128; ++note)
                if (IsHeld(note))
                    release(static_cast<uint8_t>(channel), static_cast<uint8_t>(note), previous.device);
    }

    next.setting = &track->instrument;
    next.channel = static_cast<uint8_t>(track->channel & 0xFF);
    next.device = track->midiOutputDevice;
    PublishTarget(next);
    return next.device;
}

void RTMidiEventHandler::ForgetInstrument(const Instrument* instrument)
{
    if (instrument == nullptr) return;
    std::lock_guard guard(fLock);
    LiveTarget next = *fTarget.load();
    if (next.setting != instrument && next.defaultSetting != instrument) return;
    if (next.setting == instrument)
    {
        next.setting = nullptr;
        next.channel = 0;
        next.device = -1;
    }
    if (next.defaultSetting == instrument) next.defaultSetting = nullptr;
    // Waits for the audio thread's pass: the preset may go as soon as this returns.
    PublishTarget(next);
}

const Instrument* RTMidiEventHandler::GetLiveTarget(uint8_t* channel)
{
    std::lock_guard guard(fLock);
    const LiveTarget& target = *fTarget.load();
    if (target.setting != nullptr)
    {
        if (channel != nullptr) *channel = target.channel;
        return target.setting;
    }
    if (channel != nullptr) *channel = 0;
    return target.defaultSetting;
}

// ---------------------------------------------------------------------------------------------------------
// Recording

void RTMidiEventHandler::StartRecording(PLooper* looper, bool waitForFirstEvent, int32_t timeoutAfterLast,
                                        int32_t timeoutBeforeFirst)
{
    {
        std::lock_guard guard(fLock);
        fRecording.store(false);
        fTaken.clear();
        fRingTail.store(fRingHead.load(std::memory_order_acquire), std::memory_order_release);
        fRecordedCount.store(0);
        fRecordDropped.store(0);
        ResetHeld();
        fLooper.store(looper);
        fTimeoutAfterLast.store(std::max(timeoutAfterLast, 0));
        fTimeoutBeforeFirst.store(std::max(timeoutBeforeFirst, 0));
        fLastEventTime.store(0);
        fHadEvent.store(false);
        fRecordStart.store(NowMillis());
        fWaitingForFirst.store(waitForFirstEvent);
        // At the start's moment, and before anything is recorded with a clock set before it.
        if (fStartHook != nullptr) fStartHook(fStartHookUser);
        fRecording.store(true, std::memory_order_release);
    }
    std::lock_guard guard(fThreadLock);
    if (fThreadTried) return;
    fThreadTried = true;
    try
    {
        fThread = std::thread([this] { InactivityThread(); });
        fThreadStarted.store(true);
    }
    catch (const std::system_error&)
    {
        // Recording goes on without timeouts.
    }
}

void RTMidiEventHandler::SetRecordingStartHook(RecordingStartHook hook, void* user)
{
    std::lock_guard guard(fLock);
    fStartHook = hook;
    fStartHookUser = user;
}

void RTMidiEventHandler::RemoveRecordingStartHook(void* user)
{
    std::lock_guard guard(fLock);
    if (fStartHookUser != user) return;
    fStartHook = nullptr;
    fStartHookUser = nullptr;
}

void RTMidiEventHandler::DrainRecording()
{
    std::lock_guard guard(fLock);
    const uint64_t head = fRingHead.load(std::memory_order_acquire);
    uint64_t tail = fRingTail.load(std::memory_order_relaxed);
    for (; tail < head; ++tail)
        fTaken.push_back(fRing[tail % kRecordRing]);
    fRingTail.store(tail, std::memory_order_release);
}

std::vector<RecordedMIDIEvent> RTMidiEventHandler::Take(bool forgetHeld)
{
    DrainRecording();
    std::vector<RecordedMIDIEvent> taken;
    {
        std::lock_guard guard(fLock);
        taken.swap(fTaken);
        fRecordedCount.store(0);
        if (forgetHeld) ResetHeld();
    }
    return taken;
}

std::vector<RecordedMIDIEvent> RTMidiEventHandler::TakeRecording()
{
    return Take(true);
}

std::vector<RecordedMIDIEvent> RTMidiEventHandler::TakeRecordedSoFar()
{
    return Take(false);
}

void RTMidiEventHandler::SetRecordingListener(RecordingListener listener, void* user)
{
    fListenerUser.store(user);
    fListener.store(listener);
}

void RTMidiEventHandler::SetTimeoutCallback(std::function<void()> callback)
{
    std::lock_guard guard(fTimeoutLock);
    fTimeoutCallback = std::move(callback);
}

bool RTMidiEventHandler::TimedOut() const
{
    if (!fRecording.load(std::memory_order_acquire) || HeldCount() != 0) return false;
    const uint32_t now = NowMillis();
    const int32_t afterLast = fTimeoutAfterLast.load();
    const int32_t beforeFirst = fTimeoutBeforeFirst.load();
    const bool hadEvent = fHadEvent.load();
    // Compared as differences, so that the millisecond clock may wrap.
    if (afterLast > 0 && hadEvent && static_cast<int32_t>(now - fLastEventTime.load()) > afterLast * 1000)
        return true;
    return beforeFirst > 0 && !hadEvent &&
           static_cast<int32_t>(now - fRecordStart.load()) > beforeFirst * 1000;
}

bool RTMidiEventHandler::CheckTimeouts()
{
    const bool timedOut = TimedOut();
    if (timedOut) OnTimeout();
    return timedOut;
}

void RTMidiEventHandler::OnTimeout()
{
    {
        std::lock_guard guard(fTimeoutLock);
        if (fTimeoutCallback) fTimeoutCallback();
    }
    if (PLooper* looper = fLooper.load())
    {
        PMessage message(kTimeoutMessage);
        message.AddInt32("lParam", 0);
        message.AddPointer("handler", this);
        looper->PostMessage(&message);
    }
}

void RTMidiEventHandler::InactivityThread()
{
    // Named and raised as the MIDI devices' watchdog; without the privilege to raise it, it runs at normal.
    pthread_setname_np(pthread_self(), kWatchdogThreadName);
    vq::os::SetThreadPriority(0, vq::os::PriorityForLevel(kWatchdogPriorityLevel));
    std::unique_lock lock(fThreadLock);
    while (!fThreadStop)
    {
        fThreadWake.wait_for(lock, std::chrono::milliseconds(kPollMillis));
        if (fThreadStop) break;
        lock.unlock();
        CheckTimeouts();
        lock.lock();
    }
}
