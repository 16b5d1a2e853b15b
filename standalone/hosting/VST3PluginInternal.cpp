#include "standalone/hosting/VST3PluginInternal.h"

#include "standalone/hosting/PluginEditorWindow.h"
#include "standalone/hosting/VST3EditorFrame.h"

#include "standalone/hosting/VST3DebugLog.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/utility/stringconvert.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Plug-ins tell hosts apart by the name the host application gives.
class VelquorHostApplication : public HostApplication
{
public:
    tresult PLUGIN_API getName(String128 name) override
    {
        return VST3::StringConvert::convert("Velquor", name) ? kResultTrue : kInternalError;
    }
};

// The SDK's host application counts no references (its release frees nothing): it is ours to delete, once
// the last module that may hold it is released.
std::unique_ptr<VelquorHostApplication> gVST3Host; // main thread only
int32_t gVST3LoadCount = 0;                        // main thread only

// Parameters a block can change before a queue must be made on the audio thread.
constexpr int32_t kPreparedParameterQueues = 64;

std::string BusName(const BusInfo& info)
{
    return VST3::StringConvert::convert(info.name);
}

std::string FormatBusLine(const char* format, int32_t index, const BusInfo& info)
{
    char line[512];
    std::snprintf(line, sizeof line, format, index, BusName(info).c_str(), static_cast<int>(info.busType),
                  static_cast<int>(info.channelCount), static_cast<unsigned>(info.flags));
    return line;
}
} // namespace

VST3PluginInternal::VST3PluginInternal()
    : fInputChanges(kPreparedParameterQueues), fOutputChanges(kPreparedParameterQueues)
{
}

VST3PluginInternal::~VST3PluginInternal()
{
    Unload(true);
}

int32_t VST3PluginInternal::LoadCount()
{
    return gVST3LoadCount;
}

bool VST3PluginInternal::Fail(int32_t code, const std::string& text, const std::string& logText)
{
    fErrorCode = code;
    fErrorText = text;
    WriteVST3DebugLog(logText);
    return false;
}

