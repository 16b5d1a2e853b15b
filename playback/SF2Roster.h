#pragma once

#include "library/SoundFontRoster.h"
#include "model/song/TrackSoundOutput.h"
#include "playback/InstrumentPresetFile.h"
#include "playback/LiveInputClock.h"
#include "playback/PresetCost.h"
#include "playback/RosterRenderState.h"
#include "playback/SfzInstrument.h"
#include "playback/SfzPlayerLoader.h"
#include "playback/SynthEventQueue.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PMessage;
class RosterWorkers;
class SharedEffects;
class StereoResampler;
struct RosterSnapshot;

// Font ids: SF2 fonts count from 1, SFZ instruments from kFirstSfzId.
namespace sound_font_id
{
inline constexpr int32_t kFirstSfzId = 0x10000000;
inline constexpr bool IsSfz(int32_t id)
{
    return id >= kFirstSfzId && id <= 0x10FFFFFF;
}
} // namespace sound_font_id

// The internal synthesiser: 64 MIDI channels on FluidSynth, each channel that plays rendered to a stereo
// pair of its own (for its volume and meter), and 64 channel slots that an SFZ instrument can take over.
// The channels may be spread over several FluidSynth synthesisers ("parts"), rendered side by side on
// several cores: a chord that starts many notes at once is then shared out instead of falling on one core.
// Fonts are loaded and counted by path; tracks select programs on channels, and their notes arrive through
// the timed event queue.
//
// Threads. Loading, unloading, program changes and the settings lists belong to one non-real-time thread at
// a time (the window thread; calls are serialised by the roster's own lock, which the render thread never
// takes). The render thread calls RenderBlock only. The two meet through immutable snapshots: every change
// of fonts or channel slots publishes a new snapshot, the render thread picks the newest up at its next step
// and applies the difference to FluidSynth, and what it let go of is freed later on the changing thread
// (Reclaim). FluidSynth's own font loading runs on a second, private synthesiser, so that the render thread's
// synthesiser is only ever touched by the render thread.
//
// The process-wide roster is also the tracks' sound output: a track's volume and pitch-bend range reach its
// channel from any thread without a lock (an atomic gain, a queued controller sequence).
class SF2Roster : public SoundFontRoster, public TrackSoundOutput, private SynthEventSink
{
public:
    static constexpr int32_t kChannels = 64;
    static constexpr int32_t kStepFrames = 64;
    // FluidSynth's stereo outputs. It clears every output's mix buffers on every call, whether a channel
    // plays into it or not, which for one output per channel was the largest part of a small block's time.
    // So it gets fewer outputs, and the render thread hands its channels out to ours as they first play so
    // that each channel that sounds has an output of its own (SF2RosterRender.cpp). Channels that come to
    // need more outputs than the parts have (tracks on more channels than there are outputs) get one more
    // synthesiser with outputs for all the channels left, made on the changing side before the render
    // thread hands them out (GrowOutputsLocked).
    static constexpr int32_t kOutputGroups = 32;
    // Synthesisers the channels may be spread over. Each holds a copy of every font.
    static constexpr int32_t kMaxParts = 4;
    // The parts, and the one more synthesiser whose outputs channels beyond the parts' outputs play on.
    static constexpr int32_t kMostSynthesisers = kMaxParts + 1;
    // Free outputs (besides the drums') below which more are made: the next channels to play keep outputs
    // of their own meanwhile.
    static constexpr int32_t kSpareOutputs = 4;
    // A roster whose further parts are made when needed starts on one synthesiser with this many outputs,
    // and makes the others once more than kChannelsOnOnePart channels besides the drums have been given
    // programs (the editor's own players take eight at start), or once the render thread finds its outputs
    // running short (channels that play without a program).
    static constexpr int32_t kOneSynthOutputGroups = 16;
    static constexpr int32_t kChannelsOnOnePart = 11;
    // The parts for this machine: one per three cores, at most `most` (a machine of fewer than six cores
    // keeps one synthesiser); $VELQUOR_SYNTH_PARTS, when set, gives the number instead (at most kMaxParts),
    // so that a spread can be measured against one synthesiser. A chord's note-ons are most of a small
    // block's work and each part starts only its own channels' notes, so the more parts the shorter the
    // chord's block, until the render thread's own share and the slowest of the threads decide it.
    static int32_t MachineParts(int32_t most = kMaxParts);

