#include "platform/vst/PlugShellVST3.h"

#include "platform/vst/PlugHostIdentifier.h"
#include "platform/vst/PlugMidiEvents.h"
#include "platform/vst/PlugView.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Set by the destructor of a static made when the module is loaded; no destructor changes it back.
std::atomic<bool> gStaticsEnded{false};

struct StaticsWatch
{
    ~StaticsWatch() { gStaticsEnded.store(true, std::memory_order_release); }
};
StaticsWatch gStaticsWatch;

// No state of ours comes near this; a host stream that goes on longer is not ours to read.
constexpr int64_t kMaxStateBytes = int64_t(1) << 28;

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::string Narrow(const char16* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}
} // namespace

bool plug_module::StaticsEnded()
{
    return gStaticsEnded.load(std::memory_order_acquire);
}

PlugShellVST3::PlugShellVST3(const PlugConfig& config) : fConfig(config)
{
    fEditorWidth.store(config.defaultWidth, std::memory_order_relaxed);
    fEditorHeight.store(config.defaultHeight, std::memory_order_relaxed);
}

PlugShellVST3::~PlugShellVST3() = default;

void PlugShellVST3::ProcessBlock(float**, float** outputs, int32_t nFrames)
{
    if (outputs == nullptr) return;
    for (int32_t c = 0; c < fOutputChannels; ++c)
        if (outputs[c] != nullptr) std::fill(outputs[c], outputs[c] + nFrames, 0.0f);
}

void PlugShellVST3::ProcessMidiMsg(const IMidiMsg&) {}

bool PlugShellVST3::SerializeState(IByteChunk&) const
{
    return true;
}

int32_t PlugShellVST3::UnserializeState(const IByteChunk&, int32_t startPos)
{
    return startPos;
}

void* PlugShellVST3::OpenWindow(void*)
{
    return nullptr;
}

bool PlugShellVST3::OnParentWindowResize(int32_t width, int32_t height)
{
    SetEditorSize(width, height);
    return true;
}

void PlugShellVST3::ConstrainEditorSize(int32_t* width, int32_t* height) const
{
    *width = std::clamp(*width, fConfig.minWidth, std::max(fConfig.minWidth, fConfig.maxWidth));
    *height = std::clamp(*height, fConfig.minHeight, std::max(fConfig.minHeight, fConfig.maxHeight));
}

bool PlugShellVST3::SendMidiMsg(const IMidiMsg& message)
{
    if (fOutgoingCount >= kMaxOutgoing) return false;
    fOutgoing[static_cast<size_t>(fOutgoingCount++)] = message;
    return true;
}

void PlugShellVST3::TellHostStateChanged()
{
    if (plug_module::StaticsEnded()) return;
    setDirty(true);
}

bool PlugShellVST3::EditorResizeFromUI(int32_t width, int32_t height, bool needsPlatformResize)
{
    SetEditorSize(width, height);
    if (!needsPlatformResize || fView == nullptr) return true;
    return fView->RequestResize(width, height);
}

void PlugShellVST3::SetEditorSize(int32_t width, int32_t height)
{
    fEditorWidth.store(width, std::memory_order_relaxed);
    fEditorHeight.store(height, std::memory_order_relaxed);
}

IPtr<Linux::IRunLoop> PlugShellVST3::HostRunLoop() const
{
    return fView != nullptr ? fView->HostRunLoop() : nullptr;
}

void PlugShellVST3::ViewGone(PlugView* view)
{
    if (fView == view) fView = nullptr;
}

tresult PLUGIN_API PlugShellVST3::initialize(FUnknown* context)
{
    const tresult result = SingleComponentEffect::initialize(context);
    if (result != kResultOk) return result;

    fHostName.clear();
    if (FUnknownPtr<IHostApplication> host(context); host)
    {
        String128 name{};
        if (host->getName(name) == kResultOk) fHostName = Narrow(name);
    }
    fHostId = LookUpHostIdentifier(fHostName);

    const PlugChannelIO io = ParseChannelIO(fConfig.channelIO);
    if (io.inputs > 0)
        addAudioInput(STR16("Input"), io.inputs == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo);
    if (io.outputs > 0)
        addAudioOutput(STR16("Output"), io.outputs == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo);
    if (fConfig.midiIn) addEventInput(STR16("MIDI Input"), 16);
    if (fConfig.midiOut)
    {
        // Sixteen buses of sixteen channels: the 256 channels the renderers address by port.
        for (int32_t bus = 0; bus < plug_midi::kOutputBuses; ++bus)
        {
            char name[40];
            std::snprintf(name, sizeof(name), "MIDI Out %d (%d-%d)", bus + 1, bus * 16 + 1, bus * 16 + 16);
            addEventOutput(Wide(name).c_str(), 16);
        }
    }
    if (fConfig.midiIn)
    {
        // Hidden: they exist only so that a host's controllers reach live input through the MIDI mapping.
        for (int32_t channel = 0; channel < plug_midi::kMappedChannels; ++channel)
            for (int32_t controller = 0; controller < plug_midi::kMappedPerChannel; ++controller)
            {
                char title[32];
                std::snprintf(title, sizeof(title), "MIDI %d/%d", channel + 1, controller);
                parameters.addParameter(Wide(title).c_str(), nullptr, 0, 0,
                                        ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly,
                                        *MappedParamId(channel, controller));
            }
    }
    return kResultOk;
}

