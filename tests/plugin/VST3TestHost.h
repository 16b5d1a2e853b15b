/*
 * Turns a loaded VST3 module into a plug-in a test can run in its own process. Create makes and
 * initializes an Instance, StartProcessing configures and activates it, and the test then hands a
 * Block's data to the processor. StopProcessing and Terminate undo those two steps in reverse
 * order. GetState and SetState carry the component's state through byte vectors, so one instance's
 * state can be given to another.
 */
#pragma once

// A small VST3 host of our own on the SDK's hosting classes: it loads a bundle by path, creates its plug-in
// and drives it block by block with a process context of the test's choosing.
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/eventlist.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"

#include <cstring>
#include <string>
#include <vector>

namespace vst3_test_host
{

using namespace Steinberg;
using namespace Steinberg::Vst;

// A host application that gives the name the test chooses (hosts are told apart by it).
class NamedHost : public HostApplication
{
public:
    explicit NamedHost(const char* name) : fName(name) {}
    tresult PLUGIN_API getName(String128 name) override
    {
        size_t i = 0;
        // String128 has room for 128 units, so at most 127 characters are copied and the last
        // place is kept for the zero: a 200-character name ends at index 127. Each byte becomes
        // one UTF-16 unit, which is right for ASCII names.
        for (; i < fName.size() && i < 127; ++i)
            name[i] = static_cast<char16>(fName[i]);
        name[i] = 0;
        return kResultOk;
    }

private:
    std::string fName;
};

inline std::string BundlePath()
{
    return VQ_VST3_BUNDLE;
}

// One created plug-in: its component, processor and controller (one object, three interfaces).
struct Instance
{
    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
    IPtr<IEditController> controller;

    bool Ok() const { return component && processor && controller; }
};

// Takes the first class in the audio effect category and ignores later ones. With no such class,
// or when initialize fails, the pointers stay null, so callers check Ok() before using the result.
inline Instance Create(const VST3::Hosting::Module& module, FUnknown* hostContext)
{
    Instance instance;
    for (const VST3::Hosting::ClassInfo& info : module.getFactory().classInfos())
    {
        if (info.category() != kVstAudioEffectClass) continue;
        instance.component = module.getFactory().createInstance<IComponent>(info.ID());
        break;
    }
    if (!instance.component) return instance;
    if (instance.component->initialize(hostContext) != kResultOk) return {};
    // Both interfaces are queried from the component itself. A plug-in with a separate controller
    // class would leave controller null and Ok() false.
    instance.processor = FUnknownPtr<IAudioProcessor>(instance.component);
    instance.controller = FUnknownPtr<IEditController>(instance.component);
    return instance;
}

// The component is terminated while its reference is still held, and then all three pointers are
// dropped. A second call finds a null component and does nothing.
inline void Terminate(Instance& instance)
{
    if (instance.component) instance.component->terminate();
    instance = {};
}

// One block's buffers, events and context.
struct Block
{
    explicit Block(int32 frames, float fill = 0.0f)
        : left(static_cast<size_t>(frames), fill), right(static_cast<size_t>(frames), fill)
    {
        // data, outputBus and channels hold pointers into this same object, so a Block is used
        // where it was built; a copy would still point at the first one's buffers.
        channels[0] = left.data();
        channels[1] = right.data();
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = channels;
        data.numSamples = frames;
        data.symbolicSampleSize = kSample32;
        data.processMode = kRealtime;
        data.numOutputs = 1;
        data.outputs = &outputBus;
        data.inputEvents = &inputEvents;
        data.outputEvents = &outputEvents;
        data.processContext = &context;
        // Matches StartProcessing's default rate. A test that passes another rate there has to set
        // this one too.
        context.sampleRate = 48000;
    }

    // The host's transport: playing at a sample position and a musical position at a tempo, 4/4.
    void SetTransport(bool playing, int64 samples, double ppq, double tempo = 120.0)
    {
        context.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid |
                        ProcessContext::kTimeSigValid | ProcessContext::kBarPositionValid |
                        (playing ? ProcessContext::kPlaying : 0);
        // Both positions are stored as given, with no conversion between them. At 48000 Hz and 120
        // beats a minute, sample 48000 is one second, so its matching ppq is 2.0.
        context.projectTimeSamples = samples;
        context.projectTimeMusic = ppq;
        context.barPositionMusic = 0;
        context.tempo = tempo;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
    }

    // Copies out what the plug-in has written so far and leaves outputEvents as it is, so a Block
    // used for several calls still holds the earlier events unless the test clears them.
    std::vector<Event> Events()
    {
        std::vector<Event> events;
        for (int32 i = 0; i < outputEvents.getEventCount(); ++i)
        {
            Event event{};
            outputEvents.getEvent(i, event);
            events.push_back(event);
        }
        return events;
    }

    std::vector<float> left;
    std::vector<float> right;
    float* channels[2] = {nullptr, nullptr};
    AudioBusBuffers outputBus;
    EventList inputEvents{2048};
    EventList outputEvents{4096};
    ProcessContext context{};
    ProcessData data;
};

// The setup has to come while the component is inactive, and processing starts after activation.
// maxFrames is the upper limit for the frames of the Blocks that follow. The result of
// setProcessing is not checked, since the SDK's own base class answers kNotImplemented.
inline bool StartProcessing(Instance& instance, int32 maxFrames, double rate = 48000)
{
    ProcessSetup setup{kRealtime, kSample32, maxFrames, rate};
    if (instance.processor->setupProcessing(setup) != kResultOk) return false;
    if (instance.component->setActive(true) != kResultOk) return false;
    instance.processor->setProcessing(true);
    return true;
}

inline void StopProcessing(Instance& instance)
{
    instance.processor->setProcessing(false);
    instance.component->setActive(false);
}

// Returns the bytes written even when getState fails, so a caller that cares passes result and
// looks at it.
inline std::vector<uint8_t> GetState(Instance& instance, tresult* result = nullptr)
{
    MemoryStream stream;
    const tresult got = instance.component->getState(&stream);
    if (result != nullptr) *result = got;
    const auto size = static_cast<size_t>(stream.getSize());
    std::vector<uint8_t> bytes(size);
    if (size > 0) std::memcpy(bytes.data(), stream.getData(), size);
    return bytes;
}

inline tresult SetState(Instance& instance, const std::vector<uint8_t>& bytes)
{
    // The stream works directly on the caller's bytes without owning them. The const_cast is there
    // because the constructor takes a plain pointer; setState is expected to read.
    MemoryStream stream(const_cast<uint8_t*>(bytes.data()), static_cast<TSize>(bytes.size()));
    return instance.component->setState(&stream);
}

} // namespace vst3_test_host