    // The process-wide roster, created by the first call with its values (later calls' values are ignored),
    // and installed as the song model's roster. Its further parts are made when needed (a program with an
    // empty song holds one synthesiser and one copy of each font), or at once with partsAtOnce: channels
    // keep the part they were first handed, so only parts there from the start take the channels that the
    // editor's players hold from the start, which a song's tracks mostly share.
    static SF2Roster* Get(float gain, bool reverb, bool chorus, const PMessage* settings, int32_t sampleRate,
                          int32_t parts = 1, bool partsAtOnce = false);
    // The process-wide roster, or null before Get.
    static SF2Roster* Instance();
    // Ends the process-wide roster (program end, tests). Nothing may render or hold fonts any more.
    static void DestroyInstance();

    // settings: the sound-font page's message ("path", "name", "info" strings), or null. outputGroups:
    // FluidSynth's stereo outputs (1 to 64; 64 gives every MIDI channel the output of its own number),
    // shared out among the parts. parts: the synthesisers the channels are spread over (1 to kMaxParts;
    // the process-wide roster takes MachineParts()). partsWhenNeeded: only the first part is made at once
    // (with at least kOneSynthOutputGroups outputs), the others when the channels in use call for them.
    SF2Roster(float gain, bool reverb, bool chorus, const PMessage* settings, int32_t sampleRate,
              int32_t outputGroups = kOutputGroups, int32_t parts = 1, bool partsWhenNeeded = false);
    ~SF2Roster() override;
    SF2Roster(const SF2Roster&) = delete;
    SF2Roster& operator=(const SF2Roster&) = delete;

    // SoundFontRoster
    int32_t Load(const char* path) override;
    void Unload(int32_t fontId) override;
    bool AddReference(int32_t fontId) override;
    void SetChannelProgram(int32_t fontId, int32_t program, int32_t bank, int32_t channel) override;

    // Why the last Load on this roster failed: the path and FluidSynth's (or the SFZ player's) reason.
    std::string LastError() const;
    struct FailedFont
    {
        std::string path;
        std::string reason;
    };
    // Every font that failed to load, with its reason; loading it successfully later takes it off.
    std::vector<FailedFont> FailedFonts() const;
    bool HasFailed(const std::string& path) const;
    // References held on a font id; 0 when not loaded.
    int32_t References(int32_t fontId) const;
    // The FluidSynth synthesisers made so far (each with its copy of every font).
    int32_t Synthesisers() const;

    // Silences one channel at once (before any event queued after the call).
    void ResetChannel(int32_t channel);
    // Changes the output rate. The synthesiser follows at the render thread's next step.
    void SetSampleRate(int32_t rate);
    int32_t SampleRate() const;
    // The rate FluidSynth renders at: the output rate, or the nearest it accepts.
    int32_t SynthSampleRate() const;

    // The sound-font page's lists.
    void SaveSettings(PMessage& message) const;
    void RemoveSoundfont(const char* path);
    void AddSoundfont(const char* path, const char* name, const char* info);
    std::vector<std::string> Paths() const;
    std::vector<std::string> Names() const;
    std::vector<std::string> Infos() const;

    // Installs the SFZ player (null: .sfz files fail to load; every roster starts with our own). Not owned;
    // must outlive the roster's SFZ fonts.
    void SetSfzLoader(SfzInstrumentLoader* loader);
    // The start-up progress display for SFZ loading, or empty.
    void SetLoadProgress(std::function<void(float)> progress);

    // ---- sound-font folders and their instrument presets (SF2RosterFolders.cpp). Changing threads only.
    // Where progress shows: the application's status line (title, detail) and the start-up progress
    // display's text. Either may be empty.
    using StatusLine = std::function<void(const char* title, const char* detail)>;
    void SetStatusLine(StatusLine statusLine);
    void SetStartupText(std::function<void(const char* text)> startupText);
    // The folder preset files are written to and looked for in: the program's instrument database's folder
    // unless one is set here (empty: back to the database's).
    void SetInstrumentFolder(const std::string& folder);
    std::string InstrumentFolder() const;