tresult PLUGIN_API PlugShellVST3::terminate()
{
    if (plug_module::StaticsEnded()) return kResultOk;
    return SingleComponentEffect::terminate();
}

tresult PLUGIN_API PlugShellVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                     SpeakerArrangement* outputs, int32 numOuts)
{
    // The buses are fixed: only the arrangement they already have is accepted.
    if (numIns != static_cast<int32>(audioInputs.size()) ||
        numOuts != static_cast<int32>(audioOutputs.size()))
        return kResultFalse;
    for (int32 i = 0; i < numIns; ++i)
        if (static_cast<AudioBus*>(audioInputs[static_cast<size_t>(i)].get())->getArrangement() != inputs[i])
            return kResultFalse;
    for (int32 i = 0; i < numOuts; ++i)
        if (static_cast<AudioBus*>(audioOutputs[static_cast<size_t>(i)].get())->getArrangement() !=
            outputs[i])
            return kResultFalse;
    return kResultTrue;
}

tresult PLUGIN_API PlugShellVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PlugShellVST3::setupProcessing(ProcessSetup& setup)
{
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    const tresult result = SingleComponentEffect::setupProcessing(setup);
    // Every set-up counts as a reset: the first one may well repeat the defaults above.
    fSampleRate = setup.sampleRate;
    fBlockSize = setup.maxSamplesPerBlock;
    fRenderingOffline = setup.processMode == kOffline;
    OnReset();
    return result;
}

tresult PLUGIN_API PlugShellVST3::setActive(TBool state)
{
    fOutgoingCount = 0;
    OnActivate(state != 0);
    return kResultOk;
}

tresult PLUGIN_API PlugShellVST3::setProcessing(TBool)
{
    return kResultOk;
}

void PlugShellVST3::ReadTimeInfo(const ProcessContext* context)
{
    ITimeInfo info;
    if (context != nullptr)
    {
        const uint32 state = context->state;
        info.samplePos = static_cast<double>(context->projectTimeSamples);
        if ((state & ProcessContext::kTempoValid) != 0) info.tempo = context->tempo;
        if ((state & ProcessContext::kProjectTimeMusicValid) != 0) info.ppqPos = context->projectTimeMusic;
        if ((state & ProcessContext::kBarPositionValid) != 0) info.lastBar = context->barPositionMusic;
        if ((state & ProcessContext::kCycleValid) != 0)
        {
            info.cycleStart = context->cycleStartMusic;
            info.cycleEnd = context->cycleEndMusic;
        }
        if ((state & ProcessContext::kTimeSigValid) != 0)
        {
            info.numerator = context->timeSigNumerator;
            info.denominator = context->timeSigDenominator;
        }
        info.transportIsRunning = (state & ProcessContext::kPlaying) != 0;
        info.transportLoopEnabled = (state & ProcessContext::kCycleActive) != 0;
    }
    fTimeInfo = info;
}

void PlugShellVST3::ReadInputEvents(IEventList* events)
{
    if (events == nullptr) return;
    const int32 count = events->getEventCount();
    for (int32 i = 0; i < count; ++i)
    {
        Event event{};
        if (events->getEvent(i, event) != kResultOk || event.busIndex != 0) continue;
        if (std::optional<IMidiMsg> message = EventToMidiMsg(event)) ProcessMidiMsg(*message);
    }
}

void PlugShellVST3::ReadMappedParameters(IParameterChanges* changes)
{
    if (changes == nullptr) return;
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (queue == nullptr) continue;
        const ParamID id = queue->getParameterId();
        const int32 points = queue->getPointCount();
        for (int32 p = 0; p < points; ++p)
        {
            int32 offset = 0;
            ParamValue value = 0;
            if (queue->getPoint(p, offset, value) != kResultOk) continue;
            if (std::optional<IMidiMsg> message = MappedParamToMidiMsg(id, value, offset))
                ProcessMidiMsg(*message);
        }
    }
}