bool VST3PluginInternal::LoadVST3Module(const std::string& path, bool infoOnly)
{
    Unload(false);
    ++gVST3LoadCount;
    if (!gVST3Host)
    {
        gVST3Host = std::make_unique<VelquorHostApplication>();
        PluginContextFactory::instance().setPluginContext(gVST3Host.get());
    }

    WriteVST3DebugLog("Loading module '" + path + "'...\n");
    std::string error;
    fModule = VST3::Hosting::Module::create(path, error);
    if (!fModule) return Fail(-1, error, "Error loading module: " + error + "\n");

    const VST3::Hosting::PluginFactory& factory = fModule->getFactory();
    const VST3::Hosting::FactoryInfo info = factory.info();
    fVendor = info.vendor();
    fURL = info.url();
    fEMail = info.email();
    WriteVST3DebugLog("Vendor: " + fVendor + "  URL: " + fURL + "  e-mail: " + fEMail + "\n");

    const VST3::Hosting::PluginFactory::ClassInfos classes = factory.classInfos();
    const auto chosen =
        std::find_if(classes.begin(), classes.end(),
                     [](const VST3::Hosting::ClassInfo& c) { return c.category() == kVstAudioEffectClass; });
    // A module without an audio class has nothing to instantiate: treating it as usable would hand callers
    // an instance that can neither play nor be described.
    if (chosen == classes.end())
        return Fail(-7, "No audio module class found", "No audio module class found\n");

    fName = chosen->name();
    fVendor = chosen->vendor();
    fVersion = chosen->version();
    fSubCategories = chosen->subCategoriesString();
    fSDKVersion = chosen->sdkVersion();
    WriteVST3DebugLog("Name: " + fName + "\nVendor: " + fVendor + "\nVersion: " + fVersion +
                      "\nCategory: " + fSubCategories + "\nSubcategory: " + fSubCategories +
                      "\nSDK Version: " + fSDKVersion + "\n");

    if (fSubCategories.find("Instrument") != std::string::npos)
        fEffect = false;
    else if (fSubCategories.find("Fx") != std::string::npos)
    {
        fEffect = true;
        WriteVST3DebugLog("This is an effect plug-in\n");
    }
    else
        return Fail(-7, "Not an instrument or effect plug-in", "Not an instrument or effect plug-in\n");

    if (infoOnly) return true;

    fProvider = owned(new PlugProvider(factory, *chosen, true));
    if (!fProvider) return Fail(-2, "No PlugProvider found", "No PlugProvider found\n");

    bool initialised = false;
    try
    {
        initialised = fProvider->initialize();
    }
    catch (...)
    {
        return Fail(-100, "PlugProvider->initialize crashed", "_plugProvider->initialize crashed\n");
    }
    if (!initialised)
        return Fail(-3, "PlugProvider->initialize failed", "_plugProvider->initialize failed\n");

    fComponent = fProvider->getComponentPtr();
    if (fComponent) fProcessor = FUnknownPtr<IAudioProcessor>(fComponent);
    if (!fProcessor) return Fail(-4, "Could not get audio processor", "Could not get audio processor\n");

    fController = fProvider->getControllerPtr();
    if (!fController) WriteVST3DebugLog("No EditController found (needed for allowing editor) in file\n");
    // The controller reports its edits to us: a program it switches to itself is followed, and the processor
    // hears each value its editor sets as a change at the start of the next block.
    if (fController)
        fProgramFollower.Attach(
            fController.get(),
            [this]
            {
                if (fProgramChanged) fProgramChanged();
            },
            [this](ParamID id, ParamValue value)
            {
                std::lock_guard hold(fEditsMutex);
                if (fEdits.size() < 1024) fEdits.emplace_back(id, value);
            });

    if (FUnknownPtr<IProcessContextRequirements> requirements{fProcessor})
    {
        static constexpr const char* kFlagNames[] = {"kNeedSystemTime",
                                                     "kNeedContinousTimeSamples",
                                                     "kNeedProjectTimeMusic",
                                                     "kNeedBarPositionMusic",
                                                     "kNeedCycleMusic",
                                                     "kNeedSamplesToNextClock",
                                                     "kNeedTempo",
                                                     "kNeedTimeSignature",
                                                     "kNeedChord",
                                                     "kNeedFrameRate",
                                                     "kNeedTransportState"};
        const uint32 flags = requirements->getProcessContextRequirements();
        std::string line;
        for (size_t bit = 0; bit < std::size(kFlagNames); ++bit)
            if ((flags & (1u << bit)) != 0) line += std::string(kFlagNames[bit]) + ", ";
        WriteVST3DebugLog(line + "\n");
    }

    fAudioInputCount = fComponent->getBusCount(kAudio, kInput);
    fAudioOutputCount = fComponent->getBusCount(kAudio, kOutput);
    fEventInputCount = fComponent->getBusCount(kEvent, kInput);
    fEventOutputCount = fComponent->getBusCount(kEvent, kOutput);
    WriteVST3DebugLog("Buses: " + std::to_string(fAudioInputCount) + " audio and " +
                      std::to_string(fEventInputCount) + " event inputs; " +
                      std::to_string(fAudioOutputCount) + " audio and " + std::to_string(fEventOutputCount) +
                      " event outputs\n");

    for (int32_t i = 0; i < fAudioInputCount; ++i)
    {
        BusInfo bus{};
        fComponent->getBusInfo(kAudio, kInput, i, bus);
        fAudioInputs.push_back(bus);
        SpeakerArrangement arrangement = 0;
        if (i == 0) fProcessor->getBusArrangement(kInput, 0, arrangement);
        fInputArrangements.push_back(arrangement);
    }
    for (int32_t k = 0; k < fEventInputCount; ++k)
    {
        BusInfo bus{};
        fComponent->getBusInfo(kEvent, kInput, k, bus);
        fEventInputs.push_back(bus);
        fComponent->activateBus(kEvent, kInput, k, true);
        WriteVST3DebugLog(
            FormatBusLine("'event in' bus %d: name='%s'  busType=%d  ch=%d  flags=0x%X\n", k, bus));
    }
    for (int32_t k = 0; k < fAudioOutputCount; ++k)
    {
        BusInfo bus{};
        fComponent->getBusInfo(kAudio, kOutput, k, bus);
        fAudioOutputs.push_back(bus);
        SpeakerArrangement arrangement = 0;
        if (k == 0) fProcessor->getBusArrangement(kOutput, 0, arrangement);
        fOutputArrangements.push_back(arrangement);
        char line[640];
        std::snprintf(line, sizeof line,
                      "'audio out' bus %d: name='%s'  busType=%d  ch=%d  flags=0x%X  =>  speakerArr=%llu\n",
                      static_cast<int>(k), BusName(bus).c_str(), static_cast<int>(bus.busType),
                      static_cast<int>(bus.channelCount), static_cast<unsigned>(bus.flags),
                      static_cast<unsigned long long>(arrangement));
        WriteVST3DebugLog(line);
    }
    ActivateAudioBuses(fEffect);
    for (int32_t k = 0; k < fEventOutputCount; ++k)
    {
        BusInfo bus{};
        fComponent->getBusInfo(kEvent, kOutput, k, bus);
        fEventOutputs.push_back(bus);
        fComponent->activateBus(kEvent, kOutput, k, true);
    }

    if (!fEffect && fEventInputCount == 0)
        return Fail(-6, "No event input found", "No event input found! Probably not an instrument.\n");
    if (fAudioOutputCount == 0)
        return Fail(-7, "No audio output found", "No audio output found! Probably not an instrument.\n");

    fComponent->setActive(false);
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    const tresult arranged = fProcessor->setBusArrangements(nullptr, 0, &stereo, 1);
    WriteVST3DebugLog(arranged == kResultOk ? "setBusArrangements OK\n" : "setBusArrangements failed\n");
    ActivateAudioBuses(fEffect);

    if (FUnknownPtr<IMidiMapping> mapping{fController})
    {
        const int32_t buses = std::min(fEventInputCount, kMaxMappedBuses);
        for (int32_t b = 0; b < buses; ++b)
        {
            auto table = std::make_unique<ControllerTable>();
            for (int16 channel = 0; channel < 16; ++channel)
                for (int16 controller = 0; controller < kMappedControllers; ++controller)
                {
                    ParamID id = kNoParam;
                    (*table)[static_cast<size_t>(channel)][static_cast<size_t>(controller)] =
                        mapping->getMidiControllerAssignment(b, channel, controller, id) == kResultOk
                            ? id
                            : kNoParam;
                }
            fControllerMap.push_back(std::move(table));
        }
    }
    return true;
}