    // Start-up: adds every SF2 file below the sound-font folder, then drops the listed fonts that are
    // default fonts or whose file is gone.
    void LoadSoundfontFolder();
    // Loads the font once to name and count its presets, lists it (replacing a listed font of the same file
    // name) and writes its preset file unless one exists. The number of presets; 0 when it was listed
    // already or could not be loaded.
    int32_t AddNewSoundfont(const char* path);
    // Adds every SF2 (SFZ) file below folder; added (may be null) receives the path of each font listed.
    // progress receives (number of files, presets added so far). A stop flag that turns true ends the scan
    // before its next file: the fonts listed so far stay listed.
    void LoadSF2Folder(const char* folder, std::vector<std::string>* added,
                       const std::function<void(int32_t total, int32_t done)>& progress,
                       const std::atomic<bool>* stop = nullptr);
    // progress receives (number of files, files loaded so far), before the first and after each.
    void LoadSFZFolder(const char* folder, std::vector<std::string>* added,
                       const std::function<void(int32_t total, int32_t done)>& progress = {},
                       const std::atomic<bool>* stop = nullptr);
    // Writes the preset file of a loaded font; false when the id is not loaded or the file cannot be written.
    bool WritePresetFile(int32_t fontId, const char* path);
    // Start-up, after LoadSoundfontFolder: reads into the program's instrument database the General MIDI
    // preset files of its folder, the preset file of every listed font and that of the system's General MIDI
    // font when it is installed, so that a song read back finds its sound-font presets again. A file whose
    // presets the database holds already is not read twice. The number of files read.
    int32_t LoadPresetFiles();
    // A loaded font's presets in the font's order (none for an SFZ instrument) and its own name.
    std::vector<preset_file::FontPreset> FontPresets(int32_t fontId) const;
    std::string FontName(int32_t fontId) const;

    // Fonts below this folder come with the program and are never listed.
    static constexpr const char* kDefaultFontFolder = "/Velquor/Soundfonts/VQ";
    static constexpr const char* kDefaultFontFolderBackslash = "\\Velquor\\Soundfonts\\VQ";
    static constexpr const char* kStatusTitle = "Generating SF2 Presets";
    // The system's General MIDI font (Debian's timgm6mb-soundfont, the program's default sound font); a
    // preset file for it comes with the program's instrument library.
    static constexpr const char* kSystemGMFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    // The preset files of the instrument library that belong to no font: a MIDI device's General MIDI
    // programs and its percussion keys.
    static constexpr const char* kGeneralMIDIPresetFiles[] = {"GeneralMIDI.vqINST",
                                                              "GeneralMIDIPercussion.vqINST"};

    // The gain of the SF2 and SFZ synthesis (linear): new fonts load with it, the synthesiser and every
    // loaded SFZ instrument take it over at once, sounding voices included. Changing threads.
    void SetGain(float gain);
    float Gain() const;
    bool HasReverb() const { return fReverb; }
    bool HasChorus() const { return fChorus; }
    // Whether the further synthesisers' channels share one reverb and chorus (SharedEffects), rather than
    // each synthesiser running its own for its channels.
    bool SharesEffects() const { return fSharedEffects != nullptr; }
    // What a channel slot plays: its font's file (empty when the slot holds none) and, for an SF2 font, the
    // bank and program; a render that takes the channel on a synthesiser of its own selects the same there.
    struct SlotAssignment
    {
        std::string path;
        bool sfz = false;
        int32_t bank = 0;
        int32_t program = 0;
    };
    SlotAssignment Assignment(int32_t channel) const;

    // Per-channel gain, applied to the channel's buffers from the next 64-frame step on, sounding voices
    // included (a track volume on a synthesiser channel, an SFZ slot's too). Any thread.
    void SetChannelGain(int32_t channel, float gain) override;
    float ChannelGain(int32_t channel) const;
    // Queues registered parameter 0 (pitch-bend range) for the channel, heard from the next step on. Any
    // thread; the render thread's synthesiser is never touched here.
    void SetChannelPitchBendRange(int32_t channel, int32_t semitones) override;
    // A track's controller sequence for a MIDI output device or a hosted instrument goes out through the
    // editor's audio renderer, which reaches both; without it (or in the plug-in, which has neither) nothing
    // is sent.
    void SendToMIDIOutput(int32_t device, int32_t channel, std::span<const ControllerValue> values) override;
    void SendToPlugin(instrument_id instance, int32_t channel,
                      std::span<const ControllerValue> values) override;
    float ChannelPeak(int32_t channel, int32_t side) const;
    // The program FluidSynth itself holds on a channel, as the render thread read it back after its last
    // change there (-1 before any, and for a channel without a preset). Any thread.
    int32_t SynthProgram(int32_t channel) const;
    // The synthesiser (part) a channel renders on once it was handed one: 0 up to Synthesisers() - 1, -1
    // before. Any thread.
    int32_t ChannelSynthesiser(int32_t channel) const;
    float MasterPeak(int32_t side) const;
    void DecayPeaks();
    // The level meters took the master peaks: the next meter tick starts from silence.
    void ResetMasterPeaks();