void PlugShellVST3::WriteOutputEvents(IEventList* events, int32_t blockFrames)
{
    const int32_t count = fOutgoingCount;
    fOutgoingCount = 0;
    if (events == nullptr || count == 0) return;
    // Hosts expect a block's events in time order; equal offsets keep the order they were sent in.
    std::stable_sort(fOutgoing.begin(), fOutgoing.begin() + count,
                     [](const IMidiMsg& a, const IMidiMsg& b) { return a.offset < b.offset; });
    for (int32_t i = 0; i < count; ++i)
        if (std::optional<Event> event = MidiMsgToEvent(fOutgoing[static_cast<size_t>(i)], blockFrames))
            events->addEvent(*event);
}

tresult PLUGIN_API PlugShellVST3::process(ProcessData& data)
{
    fRenderingOffline = data.processMode == kOffline;
    ReadTimeInfo(data.processContext);
    ReadMappedParameters(data.inputParameterChanges);
    ReadInputEvents(data.inputEvents);
    fOutgoingCount = 0;

    const int32_t frames = data.numSamples;
    if (frames <= 0) return kResultOk;
    if (data.symbolicSampleSize != kSample32) return kResultFalse;

    float** outputs = nullptr;
    fOutputChannels = 0;
    if (data.numOutputs > 0 && data.outputs != nullptr)
    {
        outputs = data.outputs[0].channelBuffers32;
        fOutputChannels = outputs != nullptr ? data.outputs[0].numChannels : 0;
        data.outputs[0].silenceFlags = 0;
    }
    float** inputs = data.numInputs > 0 && data.inputs != nullptr ? data.inputs[0].channelBuffers32 : nullptr;
    ProcessBlock(inputs, outputs, frames);
    WriteOutputEvents(data.outputEvents, frames);
    return kResultOk;
}

uint32 PLUGIN_API PlugShellVST3::getLatencySamples()
{
    return static_cast<uint32>(std::max(0, fConfig.latency));
}

tresult PLUGIN_API PlugShellVST3::getState(IBStream* state)
{
    if (state == nullptr) return kInvalidArgument;
    IByteChunk chunk;
    if (!SerializeState(chunk)) return kResultFalse;
    int32 written = 0;
    if (chunk.Size() > 0 &&
        state->write(const_cast<uint8_t*>(chunk.GetData()), chunk.Size(), &written) != kResultOk)
        return kResultFalse;
    return written == chunk.Size() ? kResultOk : kResultFalse;
}

tresult PLUGIN_API PlugShellVST3::setState(IBStream* state)
{
    if (state == nullptr) return kInvalidArgument;
    std::vector<uint8_t> bytes;
    uint8_t piece[65536];
    for (;;)
    {
        int32 read = 0;
        if (state->read(piece, sizeof(piece), &read) != kResultOk || read <= 0) break;
        if (static_cast<int64_t>(bytes.size()) + read > kMaxStateBytes) return kResultFalse;
        bytes.insert(bytes.end(), piece, piece + read);
        if (read < static_cast<int32>(sizeof(piece))) break;
    }
    const IByteChunk chunk(bytes);
    return UnserializeState(chunk, 0) > 0 ? kResultOk : kResultFalse;
}

IPlugView* PLUGIN_API PlugShellVST3::createView(FIDString name)
{
    if (!fConfig.hasEditor || name == nullptr || std::strcmp(name, ViewType::kEditor) != 0) return nullptr;
    auto* view = new PlugView(this);
    fView = view;
    return view;
}

tresult PLUGIN_API PlugShellVST3::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                              CtrlNumber midiControllerNumber, ParamID& id)
{
    if (!fConfig.midiIn || busIndex != 0) return kResultFalse;
    const std::optional<ParamID> mapped = MappedParamId(channel, midiControllerNumber);
    if (!mapped) return kResultFalse;
    id = *mapped;
    return kResultTrue;
}

uint32 PLUGIN_API PlugShellVST3::getProcessContextRequirements()
{
    using Flags = IProcessContextRequirements::Flags;
    return Flags::kNeedProjectTimeMusic | Flags::kNeedBarPositionMusic | Flags::kNeedCycleMusic |
           Flags::kNeedTimeSignature | Flags::kNeedTempo | Flags::kNeedTransportState;
}
