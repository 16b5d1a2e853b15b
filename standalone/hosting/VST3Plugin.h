#pragma once

#include "framework/PString.h"
#include "framework/TObjectList.h"
#include "library/InstrumentManager.h"
#include "playback/PluginTimeInfo.h"
#include "standalone/hosting/HostedEffectProcessor.h"
#include "standalone/hosting/VQMIDIEventList.h"
#include "standalone/hosting/VST3MIDIEvent.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VST3PluginInternal;
struct HostedRenderBuffers;

// One hosted VST3 instance as the rest of the program holds it: the internal host object plus what the
// render thread needs around it (event lists, held notes, gain, peaks, time information, effect chain).
// Created and destroyed on the main thread (the roster's jobs); rendered on the audio render thread while
// running.
class VST3Plugin
{
public:
    using TimeInfoProvider = void (*)(PluginTimeInfo* info);

    struct ChannelEntry
    {
        uint8_t value = 0;
        PString label;
    };

    VST3Plugin(const char* modulePath, bool infoOnly);
    ~VST3Plugin();
    VST3Plugin(const VST3Plugin&) = delete;
    VST3Plugin& operator=(const VST3Plugin&) = delete;

    int32_t GetStatus() const;
    PString GetErrorText() const;
    bool IsInstrument() const;
    bool IsEffect() const;
    const char* GetName() const;
    const char* GetVendor() const;
    const char* GetVersion() const;
    const char* GetSDKVersion() const;
    const char* GetSubCategories() const;
    const PString& GetFileName() const { return fFileName; }
    int32_t GetOutputChannelCount() const;
    int32_t GetInputChannelCount() const;
    bool HasEditController() const;
    // The plug-in's editor window (main thread): see VST3PluginInternal.
    bool OpenEditor();
    void CloseEditor();

    // The current program's name as the plug-in last reported it (its program-change parameter), empty
    // without one. Any thread.
    std::string GetProgramName() const;

    // The caller frees the data with free().
    void GetState(void** data, int32_t* size);
    // False when the plug-in refused the state (or there was none to give).
    bool SetState(const void* data, int32_t size);
    void GetChannelList(std::vector<ChannelEntry>* list) const;

    void SetTimeInfoProvider(TimeInfoProvider provider) { fTimeInfoProvider = provider; }
    // realtime false: the blocks come faster or slower than real time (a render to a file).
    void Start(int32_t sampleRate, int32_t blockSize, bool realtime = true);
    void Resume();
    void Suspend();
    // While suspended: the device's new rate and block size; the processor is set up again only when one of
    // them changed.
    void SetUpProcessing(int32_t sampleRate, int32_t blockSize);
    bool IsRunning() const { return fRunning.load(std::memory_order_acquire); }
    int32_t BlockSize() const { return fBlockSize; }
    float SampleRate() const { return fSampleRate; }

    int32_t SendEvents(const VST3MIDIEvent* events, int32_t count);
    void Process(float** inputs, float** outputs, int32_t frames);

    // One block of a running instrument (render thread): the due timed events and the block's events go
    // in, the output with its effect chain is added to left and right at the output gain.
    void RenderBlock(HostedRenderBuffers& buffers, int64_t blockStart, int32_t frames, float* left,
                     float* right, HostedEffectProcessor* effects);

    VQMIDIEventList& BlockEvents() { return fBlockEvents; }
    VQMIDIEventList& TimedEvents() { return fTimedEvents; }
    float LeftPeak() const { return fLeftPeak.load(std::memory_order_relaxed); }
    float RightPeak() const { return fRightPeak.load(std::memory_order_relaxed); }
    void SetPeaks(float left, float right);
    void SetOutputGain(float gain) { fOutputGain.store(gain, std::memory_order_relaxed); }
    float OutputGain() const { return fOutputGain.load(std::memory_order_relaxed); }
    int32_t Modified() const { return fModified.load(); }
    // The composition's copy of the state is current again (after a save or a load).
    void ClearModified() { fModified.store(0); }
    // Owned by the instrument manager; read while rendering.
    void SetEffectList(const TObjectList<FXInformation*>* effects) { fEffects = effects; }
    const TObjectList<FXInformation*>* EffectList() const { return fEffects; }
    uint8_t HeldNotes(uint8_t channel, uint8_t note) const { return fHeld[channel][note & 0x7F]; }

    VST3PluginInternal* Internal() const { return fInternal.get(); }

private:
    // Appends one event in the plug-in's form; a control change 123 becomes the note-offs of the notes held
    // on its channel byte instead.
    void Collect(HostedRenderBuffers& buffers, const VQMIDIEvent& event, int64_t sampleOffset,
                 bool blockList);
    // The note-offs of an all-notes-off at sampleOffset: one for every start of a note still held on the
    // channel byte, at the moment the controller was due.
    void ExpandAllNotesOff(HostedRenderBuffers& buffers, uint8_t channel, int64_t sampleOffset);
    void FillProcessContext();

    VQMIDIEventList fBlockEvents;
    std::atomic<float> fLeftPeak{0.0f};
    std::atomic<float> fRightPeak{0.0f};
    VQMIDIEventList fTimedEvents;
    // Counted for every channel byte, so an all-notes-off on a further event bus releases its notes too.
    std::array<std::array<uint8_t, 128>, 256> fHeld{};
    std::unique_ptr<VST3PluginInternal> fInternal;
    int32_t fBlockSize = 512;
    float fSampleRate = 48000.0f;
    std::atomic<bool> fRunning{false};
    bool fRealtime = true;
    PString fFileName;
    std::atomic<float> fOutputGain{1.0f};
    TimeInfoProvider fTimeInfoProvider = nullptr;
    PluginTimeInfo fTimeInfo;
    std::atomic<int32_t> fModified{1};
    const TObjectList<FXInformation*>* fEffects = nullptr;
};