    // Frees fonts, instruments and snapshots the render thread has let go of. Every change calls it; a
    // window timer may call it too.
    void Reclaim();

    // The timed event queue (any thread).
    SynthEventQueue& Queue() { return fQueue; }
    bool QueueEvent(int64_t time, uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2)
    {
        return fQueue.QueueEvent(time, status, channel, data1, data2);
    }
    void DropLaterEvents(int64_t time) { fQueue.DropLaterEvents(time); }
    void ClearQueue() { fQueue.Clear(); }
    // Output frames rendered so far: the clock queued events are timed against.
    int64_t Frame() const { return fFrame.load(std::memory_order_acquire); }
    // Where the audio output tells how its device plays the synthesiser's frames (the standalone's output
    // publishes it before each block it renders; without it live input plays at once).
    LiveInputClock& LiveClock() { return fLiveClock; }
    // Any thread: the frame at which live input that arrived at arrivalMicros (the monotonic clock; -1 for
    // none) is to play: a constant delay after its arrival on the device's clock, never before Frame();
    // laterMicros later still for input that is known only some time after its arrival (LiveInputClock).
    int64_t LiveFrame(int64_t arrivalMicros, int64_t laterMicros = 0) const;

    // Set-up, before the render thread's first block (a host's set-up, the process-wide roster's creation):
    // takes over the fonts and programs published so far and renders a run of silence into scratch, so that
    // the first block finds the synthesiser's buffers in memory and its render path warm instead of paying
    // for both. Nothing of it is heard: no voice sounds yet, the effects are left out of the run, and the
    // clock queued events are timed against does not move. Does nothing once a block has rendered; a first
    // block that comes while it runs is silence (the synthesiser starts at the next one).
    void PrepareRendering();

    // Render thread. Writes frames of the whole synthesiser into the two buffers (overwriting them).
    void RenderBlock(float* left, float* right, int32_t frames);
    // Render thread, at the start of a block whose RenderBlock follows soon (before the block's events are
    // made): the threads that render further parts wake meanwhile, so that they are at hand when the parts
    // are. RenderBlock lets them sleep again.
    void WakeRenderHelpers();

    // Render thread: an event for an SFZ slot plays there. True when handled.
    bool RouteQueuedEvent(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2);

    // The longest a block waits for a helper thread to finish its synthesiser's run, from the moment the
    // runs are handed out. A helper the system has taken its core from may be away for milliseconds, past
    // the block's time; the block then goes on without that synthesiser's channels, which are silent until
    // the helper is back and sound in time again from there. Zero (the default): a fifth of the run's
    // length in real time, at least kShortestHelperWait, and only while the render thread runs in a
    // real-time class, where a helper is held up only by such rare causes (an ordinary thread is held up
    // by every busy moment of the machine, and then mostly for less than its block's time). Any thread;
    // from the next block on.
    void SetLongestHelperWait(std::chrono::microseconds wait);
    static constexpr std::chrono::microseconds kShortestHelperWait{200};
    // Blocks that nobody hears as they are made (a render to a file) wait for every helper as long as it
    // takes. Any thread; from the next block on.
    void SetRenderingOffline(bool offline);
    // Called on a helper thread as it starts a synthesiser's run (part 1 and up); null for none. Where a
    // test holds a helper back as a busy machine does. Set before the helpers render.
    using HelperRunHook = void (*)(void* user, int32_t part);
    void SetHelperRunHook(HelperRunHook hook, void* user);
    // Runs a block went on without, its helper late, since the roster was made. Any thread.
    int64_t LateHelperRuns() const { return fLateHelperRuns.load(std::memory_order_relaxed); }

private:
    struct LoadedFont;

    // SynthEventSink (render thread)
    void PlayQueuedEvent(const SynthEvent& event) override;
    void ResetQueuedChannel(int32_t channel) override;

