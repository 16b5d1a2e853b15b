// A tiny VST3 instrument for the host's tests: it logs every event, parameter point and process context it
// gets, and plays a level of velocity × 0.5 on every output channel while a note is held. Built with
// VQ_TEST_FX it is an effect that doubles its stereo input.
#include "tests/support/plugins/TestSynthLog.h"

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/main/pluginfactory.h"
#include "public.sdk/source/vst/vstsinglecomponenteffect.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
test_synth::Log gLog;

std::string Mode()
{
    const char* mode = std::getenv("VQ_TEST_SYNTH_MODE");
    return mode != nullptr ? mode : "";
}

class TestSynth : public SingleComponentEffect, public IMidiMapping
{
public:
    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        fMode = Mode();
#ifdef VQ_TEST_FX
        fMode = "effect";
#endif
        if (fMode == "throw") throw std::runtime_error("test synth refuses to start");
        if (SingleComponentEffect::initialize(context) != kResultOk) return kResultFalse;
        SpeakerArrangement output = SpeakerArr::kStereo;
        if (fMode == "mono") output = SpeakerArr::kMono;
        if (fMode == "six") output = SpeakerArr::k51;
        if (fMode == "effect") addAudioInput(STR16("In"), SpeakerArr::kStereo);
        addAudioOutput(STR16("Out"), output);
        if (fMode != "effect")
        {
            addEventInput(STR16("A"), 16);
            addEventInput(STR16("B"), 16);
        }
        return kResultOk;
    }

    tresult PLUGIN_API terminate() override
    {
        ++gLog.terminates;
        return SingleComponentEffect::terminate();
    }

    // The bus keeps the layout it was made with.
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override
    {
        return kResultFalse;
    }

    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override
    {
        gLog.maxSamplesPerBlock = setup.maxSamplesPerBlock;
        return SingleComponentEffect::setupProcessing(setup);
    }

    tresult PLUGIN_API process(ProcessData& data) override
    {
        ++gLog.blocks;
        gLog.lastFrames = data.numSamples;
        if (data.processContext != nullptr)
        {
            gLog.contextState = data.processContext->state;
            gLog.tempo = data.processContext->tempo;
            gLog.sampleRate = data.processContext->sampleRate;
            gLog.projectTimeSamples = data.processContext->projectTimeSamples;
            gLog.timeSigNumerator = data.processContext->timeSigNumerator;
            gLog.timeSigDenominator = data.processContext->timeSigDenominator;
        }
        if (IEventList* events = data.inputEvents)
            for (int32 i = 0; i < events->getEventCount(); ++i)
            {
                Event event{};
                if (events->getEvent(i, event) != kResultOk) continue;
                test_synth::LoggedEvent logged;
                logged.type = event.type;
                logged.bus = event.busIndex;
                logged.offset = event.sampleOffset;
                if (event.type == Event::kNoteOnEvent)
                {
                    logged = {event.type,         event.busIndex,        event.noteOn.channel,
                              event.noteOn.pitch, event.noteOn.velocity, event.sampleOffset};
                    if (event.noteOn.velocity > 0.0f) fLevel = event.noteOn.velocity * 0.5f, ++fHeld;
                }
                else if (event.type == Event::kNoteOffEvent)
                {
                    logged = {event.type,          event.busIndex,         event.noteOff.channel,
                              event.noteOff.pitch, event.noteOff.velocity, event.sampleOffset};
                    if (fHeld > 0) --fHeld;
                }
                else if (event.type == Event::kPolyPressureEvent)
                    logged = {event.type,
                              event.busIndex,
                              event.polyPressure.channel,
                              event.polyPressure.pitch,
                              event.polyPressure.pressure,
                              event.sampleOffset};
                if (gLog.eventCount < test_synth::Log::kRoom) gLog.events[gLog.eventCount++] = logged;
            }
        if (IParameterChanges* changes = data.inputParameterChanges)
            for (int32 q = 0; q < changes->getParameterCount(); ++q)
            {
                IParamValueQueue* queue = changes->getParameterData(q);
                for (int32 p = 0; queue != nullptr && p < queue->getPointCount(); ++p)
                {
                    int32 offset = 0;
                    ParamValue value = 0;
                    queue->getPoint(p, offset, value);
                    if (gLog.parameterCount < test_synth::Log::kRoom)
                        gLog.parameters[gLog.parameterCount++] = {queue->getParameterId(), value, offset};
                }
            }
        const float level = fHeld > 0 ? fLevel : 0.0f;
        for (int32 b = 0; b < data.numOutputs; ++b)
            for (int32 c = 0; c < data.outputs[b].numChannels; ++c)
                if (float* out = data.outputs[b].channelBuffers32[c])
                    for (int32 i = 0; i < data.numSamples; ++i)
                        out[i] =
                            fMode == "effect" && data.numInputs > 0 && data.inputs[0].channelBuffers32[c % 2]
                                ? data.inputs[0].channelBuffers32[c % 2][i] * 2.0f
                                : level;
        return kResultOk;
    }

    tresult PLUGIN_API getState(IBStream* state) override
    {
        if (gLog.stateCallCount < 63) gLog.stateCalls[gLog.stateCallCount++] = 'c';
        IBStreamer out(state, kLittleEndian);
        out.writeInt32(0x54535954); // 'TSYT'
        out.writeInt32(fStateValue);
        return kResultOk;
    }

    tresult PLUGIN_API setState(IBStream* state) override
    {
        if (gLog.stateCallCount < 63) gLog.stateCalls[gLog.stateCallCount++] = 's';
        IBStreamer in(state, kLittleEndian);
        int32 tag = 0;
        int32 value = 0;
        if (!in.readInt32(tag) || tag != 0x54535954 || !in.readInt32(value)) return kResultFalse;
        fStateValue = value;
        return kResultOk;
    }

    // The controller's half of the state (the SDK names it so, as component and controller are one object).
    tresult PLUGIN_API getEditorState(IBStream* state) override
    {
        if (gLog.stateCallCount < 63) gLog.stateCalls[gLog.stateCallCount++] = 'e';
        IBStreamer out(state, kLittleEndian);
        out.writeInt32(0x54535945); // 'TSYE'
        out.writeInt32(fEditorValue);
        return kResultOk;
    }

    tresult PLUGIN_API setEditorState(IBStream* state) override
    {
        if (gLog.stateCallCount < 63) gLog.stateCalls[gLog.stateCallCount++] = 'E';
        IBStreamer in(state, kLittleEndian);
        int32 tag = 0;
        int32 value = 0;
        if (!in.readInt32(tag) || tag != 0x54535945 || !in.readInt32(value)) return kResultFalse;
        fEditorValue = value;
        return kResultOk;
    }

    // Reads the component's part, so the controller's own part follows where it stopped.
    tresult PLUGIN_API setComponentState(IBStream* state) override
    {
        if (gLog.stateCallCount < 63) gLog.stateCalls[gLog.stateCallCount++] = 'k';
        IBStreamer in(state, kLittleEndian);
        int32 tag = 0;
        int32 value = 0;
        return in.readInt32(tag) && in.readInt32(value) ? kResultOk : kResultFalse;
    }

    tresult PLUGIN_API getMidiControllerAssignment(int32 bus, int16 channel, CtrlNumber controller,
                                                   ParamID& id) override
    {
        // Bus 0 maps every controller of channels 0-3 except 64; the other bus maps nothing.
        if (bus != 0 || channel < 0 || channel > 3 || controller < 0 || controller > kPitchBend ||
            controller == 64)
            return kResultFalse;
        id = static_cast<ParamID>(1000 * (channel + 1) + controller);
        return kResultOk;
    }

    static FUnknown* Create(void*)
    {
        return static_cast<IAudioProcessor*>(new TestSynth());
    }

    OBJ_METHODS(TestSynth, SingleComponentEffect)
    DEFINE_INTERFACES
    DEF_INTERFACE(IMidiMapping)
    END_DEFINE_INTERFACES(SingleComponentEffect)
    REFCOUNT_METHODS(SingleComponentEffect)

