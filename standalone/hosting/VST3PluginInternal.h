#pragma once

#include "standalone/hosting/VST3MIDIEvent.h"
#include "standalone/hosting/VST3ProgramFollower.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/vst/hosting/eventlist.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "public.sdk/source/vst/hosting/parameterchanges.h"
#include "public.sdk/source/vst/hosting/plugprovider.h"
#include "public.sdk/source/vst/hosting/processdata.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The host side of one plug-in class of one VST3 module: loads the module, creates and connects component
// and controller through the SDK's provider, sets the buses up, turns MIDI into VST3 events and parameter
// changes, processes blocks and saves and restores the state. Main thread for everything except Process and
// OnEvent, which the audio render thread calls while the owning instance runs.
class PluginEditorWindow;
class VST3EditorFrame;

class VST3PluginInternal
{
public:
    // The input event list's room. An all-notes-off expands into one note-off per held note, so the list
    // must hold far more than a block's ordinary traffic.
    static constexpr int32_t kEventCapacity = 512;
    // The audio back-ends never hand out blocks above this; the plug-in is prepared for it whatever the
    // block size of the device, so a grown block is still processed whole.
    static constexpr int32_t kMaxBlockFrames = 8192;
    static constexpr int32_t kMaxMappedBuses = 8;
    static constexpr int32_t kMappedControllers = 130; // 0-127, channel pressure, pitch bend
    static constexpr Steinberg::Vst::ParamID kNoParam = Steinberg::Vst::kNoParamId;

    VST3PluginInternal();
    ~VST3PluginInternal();
    VST3PluginInternal(const VST3PluginInternal&) = delete;
    VST3PluginInternal& operator=(const VST3PluginInternal&) = delete;

    // The whole load sequence; false with the error code and text set.
    bool LoadVST3Module(const std::string& path, bool infoOnly);
    void Unload(bool release);

    bool SetupProcessing(int32_t sampleRate, int32_t blockSize, int32_t symbolicSampleSize, bool realTime);
    void SetProcessing(bool on);
    bool Process(int32_t frames, int32_t inputCount, float** inputs, int32_t outputCount, float** outputs);
    bool OnEvent(const VST3MIDIEvent& event, int32_t port);

    // The component's state followed by the controller's; the caller frees it with free(). Null and 0
    // without a component.
    void GetState(void** data, int32_t* size);
    // False when there is no component or it refused its part.
    bool SetState(const void* data, int32_t size);

    // The plug-in's editor in a window of its own (main thread). True when a new window was made and the
    // view attached; an editor open already is shown and brought forward instead, answering false.
    bool OpenEditor();
    // Detaches and releases the view and destroys its window; unloading does it too.
    void CloseEditor();
    PluginEditorWindow* EditorWindow() const { return fEditorWindow.get(); }
    Steinberg::IPlugView* EditorView() const { return fView.get(); }

    // ---- what the instance reads
    int32_t BusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction) const;
    const Steinberg::Vst::BusInfo* Bus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction,
                                       int32_t index) const;
    // Name (UTF-8) and channel count of event input bus index; a count of 0 is reported as 16.
    bool EventInputBus(int32_t index, std::string* name, int32_t* channels) const;
    bool HasEditController() const { return fController != nullptr; }
    int32_t ErrorCode() const { return fErrorCode; }
    const std::string& ErrorText() const { return fErrorText; }
    const std::string& Name() const { return fName; }
    const std::string& Vendor() const { return fVendor; }
    const std::string& Version() const { return fVersion; }
    const std::string& SubCategories() const { return fSubCategories; }
    const std::string& SDKVersion() const { return fSDKVersion; }
    const std::string& URL() const { return fURL; }
    const std::string& EMail() const { return fEMail; }
    bool IsProcessing() const { return fProcessing; }
    // The mapped parameter of a controller (0-129) of a bus and channel, or kNoParam.
    Steinberg::Vst::ParamID MappedParameter(int32_t bus, int32_t channel, int32_t controller) const;

    Steinberg::Vst::ProcessContext& Context() { return fContext; }
    Steinberg::IPtr<Steinberg::Vst::IEditController> Controller() const { return fController; }
    Steinberg::IPtr<Steinberg::Vst::IComponent> Component() const { return fComponent; }

    // Called on the main thread when the plug-in switched to another program itself; set before the load.
    void SetProgramChanged(std::function<void()> changed) { fProgramChanged = std::move(changed); }
    // The plug-in's program-change parameter and its current program (any thread).
    const VST3ProgramFollower& Programs() const { return fProgramFollower; }

    // Process-wide: how many loads hold the host application.
    static int32_t LoadCount();

private:
    using ControllerTable = std::array<std::array<Steinberg::Vst::ParamID, kMappedControllers>, 16>;

    bool Fail(int32_t code, const std::string& text, const std::string& logText);
    void ActivateAudioBuses(bool effect);
    bool AddNoteEvent(const VST3MIDIEvent& event, int32_t port);
    void AddParameterChange(const VST3MIDIEvent& event, int32_t port);

    int32_t fAudioInputCount = 0;
    int32_t fAudioOutputCount = 0;
    std::vector<Steinberg::Vst::BusInfo> fAudioInputs;
    std::vector<Steinberg::Vst::BusInfo> fAudioOutputs;
    std::vector<Steinberg::Vst::BusInfo> fEventInputs;
    std::vector<Steinberg::Vst::BusInfo> fEventOutputs;
    int32_t fEventInputCount = 0;
    int32_t fEventOutputCount = 0;
    std::vector<Steinberg::Vst::SpeakerArrangement> fInputArrangements;
    std::vector<Steinberg::Vst::SpeakerArrangement> fOutputArrangements;

    VST3::Hosting::Module::Ptr fModule;
    Steinberg::IPtr<Steinberg::Vst::PlugProvider> fProvider;
    Steinberg::IPtr<Steinberg::Vst::IComponent> fComponent;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> fProcessor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> fController;

    Steinberg::Vst::HostProcessData fProcessData;
    Steinberg::Vst::ProcessSetup fSetup{};
    Steinberg::Vst::ProcessContext fContext{};
    bool fPrepared = false;

    int32_t fSampleRate = 0;
    int32_t fBlockSize = 0;
    int32_t fSymbolicSampleSize = 0;
    bool fRealTime = false;
    int32_t fMaxFrames = 0;

    std::string fName;
    std::string fVendor;
    std::string fVersion;
    std::string fSubCategories;
    std::string fSDKVersion;
    std::string fURL;
    std::string fEMail;
    bool fEffect = false;

    Steinberg::Vst::ParameterChanges fInputChanges;
    Steinberg::Vst::ParameterChanges fOutputChanges;
    std::vector<std::unique_ptr<ControllerTable>> fControllerMap; // one per mapped event input bus
    std::unique_ptr<Steinberg::Vst::EventList> fInputEvents;
    std::unique_ptr<Steinberg::Vst::EventList> fOutputEvents;

    Steinberg::IPtr<Steinberg::IPlugView> fView;
    std::unique_ptr<PluginEditorWindow> fEditorWindow;
    std::unique_ptr<VST3EditorFrame> fEditorFrame;

    VST3ProgramFollower fProgramFollower;
    std::function<void()> fProgramChanged;
    // Values the plug-in's editor set (main thread), for the next block's input parameter changes. The render
    // thread takes them only when it gets the lock at once; otherwise they wait a block.
    std::mutex fEditsMutex;
    std::vector<std::pair<Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue>> fEdits;

    bool fProcessing = false;
    int32_t fErrorCode = 0;
    std::string fErrorText;
};
