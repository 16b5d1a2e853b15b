#include "playback/RTMidiEventHandler.h"

#include "playback/MIDIInputDelivery.h"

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
#include <utility>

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
// Set while this thread delivers a message.
thread_local bool tDelivering = false;

// Whether a callback or listener of one bus hears what a thread working for another delivers (see the class).
bool HearsFrom(uint64_t bus, uint64_t from)
{
    return from == 0 || bus == 0 || bus == from;
}
} // namespace

bool InsideMIDIInputDelivery()
{
    return tDelivering;
}

RTMidiEventHandler& RTMidiEventHandler::Get()
{
    // Never deleted: input may arrive on the host's thread until the process ends.
    static RTMidiEventHandler* handler = new RTMidiEventHandler;
    return *handler;
}

RTMidiEventHandler::RTMidiEventHandler(MillisClock clock, AudioRenderer* output, SF2Roster* synth)
    : fClock(clock != nullptr ? clock : &MonotonicMillis), fOutput(output), fSynth(synth)
{
    // The input of no bus is there from the start, as the whole process's was.
    NoBus().open.store(true, std::memory_order_release);
}

RTMidiEventHandler::~RTMidiEventHandler()
{
    {
        std::lock_guard guard(fThreadLock);
        fThreadStop = true;
    }
    fThreadWake.notify_all();
    if (fThread.joinable()) fThread.join();
    for (BusChunk* chunk = fFirstBuses.next.load(); chunk != nullptr;)
        delete std::exchange(chunk, chunk->next.load());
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

uint64_t RTMidiEventHandler::CallerBus()
{
    return Context::CurrentBus();
}

// ---------------------------------------------------------------------------------------------------------
// The buses' inputs

RTMidiEventHandler::BusInput* RTMidiEventHandler::Find(uint64_t bus) const
{
    if (bus == 0) return &NoBus();
    // Sequentially consistent, as the pass that reads it: a release that closed the slot waits for a pass
    // that found it open.
    for (BusChunk* chunk = &fFirstBuses; chunk != nullptr;
         chunk = chunk->next.load(std::memory_order_acquire))
        for (BusInput& input : chunk->slots)
            if (&input != &NoBus() && input.open.load(std::memory_order_seq_cst) &&
                input.bus.load(std::memory_order_relaxed) == bus)
                return &input;
    return nullptr;
}

RTMidiEventHandler::BusInput& RTMidiEventHandler::Of(uint64_t bus) const
{
    BusInput* input = Find(bus);
    return input != nullptr ? *input : NoBus();
}

RTMidiEventHandler::BusInput& RTMidiEventHandler::Own(uint64_t bus)
{
    if (BusInput* input = Find(bus)) return *input;
    std::lock_guard guard(fLock);
    return OwnLocked(bus);
}

RTMidiEventHandler::BusInput& RTMidiEventHandler::OwnLocked(uint64_t bus)
{
    if (BusInput* input = Find(bus)) return *input;
    // A released slot was left as new.
    BusInput* free = nullptr;
    ForEachInput(
        [&](BusInput& input)
        {
            if (free == nullptr && &input != &NoBus() && !input.open.load(std::memory_order_relaxed))
                free = &input;
        });
    if (free == nullptr)
    {
        // Every slot is taken: a chunk more, made here on the window side and complete before a reader on
        // another thread can reach it.
        auto* chunk = new BusChunk;
        fLastBuses->next.store(chunk, std::memory_order_release);
        fLastBuses = chunk;
        free = &chunk->slots[0];
    }
    free->bus.store(bus, std::memory_order_relaxed);
    free->open.store(true, std::memory_order_release);
    return *free;
}

bool RTMidiEventHandler::Hears(const BusInput& input, uint64_t from)
{
    return HearsFrom(input.bus.load(std::memory_order_relaxed), from);
}

void RTMidiEventHandler::ReleaseBus(uint64_t bus)
{
    if (bus == 0) return;
    std::lock_guard timeouts(fTimeoutLock);
    std::lock_guard guard(fLock);
    BusInput* found = Find(bus);
    if (found == nullptr || found == &NoBus()) return;
    BusInput& input = *found;
    input.recording.store(false);
    input.open.store(false, std::memory_order_seq_cst);
    // A delivery that found the input before it closed ends before the slot is made new.
    WaitForPass();
    input.bus.store(0, std::memory_order_relaxed);
    ResetHeld(input);
    input.sounding = {};
    input.consumed = false;
    input.targets = {};
    input.freeTarget = 1;
    input.target.store(&input.targets[0]);
    // Nothing reads the ring any more: the bus that takes the slot over makes one when it records.
    input.ring.reset();
    input.ringHead.store(0);
    input.ringTail.store(0);
    input.recordDropped.store(0);
    input.taken = {};
    input.waitingForFirst.store(false);
    input.recordingMode.store(0);
    input.recordStart.store(0);
    input.lastEventTime.store(0);
    input.hadEvent.store(false);
    input.recordedCount.store(0);
    input.timeoutAfterLast.store(0);
    input.timeoutBeforeFirst.store(0);
    input.listener.store(nullptr);
    input.listenerUser.store(nullptr);
    input.looper.store(nullptr);
    input.timeoutCallback = {};
}

bool RTMidiEventHandler::IsHeld(int32_t note) const
{
    return note >= 0 && note < 128 &&
           Current().held[static_cast<size_t>(note)].load(std::memory_order_relaxed) != 0;
}

void RTMidiEventHandler::ResetHeld(BusInput& input)
{
    for (auto& held : input.held)
        held.store(0, std::memory_order_relaxed);
    input.heldCount.store(0);
}

void RTMidiEventHandler::ClearHeldNotes()
{
    std::lock_guard guard(fLock);
    ForEachInput(
        [this](BusInput& input)
        {
            if (input.open.load(std::memory_order_acquire)) ResetHeld(input);
        });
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

void RTMidiEventHandler::ProcessMIDIInput(uint32_t message, uint32_t timeMillis, int64_t arrivalMicros,
                                          int64_t laterMicros)
{
    ProcessInput(message, timeMillis, live_moment{arrivalMicros, -1, laterMicros});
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
        ~OpenGate()
        {
            tDelivering = false;
            handler.EndInputTurn();
        }
    } openGate{*this};
    tDelivering = true;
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
    const uint64_t from = CallerBus();

    // One pass for the whole delivery: a bus released meanwhile keeps its input until it ends.
    BeginPass();
    struct EndsPass
    {
        RTMidiEventHandler& handler;
        ~EndsPass() { handler.EndPass(); }
    } endsPass{*this};
    // Every bus that hears the message counts it in its own input: its recording, its held keys and,
    // unless its callbacks consume it, its live target. The inputs that hear it are linked in their own
    // slots, which the input gate gives to this delivery alone: however many there are, nothing is allocated.
    BusInput* hearing = nullptr;
    BusInput** hearingEnd = &hearing;
    ForEachInput(
        [&](BusInput& input)
        {
            if (!input.open.load(std::memory_order_seq_cst) || !Hears(input, from)) return;
            *hearingEnd = &input;
            hearingEnd = &input.nextHearing;
            input.nextHearing = nullptr;
            input.consumed = false;
            if (input.recording.load(std::memory_order_acquire))
            {
                bool record = false;
                if (kind == 0x90)
                    record = true;
                else if (kind == 0x80)
                    // A release whose press was not recorded (held before the recording) stays out.
                    record = input.held[note].load(std::memory_order_relaxed) != 0;
                else
                    record = input.recordingMode.load() == 1 && !input.waitingForFirst.load();
                if (record) Record(input, message, now);
            }

            if (kind == 0x80)
            {
                if (input.held[note].exchange(0, std::memory_order_relaxed) != 0)
                    input.heldCount.fetch_sub(1, std::memory_order_relaxed);
            }
            else if (kind == 0x90)
            {
                if (input.held[note].exchange(1, std::memory_order_relaxed) == 0)
                    input.heldCount.fetch_add(1, std::memory_order_relaxed);
            }
            for (size_t i = 0; i < input.offeredHeld.size(); ++i)
                input.offeredHeld[i] = input.held[i].load(std::memory_order_relaxed);
        });

    tOfferedInput = {true, received, message};
    bool consumedForAll = false;
    const bool noneConsumed = OfferToCallbacks(message, 0, nullptr, hearing, &consumedForAll);
    tOfferedInput = {};
    for (BusInput* input = hearing; input != nullptr; input = input->nextHearing)
    {
        // The input of no bus hears every callback; an editor's, its own and those of no bus.
        const bool plays = input == &NoBus() ? noneConsumed : !consumedForAll && !input->consumed;
        if (plays) RouteLive(*input, message, moment);
    }
}

uint32_t RTMidiEventHandler::AsReceived(uint32_t offered)
{
    const offered_input& input = tOfferedInput;
    return input.active && input.offered == offered ? input.received : offered;
}

void RTMidiEventHandler::Record(BusInput& input, uint32_t message, uint32_t now)
{
    int32_t time;
    if (input.waitingForFirst.load())
    {
        input.recordStart.store(now);
        input.waitingForFirst.store(false);
        time = 0;
    }
    else
        time = static_cast<int32_t>(now - input.recordStart.load());
    const uint64_t head = input.ringHead.load(std::memory_order_relaxed);
    if (head - input.ringTail.load(std::memory_order_acquire) >= static_cast<uint64_t>(kRecordRing))
    {
        input.recordDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    input.ring[head % kRecordRing] = {time, message};
    input.ringHead.store(head + 1, std::memory_order_release);
    input.recordedCount.fetch_add(1);
    input.lastEventTime.store(input.recordStart.load() + static_cast<uint32_t>(time));
    input.hadEvent.store(true);
    if (const RecordingListener listener = input.listener.load())
    {
        const Context::BusScope scope(input.bus.load(std::memory_order_relaxed));
        listener(input.listenerUser.load(), time, message);
    }
}

bool RTMidiEventHandler::HandleSingleEvent(uint32_t& message, int32_t heldCount, const signed char* heldNotes)
{
    TakeInputTurn();
    BeginPass();
    const bool unconsumed = OfferToCallbacks(message, heldCount, heldNotes, nullptr, nullptr);
    EndPass();
    EndInputTurn();
    return unconsumed;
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
    for (const transport_listener_info& info : table.transport)
    {
        if (info.listener == nullptr || !HearsFrom(info.bus, from)) continue;
        const Context::BusScope scope(info.bus);
        info.listener(info.user, code);
    }
    EndPass();
}

bool RTMidiEventHandler::OfferToCallbacks(uint32_t& message, int32_t heldCount, const signed char* heldNotes,
                                          BusInput* hearing, bool* consumedForAll)
{
    bool result = true;
    bool sawRemoved = false;
    const uint64_t from = Context::CurrentBus();
    const CallbackTable& table = *fCallbacks.load(std::memory_order_seq_cst);
    for (const midi_handler_info& info : table.items)
    {
        if (info.callback == nullptr)
        {
            sawRemoved = true;
            continue;
        }
        if (!HearsFrom(info.bus, from)) continue;
        // The callback's own bus's input (the input of no bus, first, for a bus that has none).
        BusInput* own = hearing;
        for (BusInput* input = hearing != nullptr && info.bus != 0 ? hearing->nextHearing : nullptr;
             input != nullptr; input = input->nextHearing)
            if (input->bus.load(std::memory_order_relaxed) == info.bus)
            {
                own = input;
                break;
            }
        const int32_t count = own != nullptr ? own->heldCount.load(std::memory_order_relaxed) : heldCount;
        const signed char* keys = own != nullptr ? own->offeredHeld.data() : heldNotes;
        // Every callback hears the message, also after one has consumed it; each as its own editor's code.
        const Context::BusScope scope(info.bus);
        if (!info.callback(info.user, message, count, keys)) continue;
        result = false;
        if (own != nullptr) own->consumed = true;
        if (info.bus == 0 && consumedForAll != nullptr) *consumedForAll = true;
    }
    // The window side compacts the table: the audio thread publishes nothing.
    if (sawRemoved) fCompactRequested.store(true, std::memory_order_release);
    return result;
}

void RTMidiEventHandler::RouteLive(BusInput& input, uint32_t message, live_moment moment)
{
    const live_note before = input.sounding[Data1(message)];
    RouteLiveTo(input, message, moment);
    // A key let go after the target was cleared (or its note went elsewhere meanwhile) ends its note where
    // it sounds: the release that reached the target did not.
    if ((Status(message) & 0xF0) == 0x80 && before.where != live_note::kNone)
    {
        live_note& now = input.sounding[Data1(message)];
        if (now.where == before.where && now.channel == before.channel && now.instance == before.instance &&
            now.port == before.port)
        {
            now = {};
            ReleaseNote(before, Data1(message));
        }
    }
}

void RTMidiEventHandler::RouteLiveTo(BusInput& input, uint32_t message, live_moment moment)
{
    const LiveTarget& target = *input.target.load(std::memory_order_seq_cst);
    const Instrument* setting = target.setting != nullptr ? target.setting : target.defaultSetting;
    if (setting == nullptr) return;
    // Kept for the next target: where this note sounds now, or that it sounds there no more.
    const auto sounds = [&input, message](live_note where)
    {
        const uint8_t kind = Status(message) & 0xF0;
        live_note& note = input.sounding[Data1(message)];
        if (kind == 0x90)
            note = where;
        else if (kind == 0x80 && note.where == where.where && note.channel == where.channel &&
                 note.instance == where.instance && note.port == where.port)
            note = {};
    };
    AudioRenderer* output = Output();
    // An offline render that plays through the playback would take what is played into its file.
    if (output != nullptr && output->IsHeldForOfflineRender()) return;
    // The standalone's hosted instruments take live input on their timed lists, as previews do (nothing
    // before they are attached: the MIDI devices are not theirs). Every instance they play is in the
    // registry, so this comes before the loaded plug-in's return below.
    if ((setting->kind == InstrumentKind::kVSTInstrument ||
         setting->kind == InstrumentKind::kVST3Instrument) &&
        output != nullptr && (output->HostsInstruments() || output->MIDIDevices() != nullptr))
    {
        const uint8_t channel = target.setting != nullptr ? target.channel : 0;
        RouteLiveHosted(*output, setting->pluginInstance, channel, message, moment);
        if (setting->pluginInstance != 0) sounds({live_note::kHosted, channel, setting->pluginInstance, -1});
        return;
    }
    // A loaded VST2 instance that no hosted instruments play here is no MIDI port's and not the host's.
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
            int64_t frame = moment.blockOffset >= 0
                                ? synth->Frame() + moment.blockOffset
                                : synth->LiveFrame(moment.arrivalMicros, moment.laterMicros);
            if (placed)
                frame = OrderedSynthFrame(synth, frame);
            else
            {
                fLastLiveFrame = frame;
                fLastLiveSynth = synth;
            }
            synth->QueueEvent(frame, kind, static_cast<uint8_t>(channel), data1, data2);
            sounds({live_note::kSynth, static_cast<uint8_t>(channel), 0, -1});
            break;
        }
        default:
            break;
        }
        return;
    }

    const uint8_t channel = target.setting != nullptr ? target.channel : 0;
    // Released by the MIDI devices when they installed a release (the plug-in's host keeps its own).
    if (setting->kind == InstrumentKind::kMIDI && target.setting != nullptr)
        sounds({live_note::kDevice, channel, 0, target.device});
    if (output == nullptr) return;
    output->LiveMIDIThru(message, channel, target.device, target.setting != nullptr);
}

