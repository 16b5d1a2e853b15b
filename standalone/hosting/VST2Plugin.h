#pragma once

#include "framework/PString.h"
#include "framework/TObjectList.h"
#include "library/InstrumentManager.h"
#include "playback/PluginTimeInfo.h"
#include "standalone/hosting/HostedEffectProcessor.h"
#include "standalone/hosting/VQMIDIEventList.h"
#include "standalone/hosting/vst2_decl.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HostedRenderBuffers;

// One loaded VST2 library and its plug-in. Constructed, closed and asked for programs and state on the main
// thread (the roster's jobs); rendered on the audio render thread while active.
class PluginEditorWindow;

class VST2Plugin
{
public:
    using TimeInfoProvider = void (*)(PluginTimeInfo* info);

    // The load sequence; GetStatus tells how it went.
    VST2Plugin(const char* path, bool noWindow);
    ~VST2Plugin();
    VST2Plugin(const VST2Plugin&) = delete;
    VST2Plugin& operator=(const VST2Plugin&) = delete;

    int32_t GetStatus() const { return fStatus; }
    // Why the library could not be loaded (the loader's own words), else empty.
    const std::string& GetErrorText() const { return fErrorText; }
    bool IsInstrument() const { return fStatus == 0 && fIsInstrument; }
    bool IsEffect() const { return fStatus == 0 && !fIsInstrument; }
    bool HasEditor() const { return fHasEditor; }
    bool UsesChunks() const { return fUsesChunks; }
    bool HasMidiProgramNames() const { return fHasMidiProgramNames; }
    const std::string& GetName() const { return fName; }
    const std::string& GetVendor() const { return fVendor; }
    const std::string& GetProduct() const { return fProduct; }
    const PString& GetFileName() const { return fFileName; }
    int32_t GetVstVersion() const { return fVstVersion; }
    int32_t GetUniqueID() const { return fUniqueID; }
    int32_t GetVersion() const { return fVersion; }
    int32_t NumPrograms() const { return fNumPrograms; }
    int32_t NumParams() const { return fNumParams; }
    int32_t NumInputs() const { return fNumInputs; }
    int32_t NumOutputs() const { return fNumOutputs; }
    vst2::Effect* Effect() const { return fEffect; }

    int32_t GetProgram(char* name = nullptr, int32_t size = 0);
    int32_t CurrentProgram() const { return fCurrentProgram.load(); }
    // Who opened the editor last (the selector whose Edit was pressed), told with a program the user picks in
    // the plug-in's own editor; only compared, never followed here.
    void SetEditorCookie(void* cookie) { fEditorCookie.store(cookie); }
    void* EditorCookie() const { return fEditorCookie.load(); }
    void GetProgramNameIndexed(int32_t index, char* name, int32_t size);
    // The program of a channel's MIDI program list with its category path ("Pads/Warm/"); false when there is
    // no such program.
    bool GetMidiProgramName(int32_t index, int32_t channel, vst2::MidiProgramName* record,
                            std::string* category);

    // The editor's window, made while loading and kept (hidden or shown) until the plug-in is deleted;
    // null without an editor. Main thread.
    PluginEditorWindow* EditorWindow() const { return fEditorWindow.get(); }
    const std::string& EditorTitle() const { return fEditorTitle; }
    void SetEditorTitle(const std::string& title) { fEditorTitle = title.substr(0, 2047); }
    void EditorIdle();

    // The data stays valid until the next call; it belongs to the plug-in or to this object.
    void GetState(const void** data, int32_t* size);
    void SetState(const void* data, int32_t size);
    static uint32_t StateChecksum(const void* data, int32_t size);

    void SetTimeInfoProvider(TimeInfoProvider provider) { fTimeInfoProvider = provider; }
    void Start(int32_t sampleRate, int32_t blockSize);
    void Resume();
    void Suspend();
    // While suspended: the device's new rate and block size (nothing is sent when neither changed).
    void SetUpProcessing(int32_t sampleRate, int32_t blockSize);
    bool IsActive() const { return fActive.load(std::memory_order_acquire); }
    int32_t BlockSize() const { return fBlockSize; }
    float SampleRate() const { return fSampleRate; }

