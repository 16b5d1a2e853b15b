#include "standalone/audio/LiveAudioNotes.h"

#include "playback/MIDIOutputEvent.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/VocalProcessor.h"
#include "standalone/audio/LiveAudioInput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

LiveAudioNotes::LiveAudioNotes(LiveAudioInput& input, RTMidiEventHandler* hub, ArrivalClock arrival)
    : fInput(input), fHub(hub != nullptr ? hub : &RTMidiEventHandler::Get()), fArrival(std::move(arrival))
{
}

LiveAudioNotes::~LiveAudioNotes()
{
    Stop();
}

void LiveAudioNotes::Start()
{
    if (fThread.joinable()) return;
    {
        const std::lock_guard hold(fLock);
        fStop = false;
    }
    fThread = std::thread([this] { Run(); });
}

void LiveAudioNotes::Stop()
{
    if (!fThread.joinable()) return;
    {
        const std::lock_guard hold(fLock);
        fStop = true;
    }
    fWake.notify_all();
    fThread.join();
}

namespace
{
// The tracker bends over this many semitones, more than its pitch range spans: its bends then say where the
// pitch is whatever the target's range, and the target's own range decides what is bent and what struck anew.
constexpr int16_t kTrackerBendRange = 48;
// A target that does not bend (range 0) strikes a note anew once the pitch is nearer the next one.
constexpr double kUnbentRestrike = 0.5;
// A cent of a bend range of one semitone.
constexpr int32_t kCentBend = 8192 / 100;

uint32_t Message(uint8_t status, uint8_t data1, uint8_t data2)
{
    return uint32_t{status} | uint32_t{data1} << 8 | uint32_t{data2} << 16;
}

// The tracker's notes and pitch as the target plays them: the pitch as bends in the target's range from the
// note that sounds, and a note struck anew at the pitch it has moved to when that lies beyond the range (a
// pitch the tracker corrected after the note began, a jump to another note).
class NoteFollower
{
public:
    // When the sound was heard: on the hub's clock, and when its input arrived (µs; -1: not known).
    struct Moment
    {
        uint32_t millis = 0;
        int64_t arrivalMicros = -1;
    };
    // moment none: now.
    using Send = std::function<void(uint32_t message, std::optional<Moment> moment)>;
    explicit NoteFollower(Send send) : fSend(std::move(send)) {}

    void Take(const MIDIOutputEvent& event, Moment time, const std::function<int32_t()>& targetRange)
    {
        switch (event.status & 0xF0)
        {
        case 0xE0:
            fDeviation = (double(event.data2 << 7 | event.data1) - 8192.0) / 8192.0 * kTrackerBendRange;
            if (fSounding >= 0) Follow(time);
            break;
        case 0x90:
            if (fSounding >= 0) Release(time);
            fTrackerNote = event.data1;
            fVelocity = event.data2;
            fRange = std::max(targetRange(), 0);
            Strike(time, fTrackerNote);
            break;
        case 0x80:
            if (fSounding >= 0) Release(time);
            break;
        default:
            break;
        }
    }
    // Ends the note left sounding (its time: now).
    void End()
    {
        if (fSounding >= 0) fSend(Message(0x80, static_cast<uint8_t>(fSounding), 0), std::nullopt);
        fSounding = -1;
    }
    bool Sounding() const { return fSounding >= 0; }
    // Note-ons sent, the notes struck anew among them.
    int64_t Struck() const { return fStruck; }

private:
    double Pitch() const { return fTrackerNote + fDeviation; }
    void Follow(Moment time)
    {
        const double away = std::fabs(Pitch() - fSounding);
        if (away > (fRange > 0 ? double(fRange) : kUnbentRestrike))
        {
            Release(time);
            Strike(time, static_cast<int32_t>(std::lround(Pitch())));
            return;
        }
        Bend(time);
    }
    void Strike(Moment time, int32_t note)
    {
        fSounding = std::clamp(note, 0, 127);
        Bend(time);
        fSend(Message(0x90, static_cast<uint8_t>(fSounding), fVelocity), time);
        ++fStruck;
    }
    void Release(Moment time)
    {
        fSend(Message(0x80, static_cast<uint8_t>(fSounding), 0), time);
        fSounding = -1;
    }
    // The pitch's distance from the sounding note, within the target's range (none for a range of 0).
    void Bend(Moment time)
    {
        int32_t value = 8192;
        if (fRange > 0)
            value = std::clamp(
                static_cast<int32_t>(std::lround((Pitch() - fSounding) / fRange * 8192.0)) + 8192, 0, 16383);
        // The tracker's pitch wavers by a fraction of a cent from frame to frame: no bend for that.
        if (std::abs(value - fSentBend) < std::max(1, kCentBend / std::max(fRange, 1))) return;
        fSentBend = value;
        fSend(Message(0xE0, static_cast<uint8_t>(value & 127), static_cast<uint8_t>(value >> 7)), time);
    }