int64_t RTMidiEventHandler::OrderedSynthFrame(const SF2Roster* synth, int64_t frame)
{
    // A last frame far ahead is an older roster's at the same address.
    if (synth == fLastLiveSynth && fLastLiveFrame > frame && fLastLiveFrame - frame <= kLiveOrderFrames)
        frame = fLastLiveFrame;
    fLastLiveFrame = frame;
    fLastLiveSynth = synth;
    return frame;
}

int64_t RTMidiEventHandler::OrderedHostedTime(uint32_t instance, int64_t time, int64_t now)
{
    // A last time far ahead belongs to an earlier instance of the id; one from before the output's position
    // went back (another device) to an earlier clock.
    hosted_order* slot = nullptr;
    for (hosted_order& order : fHostedOrder)
        if (order.instance == instance) slot = &order;
    if (slot == nullptr)
    {
        slot = &fHostedOrder[fNextHostedOrder];
        fNextHostedOrder = (fNextHostedOrder + 1) % fHostedOrder.size();
    }
    else if (slot->time > time && slot->time - time <= kLiveOrderFrames && slot->now <= now)
        time = slot->time;
    *slot = {instance, time, now};
    return time;
}

void RTMidiEventHandler::ReleaseSounding(BusInput& input)
{
    for (size_t n = 0; n < input.sounding.size(); ++n)
        if (input.sounding[n].where != live_note::kNone)
            ReleaseNote(std::exchange(input.sounding[n], live_note{}), static_cast<uint8_t>(n));
}