void VST3PluginInternal::ActivateAudioBuses(bool effect)
{
    if (!fComponent) return;
    for (int32_t i = 0; i < fAudioInputCount; ++i)
        fComponent->activateBus(kAudio, kInput, i, effect && i == 0);
    for (int32_t k = 0; k < fAudioOutputCount; ++k)
        fComponent->activateBus(kAudio, kOutput, k, k == 0);
}

void VST3PluginInternal::Unload(bool release)
{
    CloseEditor();
    fProgramFollower.Detach();
    {
        std::lock_guard hold(fEditsMutex);
        fEdits.clear();
    }
    if (fProcessor) fProcessor->setProcessing(false);
    if (fComponent) fComponent->setActive(false);
    fController = nullptr;
    fComponent = nullptr;
    fProcessor = nullptr;
    fProvider = nullptr; // disconnects and terminates component and controller
    fModule.reset();

    fAudioInputs.clear();
    fAudioOutputs.clear();
    fEventInputs.clear();
    fEventOutputs.clear();
    fAudioInputCount = fAudioOutputCount = fEventInputCount = fEventOutputCount = 0;
    fInputArrangements.clear();
    fOutputArrangements.clear();
    fControllerMap.clear();
    fProcessData.inputEvents = nullptr;
    fProcessData.outputEvents = nullptr;
    fInputEvents.reset();
    fOutputEvents.reset();
    fProcessData.unprepare();
    fProcessData.processContext = nullptr;
    fProcessData.inputParameterChanges = nullptr;
    fProcessData.outputParameterChanges = nullptr;
    fProcessData.numSamples = 0;
    fPrepared = false;
    fSetup = {};
    fContext = {};
    fSampleRate = fBlockSize = fSymbolicSampleSize = fMaxFrames = 0;
    fRealTime = false;
    fProcessing = false;
    fName.clear();
    fEffect = false;

    if (release)
    {
        if (gVST3LoadCount > 0) --gVST3LoadCount;
        if (gVST3LoadCount == 0 && gVST3Host)
        {
            PluginContextFactory::instance().setPluginContext(nullptr);
            gVST3Host.reset();
        }
    }
    fErrorCode = 0;
}

