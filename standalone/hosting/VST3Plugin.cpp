#include "standalone/hosting/VST3Plugin.h"

#include "standalone/hosting/HostedRenderBuffers.h"
#include "standalone/hosting/VST3PluginInternal.h"
#include "standalone/hosting/VST3Roster.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
constexpr int32_t kTransportRecording = 0x8;

PString CopiedText(const std::string& text)
{
    PString copy;
    copy.SetTo(text.c_str(), static_cast<int>(text.size()));
    return copy;
}
} // namespace

VST3Plugin::VST3Plugin(const char* modulePath, bool infoOnly)
{
    const std::string path = modulePath != nullptr ? modulePath : "";
    fInternal = std::make_unique<VST3PluginInternal>();
    if (!infoOnly) fInternal->SetProgramChanged([this] { VST3Roster::Get()->ProgramChanged(this); });
    fInternal->LoadVST3Module(path, infoOnly);
    size_t leaf = path.find_last_of('/');
    if (leaf == std::string::npos) leaf = path.find_last_of('\\');
    fFileName = CopiedText(leaf == std::string::npos ? path : path.substr(leaf + 1));
}

std::string VST3Plugin::GetProgramName() const
{
    return fInternal ? fInternal->Programs().CurrentProgramName() : std::string();
}

VST3Plugin::~VST3Plugin()
{
    // A plug-in that threw during its initialisation is never called again, not even to unload it: its
    // module stays loaded until the process ends.
    if (fInternal && fInternal->ErrorCode() == -100)
    {
        // Kept where the process can still see it: the plug-in's objects stay alive with its module.
        static std::vector<std::unique_ptr<VST3PluginInternal>>* const kept =
            new std::vector<std::unique_ptr<VST3PluginInternal>>();
        static std::mutex keptMutex;
        std::lock_guard<std::mutex> hold(keptMutex);
        kept->push_back(std::move(fInternal));
    }
}

int32_t VST3Plugin::GetStatus() const
{
    return fInternal ? fInternal->ErrorCode() : -1;
}

PString VST3Plugin::GetErrorText() const
{
    return fInternal ? CopiedText(fInternal->ErrorText()) : PString();
}

bool VST3Plugin::IsInstrument() const
{
    return GetStatus() == 0 && fInternal->SubCategories().find("Instrument") != std::string::npos;
}

bool VST3Plugin::IsEffect() const
{
    return !IsInstrument() && GetStatus() == 0 && fInternal->SubCategories().find("Fx") != std::string::npos;
}

const char* VST3Plugin::GetName() const
{
    return fInternal ? fInternal->Name().c_str() : "Unloaded";
}

const char* VST3Plugin::GetVendor() const
{
    return fInternal ? fInternal->Vendor().c_str() : "Unloaded";
}

const char* VST3Plugin::GetVersion() const
{
    return fInternal ? fInternal->Version().c_str() : "Unloaded";
}

const char* VST3Plugin::GetSDKVersion() const
{
    return fInternal ? fInternal->SDKVersion().c_str() : "Unloaded";
}

const char* VST3Plugin::GetSubCategories() const
{
    return fInternal ? fInternal->SubCategories().c_str() : "";
}

int32_t VST3Plugin::GetOutputChannelCount() const
{
    const BusInfo* bus = fInternal ? fInternal->Bus(kAudio, kOutput, 0) : nullptr;
    return bus != nullptr ? bus->channelCount : 2;
}

int32_t VST3Plugin::GetInputChannelCount() const
{
    const BusInfo* bus = fInternal ? fInternal->Bus(kAudio, kInput, 0) : nullptr;
    return bus != nullptr ? bus->channelCount : 0;
}

bool VST3Plugin::HasEditController() const
{
    return fInternal && fInternal->HasEditController();
}

void VST3Plugin::GetState(void** data, int32_t* size)
{
    *data = nullptr;
    *size = 0;
    if (fInternal) fInternal->GetState(data, size);
}

bool VST3Plugin::SetState(const void* data, int32_t size)
{
    return fInternal && data != nullptr && size > 0 && fInternal->SetState(data, size);
}

void VST3Plugin::GetChannelList(std::vector<ChannelEntry>* list) const
{
    if (!fInternal || list == nullptr) return;
    std::string name;
    int32_t channels = 0;
    for (int32_t bus = 0; fInternal->EventInputBus(bus, &name, &channels); ++bus)
        for (int32_t n = 0; n < channels; ++n)
            list->push_back(
                {static_cast<uint8_t>(16 * bus + n), PString::Format("%s Ch %d", name.c_str(), n + 1)});
}

void VST3Plugin::Start(int32_t sampleRate, int32_t blockSize, bool realtime)
{
    if (blockSize > 0) fBlockSize = blockSize;
    if (sampleRate > 0) fSampleRate = static_cast<float>(sampleRate);
    fRealtime = realtime;
    if (fInternal)
        fInternal->SetupProcessing(static_cast<int32_t>(fSampleRate), fBlockSize, kSample32, fRealtime);
    fHeld = {};
    if (fInternal) fInternal->SetProcessing(true);
    fRunning.store(true, std::memory_order_release);
}