void RTMidiEventHandler::ReleaseNote(live_note where, uint8_t note)
{
    switch (where.where)
    {
    case live_note::kSynth:
        if (SF2Roster* synth = Synth())
            synth->QueueEvent(OrderedSynthFrame(synth, synth->Frame()), 0x80, where.channel, note, 0);
        break;
    case live_note::kHosted:
        // A note-off of its own, not an all-notes-off: what the song plays on the instance goes on.
        if (AudioRenderer* output = Output())
        {
            const int64_t now = output->Now();
            output->LiveHostedThru(where.instance, 0x80u | (uint32_t{note} << 8), where.channel,
                                   OrderedHostedTime(where.instance, now, now));
        }
        break;
    case live_note::kDevice:
        if (const DeviceNoteOff release = fDeviceNoteOff.load()) release(where.channel, note, where.port);
        break;
    default:
        break;
    }
}

void RTMidiEventHandler::RouteLiveHosted(AudioRenderer& output, uint32_t instance, uint8_t channel,
                                         uint32_t message, live_moment moment)
{
    if (instance == 0) return;
    // At the frame a sound font would play it at, and the plug-in gets it at its offset in the block. A
    // host's input at its offset into the block rendered next; other input, or no live clock, at once.
    const int64_t now = output.Now();
    int64_t time = now;
    if (moment.blockOffset >= 0)
        time = now + moment.blockOffset;
    else if (SF2Roster* synth = Synth(); synth != nullptr && moment.arrivalMicros >= 0)
    {
        const int64_t first = synth->Frame();
        const int64_t frame = synth->LiveClock().FrameOf(moment.arrivalMicros, first, moment.laterMicros);
        // From the block's start on both clocks: the output's position runs a block ahead of the
        // synthesiser's frame while a block renders. Without that (no block mixed yet, or the position
        // moved since), from the output's position.
        const int64_t toOutput = output.Values().synthToOutput.load(std::memory_order_acquire);
        const int64_t ahead = toOutput != OutputValues::kNoSynthFrame ? now - (first + toOutput) : -1;
        time = ahead >= 0 && ahead <= kLiveOrderFrames ? frame + toOutput
                                                       : now + std::max<int64_t>(0, frame - first);
    }
    // Never before what came ahead of it on the instance (a release before its note, after the live clock
    // was published again).
    output.LiveHostedThru(instance, message, channel, OrderedHostedTime(instance, time, now));
}