bool VST3PluginInternal::SetupProcessing(int32_t sampleRate, int32_t blockSize, int32_t symbolicSampleSize,
                                         bool realTime)
{
    if (!fProcessor || !fComponent) return false;
    fSampleRate = sampleRate;
    fBlockSize = blockSize;
    fSymbolicSampleSize = symbolicSampleSize;
    fRealTime = realTime;
    fMaxFrames = std::max(blockSize, kMaxBlockFrames);
    fSetup.processMode = realTime ? kRealtime : kOffline;
    fSetup.symbolicSampleSize = symbolicSampleSize;
    fSetup.maxSamplesPerBlock = fMaxFrames;
    fSetup.sampleRate = static_cast<double>(sampleRate);

    fProcessData.numSamples = 0;
    fProcessData.symbolicSampleSize = symbolicSampleSize;
    fProcessData.processMode = fSetup.processMode;
    fProcessData.processContext = &fContext;
    fProcessData.inputParameterChanges = &fInputChanges;
    fProcessData.outputParameterChanges = &fOutputChanges;

    // A running plug-in is stopped before it is set up again.
    fComponent->setActive(false);
    if (fProcessor->setupProcessing(fSetup) != kResultOk)
    {
        Fail(-6, "Failed to setup VST3 processing", "Failed to setup VST processing");
        return false;
    }
    fProcessData.prepare(*fComponent, 0, symbolicSampleSize);
    fPrepared = true;
    if (fEventInputCount > 0 && !fInputEvents) fInputEvents = std::make_unique<EventList>(kEventCapacity);
    if (fEventOutputCount > 0 && !fOutputEvents) fOutputEvents = std::make_unique<EventList>(kEventCapacity);
    fProcessData.inputEvents = fInputEvents.get();
    fProcessData.outputEvents = fOutputEvents.get();

    if (fComponent->setActive(true) != kResultOk)
    {
        Fail(-7, "Failed to activate VST3 component", "Failed to activate VST3 component");
        return false;
    }
    return true;
}

void VST3PluginInternal::SetProcessing(bool on)
{
    fProcessing = on;
    if (fProcessor) fProcessor->setProcessing(on);
}

bool VST3PluginInternal::Process(int32_t frames, int32_t inputCount, float** inputs, int32_t outputCount,
                                 float** outputs)
{
    if (!fProcessor || !fPrepared) return false;
    fProcessData.numSamples = std::max(0, std::min(frames, fMaxFrames));
    if (std::unique_lock edits(fEditsMutex, std::try_to_lock); edits.owns_lock() && !fEdits.empty())
    {
        for (const auto& [id, value] : fEdits)
        {
            int32 index = 0;
            if (IParamValueQueue* queue = fInputChanges.addParameterData(id, index))
                queue->addPoint(0, value, index);
        }
        fEdits.clear();
    }
    fOutputChanges.clearQueue();
    if (fOutputEvents) fOutputEvents->clear();

    auto attach = [](AudioBusBuffers* buses, int32 busCount, int32_t count, float** pointers)
    {
        int32_t next = 0;
        for (int32 b = 0; b < busCount; ++b)
            for (int32 c = 0; c < buses[b].numChannels; ++c)
                buses[b].channelBuffers32[c] =
                    next < count && pointers != nullptr ? pointers[next++] : nullptr;
    };
    if (fProcessData.symbolicSampleSize == kSample32)
    {
        attach(fProcessData.outputs, fProcessData.numOutputs, outputCount, outputs);
        attach(fProcessData.inputs, fProcessData.numInputs, inputCount, inputs);
    }
    if (fProcessor->process(fProcessData) != kResultOk) return false;

    fInputChanges.clearQueue();
    if (fInputEvents) fInputEvents->clear();
    if (fProcessData.symbolicSampleSize == kSample32)
    {
        attach(fProcessData.outputs, fProcessData.numOutputs, 0, nullptr);
        attach(fProcessData.inputs, fProcessData.numInputs, 0, nullptr);
    }
    return true;
}

bool VST3PluginInternal::OnEvent(const VST3MIDIEvent& event, int32_t port)
{
    if (!AddNoteEvent(event, port)) AddParameterChange(event, port);
    return true;
}

bool VST3PluginInternal::AddNoteEvent(const VST3MIDIEvent& midi, int32_t port)
{
    const uint8_t status = midi.status & 0xF0;
    if (status != 0x90 && status != 0x80 && status != 0xA0) return false;
    Event event{};
    event.busIndex = port;
    event.sampleOffset = static_cast<int32>(midi.sampleOffset);
    event.ppqPosition = 0;
    event.flags = 0;
    const int16 channel = midi.channel & 0x0F;
    const int16 pitch = midi.data1 & 0x7F;
    const float value = static_cast<float>(midi.data2 & 0x7F) / 127.0f;
    if (status == 0x90)
    {
        event.type = Event::kNoteOnEvent;
        event.noteOn = {channel, pitch, 0.0f, value, midi.length, -1};
    }
    else if (status == 0x80)
    {
        event.type = Event::kNoteOffEvent;
        event.noteOff = {channel, pitch, value, -1, 0.0f};
    }
    else
    {
        event.type = Event::kPolyPressureEvent;
        event.polyPressure = {channel, pitch, value, 0};
    }
    // A full list refuses the event: it is lost rather than waiting for room on the audio thread.
    if (fInputEvents) fInputEvents->addEvent(event);
    return true;
}