    Send fSend;
    int32_t fTrackerNote = 0;
    double fDeviation = 0;
    int32_t fSounding = -1;
    uint8_t fVelocity = 64;
    int32_t fRange = RTMidiEventHandler::kDefaultBendRange;
    // What the target's bend was last set to: the centre, as a target starts.
    int32_t fSentBend = 8192;
    int64_t fStruck = 0;
};

// The tracker as live input runs it, afresh at the rate.
void PrepareLive(VocalProcessor& tracker, int32_t rate)
{
    tracker.SetOffline(false);
    tracker.SetBendRange(kTrackerBendRange);
    tracker.SetVelocityFromLevel(true);
    tracker.SetOnsetAtFirstSample(true);
    tracker.Prepare(rate);
}

// The notes' delay at the prepared tracker's rate: its longest wait and this thread's step.
int32_t DelayMillisOf(const VocalProcessor& tracker, int32_t rate)
{
    const int64_t wait = tracker.LongestOnsetWait();
    return static_cast<int32_t>((wait * 1000 + rate - 1) / rate) + LiveAudioNotes::kStepMillis;
}

// The same as the µs of a whole number of frames: 110 ms at 22.05 kHz is 2,425.5 frames, whose half frame
// tipped some notes a frame early and others not as their stamps were turned into frames.
int64_t DelayMicrosOf(const VocalProcessor& tracker, int32_t rate)
{
    const int64_t frames = (int64_t{DelayMillisOf(tracker, rate)} * rate + 999) / 1000;
    return std::llround(static_cast<double>(frames) * 1e6 / rate);
}
} // namespace

int32_t LiveAudioNotes::NoteDelayMillis(int32_t sampleRate)
{
    const int32_t rate = std::max(sampleRate, 1);
    VocalProcessor tracker;
    PrepareLive(tracker, rate);
    return DelayMillisOf(tracker, rate);
}

void LiveAudioNotes::Run()
{
    VocalProcessor tracker;
    std::vector<float> stretch;
    std::vector<MIDIOutputEvent> events;
    int32_t rate = 0;
    int64_t delayMicros = 0; // the notes' delay at the rate
    uint64_t next = 0;       // the next history position the tracker takes
    uint64_t origin = 0;     // the history position of the tracker's sample 0
    NoteFollower notes(
        [this, &delayMicros](uint32_t message, std::optional<NoteFollower::Moment> moment)
        {
            if (!moment)
                fHub->ProcessMIDIInput(message);
            else if (moment->arrivalMicros < 0)
                fHub->ProcessMIDIInput(message, moment->millis);
            else
                fHub->ProcessMIDIInput(message, moment->millis, moment->arrivalMicros, delayMicros);
        });
    const auto bendRange = [this] { return fHub->LiveBendRange(); };
    // The tracker starts afresh at a position, ending the note it left sounding.
    const auto restartAt = [&](uint64_t position)
    {
        notes.End();
        PrepareLive(tracker, rate);
        delayMicros = DelayMicrosOf(tracker, rate);
        origin = next = position;
    };
    std::unique_lock hold(fLock);
    while (!fStop)
    {
        fWake.wait_for(hold, std::chrono::milliseconds(kStepMillis));
        if (fStop) break;
        hold.unlock();
        const uint64_t end = fInput.EndPosition();
        const int32_t inputRate = fInput.SampleRate();
        // A new device (another rate, or a history that began again).
        if (inputRate > 0 && (inputRate != rate || end < next))
        {
            rate = inputRate;
            stretch.assign(static_cast<size_t>(rate) * kMaxLagMillis / 1000, 0.0f);
            restartAt(end);
        }
        // The tracker's positions are 32-bit: it starts again between notes long before they run out.
        if (rate > 0 && !notes.Sounding() && next - origin > (uint64_t{1} << 30)) restartAt(next);
        if (rate > 0 && end > next)
        {
            // Behind by more than the tracker takes at once: what it missed is skipped, not played late.
            if (end - next > stretch.size()) restartAt(end - stretch.size());
            const auto count = static_cast<size_t>(end - next);
            if (fInput.ReadAt(next, std::span<float>(stretch.data(), count)))
            {
                tracker.Process(rate, static_cast<int32_t>(count), stretch.data());
                next = end;
            }
            else
                restartAt(end);
            events.clear();
            tracker.TakeEvents(events);
            const uint32_t now = fHub->ClockMillis();
            for (const MIDIOutputEvent& event : events)
            {
                // When it was heard: the input's end is the present.
                const uint64_t at = origin + static_cast<uint64_t>(std::max<int32_t>(event.deltaFrames, 0));
                const uint64_t ago = end > at ? (end - at) * 1000 / static_cast<uint64_t>(rate) : 0;
                const uint32_t time = now - static_cast<uint32_t>(std::min<uint64_t>(ago, now));
                notes.Take(event, {time, fArrival ? fArrival(at) : -1}, bendRange);
            }
            fNotesPlayed.store(notes.Struck(), std::memory_order_relaxed);
        }
        hold.lock();
    }
    hold.unlock();
    notes.End();
}