// ---------------------------------------------------------------------------------------------------------
// Callbacks and the live target

void RTMidiEventHandler::PublishCallbacks(CallbackTable table)
{
    auto next = std::make_unique<const CallbackTable>(std::move(table));
    fCallbacks.store(next.get(), std::memory_order_seq_cst);
    // The table replaced is freed here: the audio thread must have let go of it.
    WaitForPass();
    fTable = std::move(next);
}

void RTMidiEventHandler::CompactLocked()
{
    if (!fCompactRequested.exchange(false)) return;
    CallbackTable compact = *fTable;
    std::erase_if(compact.items, [](const midi_handler_info& info) { return info.callback == nullptr; });
    if (compact.items.size() != fTable->items.size()) PublishCallbacks(std::move(compact));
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
    CallbackTable table = *fTable;
    // An owner that registers again (an editor whose window is built anew) keeps one entry, so that the one
    // removal at its end takes all it registered: a second entry would outlive it and be called on a freed
    // owner, besides offering it every message twice.
    const auto same = std::find_if(table.items.begin(), table.items.end(),
                                   [&](const midi_handler_info& info)
                                   { return info.callback == callback && info.user == user; });
    if (same != table.items.end())
        same->bus = bus;
    else
        table.items.push_back({callback, user, bus});
    OwnLocked(bus);
    PublishCallbacks(std::move(table));
    return true;
}