void VST3PluginInternal::AddParameterChange(const VST3MIDIEvent& event, int32_t port)
{
    const uint8_t status = event.status & 0xF0;
    int32_t controller = 0;
    double value = 0.0;
    if (status == 0xB0)
    {
        controller = event.data1 & 0x7F;
        value = (event.data2 & 0x7F) / 127.0;
    }
    else if (status == 0xE0)
    {
        controller = ControllerNumbers::kPitchBend;
        value = static_cast<double>(((event.data2 << 7) & 0x3FFF) | (event.data1 & 0x7F)) / 16383.0;
    }
    else if (status == 0xD0)
    {
        controller = ControllerNumbers::kAfterTouch;
        value = (event.data1 & 0x7F) / 127.0;
    }
    else
        return;
    const ParamID id = MappedParameter(port, event.channel & 0x0F, controller);
    if (id == kNoParam) return;
    int32 index = 0;
    if (IParamValueQueue* queue = fInputChanges.addParameterData(id, index))
        queue->addPoint(static_cast<int32>(event.sampleOffset), value, index);
}

ParamID VST3PluginInternal::MappedParameter(int32_t bus, int32_t channel, int32_t controller) const
{
    if (bus < 0 || bus >= kMaxMappedBuses || static_cast<size_t>(bus) >= fControllerMap.size())
        return kNoParam;
    if (channel < 0 || channel > 15 || controller < 0 || controller >= kMappedControllers) return kNoParam;
    return (*fControllerMap[static_cast<size_t>(bus)])[static_cast<size_t>(channel)]
                                                      [static_cast<size_t>(controller)];
}

void VST3PluginInternal::GetState(void** data, int32_t* size)
{
    *data = nullptr;
    *size = 0;
    if (!fComponent) return;
    MemoryStream stream;
    fComponent->getState(&stream);
    if (fController) fController->getState(&stream);
    int64 position = 0;
    stream.tell(&position);
    if (position <= 0) return;
    void* copy = std::malloc(static_cast<size_t>(position));
    if (copy == nullptr) return;
    std::memcpy(copy, stream.getData(), static_cast<size_t>(position));
    *data = copy;
    *size = static_cast<int32_t>(position);
}

bool VST3PluginInternal::SetState(const void* data, int32_t size)
{
    if (!fComponent || data == nullptr || size <= 0) return false;
    MemoryStream stream(const_cast<void*>(data), size);
    const bool taken = fComponent->setState(&stream) == kResultOk;
    if (fController)
    {
        stream.seek(0, IBStream::kIBSeekSet, nullptr);
        fController->setComponentState(&stream);
        fController->setState(&stream);
        // A state the host restores is no switch of the plug-in's own: its program is current, untold.
        fProgramFollower.Resync();
    }
    return taken;
}

int32_t VST3PluginInternal::BusCount(MediaType type, BusDirection direction) const
{
    if (type == kAudio) return direction == kInput ? fAudioInputCount : fAudioOutputCount;
    if (type == kEvent) return direction == kInput ? fEventInputCount : fEventOutputCount;
    return 0;
}

const BusInfo* VST3PluginInternal::Bus(MediaType type, BusDirection direction, int32_t index) const
{
    const std::vector<BusInfo>* list = nullptr;
    if (type == kAudio && direction == kInput) list = &fAudioInputs;
    if (type == kAudio && direction == kOutput) list = &fAudioOutputs;
    if (type == kEvent && direction == kInput) list = &fEventInputs;
    if (type == kEvent && direction == kOutput) list = &fEventOutputs;
    if (list == nullptr || index < 0 || static_cast<size_t>(index) >= list->size()) return nullptr;
    return &(*list)[static_cast<size_t>(index)];
}

bool VST3PluginInternal::EventInputBus(int32_t index, std::string* name, int32_t* channels) const
{
    if (index < 0 || index >= fEventInputCount || static_cast<size_t>(index) >= fEventInputs.size())
        return false;
    const BusInfo& bus = fEventInputs[static_cast<size_t>(index)];
    if (name != nullptr) *name = BusName(bus);
    if (channels != nullptr) *channels = bus.channelCount != 0 ? bus.channelCount : 16;
    return true;
}