    LoadedFont* FindFont(int32_t id);
    const LoadedFont* FindFont(int32_t id) const;
    void NoteFailure(const std::string& path, const std::string& reason);
    // Publishes the current fonts and slots (caller holds fLock).
    void PublishLocked();
    // Makes the parts not made yet, each with a copy of every loaded SF2 font, and publishes them; on any
    // failure nothing changes and the roster stays on the parts it has (caller holds fLock).
    void SpreadLocked();
    // Makes the further parts' shared effects, once, where reverb or chorus is on (caller holds fLock, or
    // the constructor runs).
    void MakeSharedEffectsLocked();
    // Makes one part's synthesiser and its font loader (changing threads).
    void MakePart(int32_t groups);
    // Makes parts of these outputs each, with a copy of every loaded SF2 font, and publishes them; false (and
    // the parts made taken back) when a copy does not load (caller holds fLock).
    bool AddPartsLocked(const std::vector<int32_t>& groups);
    // needed outputs besides the drums' are held by channels or about to be: when that leaves fewer than
    // kSpareOutputs free, the further parts are made, and when those are not enough, one more synthesiser
    // with an output for every channel left (caller holds fLock).
    void GrowOutputsLocked(int32_t needed);
    void ReclaimLocked();
    // The synthesiser that fonts load on and go back to for freeing (caller holds fLock): FluidSynth does
    // both only through a synthesiser, which holds about 0.33 MB whatever its settings and nothing between
    // loads, so it is made for each load and ended after it, until a font is first freed through it.
    void* LoaderLocked();
    void EndLoaderLocked();
    void FreeFontLocked(void* sfont); // fluid_sfont_t

    // Render thread
    void ApplySnapshot(const RosterSnapshot* next);
    // The FluidSynth channel that plays our channel (in the part fRender->fluidPart names), handed out on
    // the first call to the part with least to do. cost: what the channel is expected to cost there;
    // counted: whether that counts on the part from now on (else from its first note).
    int32_t FluidChannel(int32_t channel, float cost = preset_cost::kPlainChannel, bool counted = false);
    // With several parts: reads what the preset of each channel the snapshot gives a new one is expected to
    // cost, and hands a part to those that hold none yet, the dearest first.
    void DealNewChannels(const RosterSnapshot& next, bool fontsChanged);
    // What a preset of the snapshot's font (its index in the parts' lists) is expected to cost, probed on the
    // first part's FluidSynth channel probeChannel, which none of ours owns (-1: none is free).
    float ProbeCost(const RosterSnapshot& next, int32_t font, int32_t bank, int32_t program,
                    int32_t probeChannel);
    // Plays a part's queued events and renders its run (on whichever thread took it).
    void RunPart(int32_t part);
    // Renders, unheard, frames of what a part missed while late.
    void MakeUpMissedFrames(RosterRenderState::Part& part, int64_t frames);
    // Renders every part's run of frames: the render thread takes part 0 and any the workers have not
    // taken, and waits for the others up to the longest helper wait.
    void RunParts(int32_t frames);
    // The part's helper is done with its late run: it takes runs again (render thread).
    void TakeBackLatePart(RosterRenderState::Part& part);
    // Waits for a late part's helper as long as it takes, then takes the part back (render thread).
    void AwaitLatePart(RosterRenderState::Part& part);
    // Takes back every late part whose helper is done; true when none is late any more.
    bool TakeBackFinishedParts();
    // Queues an event for a part's next run (held while the part is late).
    void QueuePartEvent(RosterRenderState::Part& part, uint8_t status, int32_t f, uint8_t data1,
                        uint8_t data2);
    // A worker's share: the posted parts nobody has taken yet.
    void HelpWithParts(int32_t worker);
    // Renders steps (at most the run's length, fewer when a queued event is due sooner) into the pending
    // frames.
    void RenderSteps(int32_t steps);
    // The shared reverb and chorus of the run's frames, on the sends the further parts rendered.
    void RenderSharedEffects(int32_t frames);
    // Renders the SFZ slots' part of the step at offset in the run (the step starting at render.stepStart,
    // stepFrames output frames long), playing the events due inside it at their own frames.
    void RenderSfzStep(int32_t offset, double stepFrames);

    float fGain;
    std::atomic<float> fSynthGain; // what the render thread gives FluidSynth at its next block
    bool fReverb;
    bool fChorus;
    // The one reverb and chorus of the further parts' sends, made with the first of them (changing threads;
    // the render thread takes it over from a snapshot); null where each part runs its own.
    std::unique_ptr<SharedEffects> fSharedEffects;
    bool fSharedEffectsFailed = false; // the module or FluidSynth's LADSPA host was not at hand