void RTMidiEventHandler::RemoveMIDIInputCallback(InputCallback callback, void* user)
{
    std::lock_guard guard(fLock);
    CompactLocked();
    CallbackTable table = *fTable;
    bool removed = false;
    for (midi_handler_info& info : table.items)
    {
        if (info.callback == callback && info.user == user)
        {
            // Left as a gap, so that the table keeps its length until the next message walks it.
            info = {};
            removed = true;
        }
    }
    if (removed) PublishCallbacks(std::move(table));
}

bool RTMidiEventHandler::AddTransportListener(TransportListener listener, void* user, uint64_t bus)
{
    if (listener == nullptr) return false;
    std::lock_guard guard(fLock);
    CompactLocked();
    CallbackTable table = *fTable;
    table.transport.push_back({listener, user, bus});
    OwnLocked(bus);
    PublishCallbacks(std::move(table));
    return true;
}

void RTMidiEventHandler::RemoveTransportListener(TransportListener listener, void* user)
{
    std::lock_guard guard(fLock);
    CompactLocked();
    CallbackTable table = *fTable;
    const size_t removed = std::erase_if(table.transport, [&](const transport_listener_info& info)
                                         { return info.listener == listener && info.user == user; });
    if (removed == 0) return;
    // Returns once a request being delivered to the listener has been.
    PublishCallbacks(std::move(table));
}