void VST3Plugin::Resume()
{
    fHeld = {};
    if (fInternal) fInternal->SetProcessing(true);
    fRunning.store(true, std::memory_order_release);
}

void VST3Plugin::SetUpProcessing(int32_t sampleRate, int32_t blockSize)
{
    const bool rateChanged = sampleRate > 0 && static_cast<float>(sampleRate) != fSampleRate;
    const bool sizeChanged = blockSize > 0 && blockSize != fBlockSize;
    if (!rateChanged && !sizeChanged) return;
    if (rateChanged) fSampleRate = static_cast<float>(sampleRate);
    if (sizeChanged) fBlockSize = blockSize;
    if (fInternal)
        fInternal->SetupProcessing(static_cast<int32_t>(fSampleRate), fBlockSize, kSample32, fRealtime);
}

void VST3Plugin::Suspend()
{
    fRunning.store(false, std::memory_order_release);
    if (fInternal) fInternal->SetProcessing(false);
}

void VST3Plugin::SetPeaks(float left, float right)
{
    fLeftPeak.store(left, std::memory_order_relaxed);
    fRightPeak.store(right, std::memory_order_relaxed);
}

int32_t VST3Plugin::SendEvents(const VST3MIDIEvent* events, int32_t count)
{
    if (!fInternal || events == nullptr) return 0;
    for (int32_t i = 0; i < count; ++i)
        fInternal->OnEvent(events[i], events[i].channel >> 4);
    return count;
}

void VST3Plugin::FillProcessContext()
{
    ProcessContext& context = fInternal->Context();
    if (fTimeInfoProvider == nullptr)
    {
        context.state =
            ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
        context.sampleRate = fSampleRate;
        context.projectTimeSamples = 0;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        return;
    }
    fTimeInfoProvider(&fTimeInfo);
    const PluginTimeInfo& info = fTimeInfo;
    uint32 state = 0;
    if ((info.flags & plugin_time_flags::kTransportPlaying) != 0) state |= ProcessContext::kPlaying;
    if ((info.flags & kTransportRecording) != 0) state |= ProcessContext::kRecording;
    if ((info.flags & plugin_time_flags::kTransportCycleActive) != 0) state |= ProcessContext::kCycleActive;
    context.sampleRate = info.sampleRate;
    context.projectTimeSamples = static_cast<TSamples>(info.samplePos);
    if ((info.flags & plugin_time_flags::kTempoValid) != 0)
    {
        context.tempo = info.tempo;
        state |= ProcessContext::kTempoValid;
    }
    if ((info.flags & plugin_time_flags::kTimeSigValid) != 0)
    {
        context.timeSigNumerator = info.timeSigNumerator;
        context.timeSigDenominator = info.timeSigDenominator;
        state |= ProcessContext::kTimeSigValid;
    }
    if ((info.flags & plugin_time_flags::kPpqPosValid) != 0)
    {
        context.projectTimeMusic = info.ppqPos;
        state |= ProcessContext::kProjectTimeMusicValid;
    }
    if ((info.flags & plugin_time_flags::kBarsValid) != 0)
    {
        context.barPositionMusic = info.barStartPos;
        state |= ProcessContext::kBarPositionValid;
    }
    if ((info.flags & plugin_time_flags::kCyclePosValid) != 0)
    {
        context.cycleStartMusic = info.cycleStartPos;
        context.cycleEndMusic = info.cycleEndPos;
        state |= ProcessContext::kCycleValid;
    }
    context.continousTimeSamples = static_cast<int64>(info.samplePos);
    // Nanoseconds of the monotonic clock: the wall clock counted from 1601 would not fit in nanoseconds.
    context.systemTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    context.chord = {0, 0, 0x0048};
    context.smpteOffsetSubframes = 0;
    context.frameRate = {25, 0};
    context.samplesToNextClock = 0;
    state |= ProcessContext::kContTimeValid | ProcessContext::kSystemTimeValid | ProcessContext::kSmpteValid |
             ProcessContext::kClockValid | ProcessContext::kChordValid;
    context.state = state;
}

void VST3Plugin::Process(float** inputs, float** outputs, int32_t frames)
{
    if (!fInternal) return;
    const int32_t inputCount = GetInputChannelCount();
    const int32_t outputCount = GetOutputChannelCount();
    for (int32_t i = 2; i < inputCount && i < HostedRenderBuffers::kMaxChannels; ++i)
        inputs[i] = HostedSilentInput();
    for (int32_t i = 2; i < outputCount && i < HostedRenderBuffers::kMaxChannels; ++i)
        outputs[i] = HostedDiscardOutput();
    FillProcessContext();
    fInternal->Process(frames, std::min(inputCount, HostedRenderBuffers::kMaxChannels), inputs,
                       std::min(outputCount, HostedRenderBuffers::kMaxChannels), outputs);
}

