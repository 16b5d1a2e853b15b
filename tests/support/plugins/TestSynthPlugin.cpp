// A tiny VST3 instrument for the host's tests: it logs every event, parameter point and process context it
// gets, and plays a level of velocity × 0.5 on every output channel while a note is held, from the note
// event's frame in its block on, so that its sound shows where the host placed each note. Its root unit has
// a program list ("Alpha", "Beta", "Gamma") with its program-change parameter, which the tests switch as the
// plug-in's own editor or a program load of its own would. Built with VQ_TEST_FX it is an effect that
// doubles its stereo input (told to throw, it throws too).
#include "tests/support/plugins/TestSynthLog.h"

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/main/pluginfactory.h"
#include "public.sdk/source/vst/vstsinglecomponenteffect.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <thread>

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
// Two instances may process at once on two threads (a render's own beside the device's): their blocks take
// turns at the one log.
std::mutex gProcessLogMutex;

std::string ViewMode()
{
    const char* mode = std::getenv("VQ_TEST_SYNTH_VIEW");
    return mode != nullptr ? mode : "";
}

// The editor view: no drawing, only what a Linux editor asks of its host. On attach it finds the host's run
// loop through the frame and registers a pipe made readable once and a 20 ms timer.
class TestView : public IPlugView, public Linux::IEventHandler, public Linux::ITimerHandler
{
public:
    TestView() : fMode(ViewMode()) { ++gLog.viewsCreated; }
    virtual ~TestView();

    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override
    {
        if (fMode == "noembed") return kResultFalse;
        return std::string(type) == kPlatformTypeX11EmbedWindowID ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API attached(void* parent, FIDString type) override
    {
        if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
        ++gLog.attached;
        fThread = std::this_thread::get_id();
        if (fFrame != nullptr)
        {
            void* found = nullptr;
            if (fFrame->queryInterface(Linux::IRunLoop::iid, &found) == kResultOk && found != nullptr)
            {
                fRunLoop = static_cast<Linux::IRunLoop*>(found);
                gLog.runLoopFound = 1;
                if (::pipe2(fPipe, O_CLOEXEC | O_NONBLOCK) == 0)
                {
                    fRunLoop->registerEventHandler(this, fPipe[0]);
                    [[maybe_unused]] const ssize_t written = ::write(fPipe[1], "x", 1);
                }
                fRunLoop->registerTimer(this, 20);
            }
        }
        return kResultOk;
    }
    tresult PLUGIN_API removed() override
    {
        ++gLog.removed;
        if (fRunLoop != nullptr)
        {
            fRunLoop->unregisterEventHandler(this);
            fRunLoop->unregisterTimer(this);
            fRunLoop->release();
            fRunLoop = nullptr;
        }
        for (int& fd : fPipe)
            if (fd >= 0) ::close(fd), fd = -1;
        return kResultOk;
    }
    tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API getSize(ViewRect* size) override
    {
        if (size == nullptr || fMode == "nosize") return kResultFalse;
        *size = fSize;
        return kResultOk;
    }
    tresult PLUGIN_API onSize(ViewRect* newSize) override
    {
        if (newSize == nullptr) return kInvalidArgument;
        ++gLog.onSizeCount;
        fSize = *newSize;
        gLog.lastWidth = newSize->getWidth();
        gLog.lastHeight = newSize->getHeight();
        if (fMode == "reenter" && fFrame != nullptr && gLog.reenterResult == -1)
        {
            ViewRect other(0, 0, 333, 222);
            gLog.reenterResult = fFrame->resizeView(this, &other);
        }
        return kResultOk;
    }
    tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }
    tresult PLUGIN_API setFrame(IPlugFrame* frame) override
    {
        ++gLog.framesSet;
        fFrame = frame;
        return kResultOk;
    }
    tresult PLUGIN_API canResize() override { return fMode == "fixed" ? kResultFalse : kResultTrue; }
    tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override
    {
        if (rect == nullptr) return kInvalidArgument;
        if (rect->getWidth() < 200) rect->right = rect->left + 200;
        if (rect->getHeight() < 100) rect->bottom = rect->top + 100;
        return kResultTrue;
    }

    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override
    {
        Called();
        ++gLog.descriptorCalls;
        char byte = 0;
        while (::read(fd, &byte, 1) == 1)
        {
        }
    }
    void PLUGIN_API onTimer() override
    {
        Called();
        ++gLog.timerCalls;
    }