int32_t RTMidiEventHandler::CountInputCallbacks()
{
    std::lock_guard guard(fLock);
    CompactLocked();
    return static_cast<int32_t>(fTable->items.size());
}

void RTMidiEventHandler::PublishTarget(BusInput& input, const LiveTarget& target)
{
    LiveTarget& next = input.targets[static_cast<size_t>(input.freeTarget)];
    next = target;
    input.target.store(&next, std::memory_order_seq_cst);
    input.freeTarget ^= 1;
    WaitForPass();
}

int32_t RTMidiEventHandler::SetLiveTarget(Track* track, const Instrument* defaultSetting)
{
    std::lock_guard guard(fLock);
    BusInput& input = OwnLocked(CallerBus());
    LiveTarget next = *input.target.load();
    if (defaultSetting != nullptr) next.defaultSetting = defaultSetting;
    if (track == nullptr)
    {
        // Clearing the target releases nothing: the notes go when a track becomes the target.
        next.setting = nullptr;
        next.channel = 0;
        next.device = -1;
        next.bendRange = kDefaultBendRange;
        PublishTarget(input, next);
        return -1;
    }

    next.setting = &track->instrument;
    next.channel = static_cast<uint8_t>(track->channel & 0xFF);
    next.device = track->midiOutputDevice;
    next.bendRange = track->pitchBendRange;
    // Between two deliveries, so that no note starts on the old target after its notes were released there
    // and each release comes after its note: notes held on a synthesiser or a hosted instrument would hang
    // there, and on a MIDI device when the devices installed their release (otherwise the instrument at the
    // other end decides).
    TakeInputTurn();
    ReleaseSounding(input);
    PublishTarget(input, next);
    EndInputTurn();
    return next.device;
}

int32_t RTMidiEventHandler::LiveBendRange()
{
    TakeInputTurn();
    BeginPass();
    const uint64_t from = CallerBus();
    int32_t range = kDefaultBendRange;
    bool found = false;
    ForEachInput(
        [&](const BusInput& input)
        {
            if (found || !input.open.load(std::memory_order_seq_cst) || !Hears(input, from)) return;
            const LiveTarget& target = *input.target.load(std::memory_order_seq_cst);
            if (target.setting == nullptr) return;
            range = target.bendRange;
            found = true;
        });
    EndPass();
    EndInputTurn();
    return range;
}

void RTMidiEventHandler::FollowBendRange(const Instrument* setting, int32_t semitones)
{
    if (setting == nullptr) return;
    std::lock_guard guard(fLock);
    ForEachInput(
        [&](BusInput& input)
        {
            LiveTarget next = *input.target.load();
            if (next.setting != setting || next.bendRange == semitones) return;
            next.bendRange = semitones;
            PublishTarget(input, next);
        });
}

void RTMidiEventHandler::ForgetInstrument(const Instrument* instrument)
{
    if (instrument == nullptr) return;
    std::lock_guard guard(fLock);
    ForEachInput(
        [&](BusInput& input)
        {
            LiveTarget next = *input.target.load();
            if (next.setting != instrument && next.defaultSetting != instrument) return;
            if (next.setting == instrument)
            {
                next.setting = nullptr;
                next.channel = 0;
                next.device = -1;
                next.bendRange = kDefaultBendRange;
            }
            if (next.defaultSetting == instrument) next.defaultSetting = nullptr;
            // Waits for the audio thread's pass: the preset may go as soon as this returns.
            PublishTarget(input, next);
        });
}