void VST3Plugin::Collect(HostedRenderBuffers& buffers, const VQMIDIEvent& event, int64_t sampleOffset,
                         bool blockList)
{
    auto append = [&buffers](const VST3MIDIEvent& midi)
    {
        if (buffers.eventCount < HostedRenderBuffers::kMaxEvents) buffers.events[buffers.eventCount++] = midi;
    };
    const uint8_t channel = event.channel;
    if (event.kind == 0xB0 && event.data1 == 123)
    {
        // All notes off: the plug-in gets a note-off for every note it still holds on this channel byte,
        // as many as were started, and never the controller itself.
        ExpandAllNotesOff(buffers, channel, sampleOffset);
        return;
    }
    VST3MIDIEvent midi;
    midi.status = event.kind == 0 ? 0x90 : event.kind == 1 ? 0x80 : event.kind;
    midi.channel = channel;
    midi.data1 = event.data1;
    midi.data2 = blockList && event.kind == 1 ? 0 : event.data2;
    midi.sampleOffset = sampleOffset;
    if (midi.status == 0x90) midi.length = event.length;
    uint8_t& held = fHeld[channel][event.data1 & 0x7F];
    if (midi.status == 0x90)
    {
        if (held < 255) ++held;
    }
    else if (midi.status == 0x80 && held > 0)
        --held;
    append(midi);
}

void VST3Plugin::ExpandAllNotesOff(HostedRenderBuffers& buffers, uint8_t channel, int64_t sampleOffset)
{
    for (int32_t note = 0; note < 128; ++note)
    {
        uint8_t& held = fHeld[channel][static_cast<size_t>(note)];
        for (; held > 0 && buffers.eventCount < HostedRenderBuffers::kMaxEvents; --held)
            buffers.events[buffers.eventCount++] = {0x80, channel, static_cast<uint8_t>(note),
                                                    0,    0,       sampleOffset};
    }
}

void VST3Plugin::RenderBlock(HostedRenderBuffers& buffers, int64_t blockStart, int32_t frames, float* left,
                             float* right, HostedEffectProcessor* effects)
{
    frames = std::clamp(frames, 0, HostedRenderBuffers::kMaxFrames);
    float* workLeft = buffers.work[0].data();
    float* workRight = buffers.work[1].data();
    std::fill(workLeft, workLeft + frames, 0.0f);
    std::fill(workRight, workRight + frames, 0.0f);
    buffers.outputs.fill(nullptr);
    buffers.inputs.fill(nullptr);
    buffers.outputs[0] = workLeft;
    buffers.outputs[1] = workRight;
    buffers.eventCount = 0;

    if (fTimedEvents.Lock())
    {
        const int64_t end = blockStart + frames;
        while (const VQMIDIEvent* event = fTimedEvents.First())
        {
            if (event->time >= end) break;
            // At its frame in the block; one already due (at once, time 0, or late) at the block's start.
            Collect(buffers, *event, std::max<int64_t>(0, event->time - blockStart), false);
            fTimedEvents.RemoveFirst();
        }
        fTimedEvents.Unlock();
    }
    if (fBlockEvents.Lock())
    {
        for (int32_t i = 0; i < fBlockEvents.Count(); ++i)
        {
            const VQMIDIEvent& event = fBlockEvents.At(i);
            Collect(buffers, event, event.time - fBlockEvents.BaseTime(), true);
        }
        fBlockEvents.Unlock();
    }
    if (buffers.eventCount > 0) SendEvents(buffers.events.data(), buffers.eventCount);
    Process(buffers.inputs.data(), buffers.outputs.data(), frames);

    float* sourceLeft = workLeft;
    float* sourceRight = GetOutputChannelCount() == 1 ? workLeft : workRight;
    if (effects != nullptr && fEffects != nullptr)
    {
        int pair = 1;
        for (int32_t index = 0; index < fEffects->CountItems(); ++index)
        {
            const FXInformation* fx = fEffects->ItemAt(index);
            if (fx == nullptr || !fx->enabled) continue;
            float* destLeft = buffers.work[static_cast<size_t>(2 * pair)].data();
            float* destRight = buffers.work[static_cast<size_t>(2 * pair + 1)].data();
            std::fill(destLeft, destLeft + frames, 0.0f);
            std::fill(destRight, destRight + frames, 0.0f);
            float* in[2] = {sourceLeft, sourceRight};
            float* out[2] = {destLeft, destRight};
            if (!effects->ProcessEffect(fx->id, in, out, frames)) continue;
            sourceLeft = destLeft;
            sourceRight = destRight;
            pair = 1 - pair;
        }
    }

    const float gain = OutputGain();
    float peakLeft = LeftPeak();
    float peakRight = RightPeak();
    for (int32_t i = 0; i < frames; ++i)
    {
        const float l = gain == 1.0f ? sourceLeft[i] : sourceLeft[i] * gain;
        const float r = gain == 1.0f ? sourceRight[i] : sourceRight[i] * gain;
        left[i] += l;
        right[i] += r;
        peakLeft = std::max(peakLeft, l);
        peakRight = std::max(peakRight, r);
    }
    SetPeaks(peakLeft, peakRight);
}

bool VST3Plugin::OpenEditor()
{
    return fInternal ? fInternal->OpenEditor() : false;
}

void VST3Plugin::CloseEditor()
{
    if (fInternal) fInternal->CloseEditor();
}