    int32_t RequestSize(int32_t width, int32_t height)
    {
        if (fFrame == nullptr) return -1;
        ViewRect wanted(0, 0, width, height);
        return fFrame->resizeView(this, &wanted);
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        QUERY_INTERFACE(iid, object, IPlugView::iid, IPlugView)
        QUERY_INTERFACE(iid, object, Linux::IEventHandler::iid, Linux::IEventHandler)
        QUERY_INTERFACE(iid, object, Linux::ITimerHandler::iid, Linux::ITimerHandler)
        QUERY_INTERFACE(iid, object, FUnknown::iid, IPlugView)
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++fReferences; }
    uint32 PLUGIN_API release() override
    {
        const uint32 left = --fReferences;
        if (left == 0) delete this;
        return left;
    }

private:
    void Called()
    {
        if (std::this_thread::get_id() != fThread) ++gLog.callsOffAttachThread;
    }

    std::string fMode;
    ViewRect fSize{0, 0, 300, 200};
    IPlugFrame* fFrame = nullptr;
    Linux::IRunLoop* fRunLoop = nullptr;
    int fPipe[2] = {-1, -1};
    std::thread::id fThread;
    uint32 fReferences = 1;
};

TestView* gOpenView = nullptr;

TestView::~TestView()
{
    ++gLog.viewsDestroyed;
    if (gOpenView == this) gOpenView = nullptr;
}

std::string Mode()
{
    const char* mode = std::getenv("VQ_TEST_SYNTH_MODE");
    return mode != nullptr ? mode : "";
}

class TestSynth;
TestSynth* gLoadedSynth = nullptr; // the instrument initialised last, until it terminates

// The program list's id, which is its program-change parameter's too.
constexpr ProgramListID kProgramListId = 77;