    mutable std::mutex fLock; // the changing threads' own; never the render thread's
    std::vector<std::unique_ptr<LoadedFont>> fFonts;
    std::array<int32_t, kChannels> fSlotFont{};    // the font each slot holds an assignment of; 0 none
    std::array<int32_t, kChannels> fSlotBank{};    // its bank and program (SF2)
    std::array<int32_t, kChannels> fSlotProgram{}; //
    std::array<uint64_t, kChannels> fSlotSerial{}; // counts assignments, so that a repeat is applied again
    std::array<bool, kChannels> fSlotSfz{};        // the slot holds the SFZ instrument of its font
    int32_t fNextSfzId = sound_font_id::kFirstSfzId;
    int32_t fNextSf2Id = 1;
    int32_t fOutputRate;
    int32_t fSynthRate;
    std::vector<std::string> fPaths;
    std::vector<std::string> fNames;
    std::vector<std::string> fInfos;
    std::vector<FailedFont> fFailed;
    std::string fLastError;
    SfzInstrumentLoader* fSfzLoader = SfzPlayerLoader::Shared(); // ours unless another is installed
    std::function<void(float)> fLoadProgress;
    StatusLine fStatusLine;
    std::function<void(const char*)> fStartupText;
    std::string fInstrumentFolder;
    void* fLoaderSynth = nullptr;    // fluid_synth_t: loads fonts off the render thread (LoaderLocked)
    void* fLoaderSettings = nullptr; // fluid_settings_t
    bool fLoaderKept = false;        // a font was freed through it (FreeFontLocked)
    // One more loader for each further part, so that a font's copies load side by side.
    std::vector<std::pair<void*, void*>> fCopyLoaders; // (fluid_synth_t, fluid_settings_t)
    // Every part made, in order; the render thread takes each over from the snapshot that first lists it.
    std::vector<std::unique_ptr<RosterRenderState::Part>> fParts;
    int32_t fWantedParts = 1;
    int32_t fPartGroups = kOutputGroups;     // the outputs of each further part
    bool fSpreadFailed = false;              // a copy did not load: the roster stays on the parts it has
    uint64_t fProgramChannels = 0;           // channels besides the drums given an SF2 program so far
    std::atomic<bool> fOutputsShort{false};  // the render thread asks for more outputs
    std::atomic<uint64_t> fGivenChannels{0}; // our channels the render thread gave a FluidSynth channel

    std::unique_ptr<StereoResampler> fResampler; // while FluidSynth refuses the output rate

    uint64_t fGeneration = 0;
    std::unique_ptr<RosterSnapshot> fCurrent; // the newest published
    struct Retired
    {
        uint64_t generation = 0; // free once the render thread has seen a later one
        std::unique_ptr<RosterSnapshot> snapshot;
        std::vector<void*> sfonts;          // fluid_sfont_t copies to hand back to the loader synthesiser
        std::unique_ptr<SfzInstrument> sfz; // an unloaded SFZ instrument
        std::unique_ptr<StereoResampler> resampler;
    };
    std::vector<Retired> fRetired;

    // Whether PrepareRendering may run: kMayPrepare until the first block, kPreparing while it runs,
    // kRendering from the first block on.
    enum PrepareState : int32_t
    {
        kMayPrepare,
        kPreparing,
        kRendering,
    };
    std::atomic<int32_t> fPrepareState{kMayPrepare};

    std::atomic<RosterSnapshot*> fPublished{nullptr};
    std::atomic<uint64_t> fSeenGeneration{0};

    SynthEventQueue fQueue;
    std::atomic<int64_t> fFrame{0};
    LiveInputClock fLiveClock;
    std::array<std::atomic<float>, kChannels> fChannelGains;
    std::array<std::atomic<float>, kChannels * 2> fChannelPeaks;
    std::array<std::atomic<int32_t>, kChannels> fSynthPrograms; // written by the render thread only
    std::array<std::atomic<int32_t>, kChannels> fChannelParts;  // written by the render thread only
    std::atomic<bool> fOutputsShared{false}; // the render thread made two channels share an output
    bool fOutputsSharedLogged = false;
    std::array<std::atomic<float>, 2> fMasterPeaks;

    // Everything only the render thread touches.
    std::unique_ptr<RosterRenderState> fRender;
    std::atomic<int64_t> fLongestHelperWait{0}; // microseconds; 0 for the share of the run
    std::atomic<HelperRunHook> fHelperRunHook{nullptr};
    std::atomic<void*> fHelperRunUser{nullptr};
    std::atomic<int64_t> fLateHelperRuns{0};
    std::atomic<bool> fRenderingOffline{false};
    // The threads that render the further parts; null with one part. Last, so that they end first.
    std::unique_ptr<RosterWorkers> fWorkers;
};