const Instrument* RTMidiEventHandler::GetLiveTarget(uint8_t* channel)
{
    std::lock_guard guard(fLock);
    const LiveTarget& target = *Current().target.load();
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
        BusInput& input = OwnLocked(CallerBus());
        input.recording.store(false);
        // The bus's first recording makes its ring, before the delivering thread may write it.
        if (!input.ring)
        {
            input.ring = MakeZeroedArray<RecordedMIDIEvent>(kRecordRing);
            input.taken.reserve(1024);
        }
        input.taken.clear();
        input.ringTail.store(input.ringHead.load(std::memory_order_acquire), std::memory_order_release);
        input.recordedCount.store(0);
        input.recordDropped.store(0);
        ResetHeld(input);
        input.looper.store(looper);
        input.timeoutAfterLast.store(std::max(timeoutAfterLast, 0));
        input.timeoutBeforeFirst.store(std::max(timeoutBeforeFirst, 0));
        input.lastEventTime.store(0);
        input.hadEvent.store(false);
        input.recordStart.store(NowMillis());
        input.waitingForFirst.store(waitForFirstEvent);
        // At the start's moment, and before anything is recorded with a clock set before it.
        if (fStartHook != nullptr) fStartHook(fStartHookUser);
        input.recording.store(true, std::memory_order_release);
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

bool RTMidiEventHandler::AnyRecording() const
{
    bool any = false;
    ForEachInput(
        [&any](const BusInput& input)
        {
            any = any || (input.open.load(std::memory_order_acquire) &&
                          input.recording.load(std::memory_order_acquire));
        });
    return any;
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

void RTMidiEventHandler::DrainLocked(BusInput& input)
{
    const uint64_t head = input.ringHead.load(std::memory_order_acquire);
    uint64_t tail = input.ringTail.load(std::memory_order_relaxed);
    for (; tail < head; ++tail)
        input.taken.push_back(input.ring[tail % kRecordRing]);
    input.ringTail.store(tail, std::memory_order_release);
}

void RTMidiEventHandler::DrainRecording()
{
    std::lock_guard guard(fLock);
    DrainLocked(Current());
}

std::vector<RecordedMIDIEvent> RTMidiEventHandler::Take(bool forgetHeld)
{
    std::vector<RecordedMIDIEvent> taken;
    std::lock_guard guard(fLock);
    BusInput& input = Current();
    DrainLocked(input);
    taken.swap(input.taken);
    input.recordedCount.store(0);
    if (forgetHeld) ResetHeld(input);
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
    // Taking one away opens no input: a bus that has none (or no more) has none to clear.
    BusInput& input = listener != nullptr ? Own() : Current();
    input.listenerUser.store(user);
    input.listener.store(listener);
}

void RTMidiEventHandler::SetTimeoutCallback(std::function<void()> callback)
{
    // Before the bus's slot, as a release takes them: the callback cannot land on a slot being made new.
    std::lock_guard guard(fTimeoutLock);
    BusInput& input = callback ? Own() : Current();
    input.timeoutCallback = std::move(callback);
}

bool RTMidiEventHandler::TimedOut(const BusInput& input) const
{
    if (!input.recording.load(std::memory_order_acquire) || input.heldCount.load() != 0) return false;
    const uint32_t now = NowMillis();
    const int32_t afterLast = input.timeoutAfterLast.load();
    const int32_t beforeFirst = input.timeoutBeforeFirst.load();
    const bool hadEvent = input.hadEvent.load();
    // Compared as differences, so that the millisecond clock may wrap.
    if (afterLast > 0 && hadEvent &&
        static_cast<int32_t>(now - input.lastEventTime.load()) > afterLast * 1000)
        return true;
    return beforeFirst > 0 && !hadEvent &&
           static_cast<int32_t>(now - input.recordStart.load()) > beforeFirst * 1000;
}

bool RTMidiEventHandler::CheckTimeouts()
{
    std::lock_guard guard(fTimeoutLock);
    bool timedOut = false;
    ForEachInput(
        [&](BusInput& input)
        {
            if (!input.open.load(std::memory_order_acquire) || !TimedOut(input)) return;
            OnTimeout(input);
            timedOut = true;
        });
    return timedOut;
}

void RTMidiEventHandler::OnTimeout(BusInput& input)
{
    // As the code of the recording's editor, which asks its own input whether it still records.
    const Context::BusScope scope(input.bus.load(std::memory_order_relaxed));
    if (input.timeoutCallback) input.timeoutCallback();
    if (PLooper* looper = input.looper.load())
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