private:
    std::string fMode;
    float fLevel = 0.0f;
    int32 fHeld = 0;
    int32 fStateValue = 7;
    int32 fEditorValue = 9;
};

#ifdef VQ_TEST_FX
const FUID kTestSynthId(0x5654534E, 0x54455354, 0x53594E54, 0x46583031);
constexpr const char* kTestClassName = "VQ Test Fx";
constexpr const char* kTestSubCategories = "Fx|Delay";
#else
const FUID kTestSynthId(0x5654534E, 0x54455354, 0x53594E54, 0x48303031);
constexpr const char* kTestClassName = "VQ Test Synth";
constexpr const char* kTestSubCategories = "Instrument|Synth";
#endif
} // namespace

extern "C" SMTG_EXPORT_SYMBOL test_synth::Log* VQTestSynthLog()
{
    return &gLog;
}

BEGIN_FACTORY("Velquor Tests", "https://example.invalid", "mailto:tests@example.invalid",
              PFactoryInfo::kUnicode)
DEF_CLASS2(INLINE_UID_FROM_FUID(kTestSynthId), PClassInfo::kManyInstances, kVstAudioEffectClass,
           kTestClassName, Vst::kDistributable, kTestSubCategories, "1.0.0", kVstVersionString,
           TestSynth::Create)
END_FACTORY

bool InitModule()
{
#ifdef VQ_TEST_CRASH
    // The module that takes its host down as soon as it is loaded.
    ::raise(SIGSEGV);
#endif
    return true;
}

bool DeinitModule()
{
    return true;
}