    intptr_t ProcessEvents(void* events);
    // inputs and outputs: 64 entries each; entries past the plug-in's own are filled here.
    void ProcessReplacing(float** inputs, float** outputs, int32_t frames);
    void RenderBlock(HostedRenderBuffers& buffers, int64_t blockStart, int32_t frames, float* left,
                     float* right, HostedEffectProcessor* effects);

    VQMIDIEventList& BlockEvents() { return fBlockEvents; }
    VQMIDIEventList& TimedEvents() { return fTimedEvents; }
    uint8_t HeldNotes(uint8_t channel, uint8_t note) const { return fHeld[channel & 0x0F][note & 0x7F]; }
    float LeftPeak() const { return fLeftPeak.load(std::memory_order_relaxed); }
    float RightPeak() const { return fRightPeak.load(std::memory_order_relaxed); }
    void SetPeaks(float left, float right);
    void SetOutputGain(float gain) { fOutputGain.store(gain, std::memory_order_relaxed); }
    float OutputGain() const { return fOutputGain.load(std::memory_order_relaxed); }
    int32_t Modified() const { return fModified.load(); }
    // The composition's copy of the state is current again (after a save or a load).
    void ClearModified() { fModified.store(0); }
    void SetEffectList(const TObjectList<FXInformation*>* effects) { fEffects = effects; }

    // The host callback every plug-in gets; it finds its plug-in object by the effect.
    static intptr_t HostCallback(vst2::Effect* effect, int32_t opcode, int32_t index, intptr_t value,
                                 void* ptr, float opt);

private:
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    intptr_t AnswerHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    void Close();
    void MakeEditorWindow();
    void CloseEditorWindow();
    // The plug-in reported a change: when its program is no longer the one we set, that program becomes the
    // current one and the roster is told. True when it changed.
    bool NoteProgramChange();
    void Collect(HostedRenderBuffers& buffers, const VQMIDIEvent& event, int32_t delta, int32_t flags,
                 bool blockList);

    VQMIDIEventList fBlockEvents;
    std::atomic<float> fLeftPeak{0.0f};
    std::atomic<float> fRightPeak{0.0f};
    VQMIDIEventList fTimedEvents;
    std::array<std::array<uint8_t, 128>, 16> fHeld{};
    int32_t fVstVersion = 1;
    int32_t fNumPrograms = 0;
    int32_t fNumParams = 0;
    int32_t fNumInputs = 0;
    int32_t fNumOutputs = 0;
    int32_t fUniqueID = 0;
    int32_t fVersion = 0;
    int32_t fFlags = 0;
    bool fIsInstrument = false;
    bool fHasEditor = false;
    bool fHasMidiProgramNames = false;
    bool fUsesChunks = false;
    std::string fName;
    std::unique_ptr<PluginEditorWindow> fEditorWindow;
    std::string fEditorTitle;
    std::string fVendor;
    std::string fProduct;
    int32_t fBlockSize = 512;
    float fSampleRate = 48000.0f;
    std::atomic<int32_t> fCurrentProgram{0};
    std::atomic<void*> fEditorCookie{nullptr};
    std::atomic<bool> fActive{false};
    PString fFileName;
    std::atomic<float> fOutputGain{1.0f};
    TimeInfoProvider fTimeInfoProvider = nullptr;
    vst2::TimeInfo fTimeInfo{};
    int32_t fStatus = -1;
    std::string fErrorText;
    void* fLibrary = nullptr;
    bool fKeepLoaded = false;
    vst2::Effect* fEffect = nullptr;
    std::atomic<int32_t> fModified{1};
    uint32_t fChecksum = 0;
    // The plug-in reported a change since the checksum was taken: the same chunk must be applied again.
    std::atomic<bool> fChangedSinceChecksum{false};
    std::vector<uint8_t> fParameterState;
    const TObjectList<FXInformation*>* fEffects = nullptr;
};
