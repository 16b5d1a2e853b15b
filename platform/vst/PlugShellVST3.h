#pragma once

#include "platform/vst/PlugByteChunk.h"
#include "platform/vst/PlugConfig.h"
#include "platform/vst/PlugMidiMsg.h"
#include "platform/vst/PlugTimeInfo.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "public.sdk/source/vst/vstsinglecomponenteffect.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

class PlugView;

namespace plug_module
{
// True from the moment the module's static objects are being destroyed: the process is exiting (a host that
// calls exit() with the module loaded), and whatever the host calls afterwards finds them gone.
bool StaticsEnded();
} // namespace plug_module

// Our plug-in framework on the VST3 SDK: one object that is processor and controller at once. It declares
// the buses the configuration asks for (an audio output, "MIDI Input" and sixteen event outputs), turns each
// process call into ProcessMidiMsg calls for the block's MIDI input, one ProcessBlock and the VST3 events of
// the messages queued with SendMidiMsg, and turns the state stream and the editor view into the calls a
// plug-in overrides.
//
// Threads: ProcessBlock, ProcessMidiMsg and SendMidiMsg run on the host's audio thread; everything else on
// the host's UI thread. The shell starts no thread of its own.
class PlugShellVST3 : public Steinberg::Vst::SingleComponentEffect, public Steinberg::Vst::IMidiMapping
{
public:
    // The outgoing messages one block can hold; the rest of a block's messages are dropped.
    static constexpr int32_t kMaxOutgoing = 2064;

    explicit PlugShellVST3(const PlugConfig& config);
    ~PlugShellVST3() override;

    // ---- what a plug-in overrides
    virtual void ProcessBlock(float** inputs, float** outputs, int32_t nFrames);
    virtual void ProcessMidiMsg(const IMidiMsg& message);
    // The sample rate or the block size changed.
    virtual void OnReset() {}
    // The host switched the processor on or off (UI thread): on, it is about to process.
    virtual void OnActivate(bool active) { (void)active; }
    virtual bool SerializeState(IByteChunk& chunk) const;
    // The position after the state read from startPos; 0 for a state that is not this plug-in's, -1 for a
    // truncated one.
    virtual int32_t UnserializeState(const IByteChunk& chunk, int32_t startPos);
    // The host gives its window (null without one); the plug-in answers its own window's handle.
    virtual void* OpenWindow(void* parent);
    virtual void CloseWindow() {}
    virtual void OnUIClose() {}
    virtual bool OnParentWindowResize(int32_t width, int32_t height);
    // The nearest size the editor takes to the one a host proposes (host UI thread): the configuration's
    // range here; a plug-in whose window has limits of its own narrows it.
    virtual void ConstrainEditorSize(int32_t* width, int32_t* height) const;

    // ---- what a plug-in calls
    // Whether the host renders the current block offline (an export or a bounce: nobody hears it as it is
    // made, however long it takes), as the host's set-up and the block itself say. Audio thread.
    bool IsRenderingOffline() const { return fRenderingOffline; }
    // Queues a message for this block's event outputs, on the bus its port names. False when the block's
    // queue is full.
    bool SendMidiMsg(const IMidiMsg& message);
    // Tells the host that the state it would save has changed, so that it marks its project modified
    // (IComponentHandler2::setDirty of the handler it gave the controller); a host that gave none is not
    // told. UI thread, as the SDK asks of every call on the component handler.
    void TellHostStateChanged();
    // The editor was resized by the user: records the size and asks the host to resize its view.
    bool EditorResizeFromUI(int32_t width, int32_t height, bool needsPlatformResize);
    void SetEditorSize(int32_t width, int32_t height);
    int32_t GetEditorWidth() const { return fEditorWidth.load(std::memory_order_relaxed); }
    int32_t GetEditorHeight() const { return fEditorHeight.load(std::memory_order_relaxed); }
    const ITimeInfo& GetTimeInfo() const { return fTimeInfo; }
    // The host's transport sample position may be overridden for the rest of the block.
    void SetSamplePos(double position) { fTimeInfo.samplePos = position; }
    double GetSampleRate() const { return fSampleRate; }
    int32_t GetBlockSize() const { return fBlockSize; }
    // plug_host's identifier of the host, from the name it gives.
    int32_t GetHost() const { return fHostId; }
    const std::string& GetHostName() const { return fHostName; }
    // The connected output channels of the block being processed.
    int32_t NOutChansConnected() const { return fOutputChannels; }
    const PlugConfig& Config() const { return fConfig; }
    // The run loop of the host's frame around the open view; null without a view or a run loop (UI thread).
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> HostRunLoop() const;

    // ---- SDK interfaces
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex,
                                                              Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) override;
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

    OBJ_METHODS(PlugShellVST3, Steinberg::Vst::SingleComponentEffect)
    // A host that ends its process with exit() may release our objects from its own exit-time destructors,
    // after the module's statics (the SDK's interface identifiers among them) are gone. From then on an
    // object answers no interface and is neither counted nor destroyed: the process is ending, and anything
    // more would reach what no longer exists.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        if (plug_module::StaticsEnded())
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        QUERY_INTERFACE(iid, obj, Steinberg::Vst::IMidiMapping::iid, Steinberg::Vst::IMidiMapping)
        return Steinberg::Vst::SingleComponentEffect::queryInterface(iid, obj);
    }
    Steinberg::uint32 PLUGIN_API addRef() override
    {
        return plug_module::StaticsEnded() ? 1 : Steinberg::Vst::SingleComponentEffect::addRef();
    }
    Steinberg::uint32 PLUGIN_API release() override
    {
        return plug_module::StaticsEnded() ? 1 : Steinberg::Vst::SingleComponentEffect::release();
    }

    // The view tells the shell it goes away.
    void ViewGone(PlugView* view);

private:
    void ReadTimeInfo(const Steinberg::Vst::ProcessContext* context);
    void ReadInputEvents(Steinberg::Vst::IEventList* events);
    void ReadMappedParameters(Steinberg::Vst::IParameterChanges* changes);
    void WriteOutputEvents(Steinberg::Vst::IEventList* events, int32_t blockFrames);

    PlugConfig fConfig;
    ITimeInfo fTimeInfo;
    double fSampleRate = 44100.0;
    int32_t fBlockSize = 1024;
    bool fRenderingOffline = false; // the host renders offline (its set-up or the block says so)
    int32_t fHostId = 0;
    std::string fHostName;
    int32_t fOutputChannels = 0;
    std::atomic<int32_t> fEditorWidth{0};
    std::atomic<int32_t> fEditorHeight{0};
    PlugView* fView = nullptr; // UI thread

    std::array<IMidiMsg, kMaxOutgoing> fOutgoing{};
    int32_t fOutgoingCount = 0;
};