class TestSynth : public SingleComponentEffect, public IMidiMapping
{
public:
    // What the plug-in's editor does when the user picks a program: an edit of the program parameter.
    void PickProgram(int32 program)
    {
        const ParamValue value = plainParamToNormalized(kProgramListId, program);
        beginEdit(kProgramListId);
        setParamNormalized(kProgramListId, value);
        performEdit(kProgramListId, value);
        endEdit(kProgramListId);
    }
    // A program the plug-in loads itself: its values change and it asks the host to read them again.
    void LoadProgram(int32 program)
    {
        setParamNormalized(kProgramListId, plainParamToNormalized(kProgramListId, program));
        if (IComponentHandler* handler = getComponentHandler())
            handler->restartComponent(kParamValuesChanged);
    }
    void RenameProgram(int32 program, const char* name)
    {
        String128 text{};
        for (int32 i = 0; i < 127 && name[i] != 0; ++i)
            text[i] = static_cast<char16>(name[i]);
        setProgramName(kProgramListId, program, text);
        notifyProgramListChange(kProgramListId, program);
    }

    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        fMode = Mode();
        // A block that takes a real instrument's time (a host's exit racing its audio thread needs one).
        if (const char* micros = std::getenv("VQ_TEST_SYNTH_BLOCK_US")) fBlockMicros = std::atoi(micros);
#ifdef VQ_TEST_FX
        // Told to throw, the effect throws too: a chain whose effect will not start.
        if (fMode != "throw") fMode = "effect";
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
            auto* programs = new ProgramList(STR16("Programs"), kProgramListId, kRootUnitId);
            for (const char16* name : {STR16("Alpha"), STR16("Beta"), STR16("Gamma")})
                programs->addProgram(name);
            addUnit(new Unit(STR16("Root"), kRootUnitId, kNoParentUnitId, kProgramListId));
            addProgramList(programs);
            parameters.addParameter(programs->getParameter());
            gLoadedSynth = this;
        }
        return kResultOk;
    }

    tresult PLUGIN_API terminate() override
    {
        ++gLog.terminates;
        if (gLoadedSynth == this) gLoadedSynth = nullptr;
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
        gLog.setupSampleRate = setup.sampleRate;
        gLog.setupThread = static_cast<long>(::gettid());
        if (gLog.setupHoldMillis > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(gLog.setupHoldMillis));
        ++gLog.setups;
        return SingleComponentEffect::setupProcessing(setup);
    }

    tresult PLUGIN_API process(ProcessData& data) override
    {
        const std::lock_guard<std::mutex> logging(gProcessLogMutex);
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
                    if (event.noteOn.velocity > 0.0f)
                        Change(event.sampleOffset, event.noteOn.velocity * 0.5f);
                }
                else if (event.type == Event::kNoteOffEvent)
                {
                    logged = {event.type,          event.busIndex,         event.noteOff.channel,
                              event.noteOff.pitch, event.noteOff.velocity, event.sampleOffset};
                    Change(event.sampleOffset, -1.0f);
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
        if (fMode == "effect")
            Double(data);
        else
            Play(data);
        if (fBlockMicros > 0)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(fBlockMicros);
            while (std::chrono::steady_clock::now() < until)
            {
            }
        }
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
        if (fMode == "refusestate") return kResultFalse;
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

    IPlugView* PLUGIN_API createView(FIDString name) override
    {
        if (ViewMode() == "none" || name == nullptr || std::string(name) != ViewType::kEditor) return nullptr;
        auto* view = new TestView();
        gOpenView = view;
        return view;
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
    // A note-on's level, or a note-off (level < 0), at its frame of the block.
    struct note_change
    {
        int32 offset;
        float level;
    };
    static constexpr int32 kChangeRoom = 4096;

    // Kept in frame order, those of one frame in the order they came.
    void Change(int32 offset, float level)
    {
        if (fChangeCount == kChangeRoom) return;
        int32 at = fChangeCount++;
        for (; at > 0 && fChanges[static_cast<size_t>(at - 1)].offset > offset; --at)
            fChanges[static_cast<size_t>(at)] = fChanges[static_cast<size_t>(at - 1)];
        fChanges[static_cast<size_t>(at)] = {offset, level};
    }

    void Fill(ProcessData& data, int32 from, int32 to) const
    {
        const float level = fHeld > 0 ? fLevel : 0.0f;
        for (int32 b = 0; b < data.numOutputs; ++b)
            for (int32 c = 0; c < data.outputs[b].numChannels; ++c)
                if (float* out = data.outputs[b].channelBuffers32[c])
                    for (int32 i = from; i < to; ++i)
                        out[i] = level;
    }

    // The block's note changes, each from its frame on (one at or past the block's end from the next
    // block's start).
    void Play(ProcessData& data)
    {
        int32 done = 0;
        for (int32 i = 0; i < fChangeCount; ++i)
        {
            const note_change& change = fChanges[static_cast<size_t>(i)];
            const int32 at = std::clamp(change.offset, done, std::max(done, data.numSamples));
            Fill(data, done, at);
            done = at;
            if (change.level >= 0.0f)
                fLevel = change.level, ++fHeld;
            else if (fHeld > 0)
                --fHeld;
        }
        fChangeCount = 0;
        Fill(data, done, data.numSamples);
    }

    void Double(ProcessData& data) const
    {
        for (int32 b = 0; b < data.numOutputs; ++b)
            for (int32 c = 0; c < data.outputs[b].numChannels; ++c)
                if (float* out = data.outputs[b].channelBuffers32[c])
                {
                    const float* in = data.numInputs > 0 ? data.inputs[0].channelBuffers32[c % 2] : nullptr;
                    for (int32 i = 0; i < data.numSamples; ++i)
                        out[i] = in != nullptr ? in[i] * 2.0f : 0.0f;
                }
    }

    std::string fMode;
    int fBlockMicros = 0;
    float fLevel = 0.0f;
    int32 fHeld = 0;
    std::array<note_change, kChangeRoom> fChanges{};
    int32 fChangeCount = 0;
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

extern "C" SMTG_EXPORT_SYMBOL int32_t VQTestSynthRequestSize(int32_t width, int32_t height)
{
    return gOpenView != nullptr ? gOpenView->RequestSize(width, height) : -1;
}

// The user picks a program in the loaded instrument's own editor (how 1), the instrument loads one itself
// (how 2) or renames one of its list (how 3, to name). False without a loaded instrument. Call it on the
// host's main thread, as the plug-in would.
extern "C" SMTG_EXPORT_SYMBOL bool VQTestSynthProgram(int32_t how, int32_t program, const char* name)
{
    if (gLoadedSynth == nullptr) return false;
    if (how == 1) gLoadedSynth->PickProgram(program);
    if (how == 2) gLoadedSynth->LoadProgram(program);
    if (how == 3 && name != nullptr) gLoadedSynth->RenameProgram(program, name);
    return how >= 1 && how <= 3;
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
    // A module that never finishes loading, for its host's patience.
    if (std::getenv("VQ_TEST_SYNTH_HANG_LOAD") != nullptr)
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    return true;
}

bool DeinitModule()
{
    return true;
}

// A module whose finaliser takes time at the process's exit, as a library with work to do there does (one
// that closes a sound server connection, say): it runs after the host's own exit handlers, while the host's
// audio thread may still be running.
__attribute__((destructor)) static void TakeTimeAtExit()
{
    if (const char* millis = std::getenv("VQ_TEST_SYNTH_EXIT_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(millis)));
}
