#pragma once

#include "model/song/TrackSoundOutput.h"
#include "playback/AudioOutputDevices.h"
#include "playback/OutputValues.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

class AudioFile;
class Instrument;
class MIDIDeviceSink;
class PString;
struct PluginTimeInfo;
class PhraseDef;
class PhraseInstance;
class RTSequencer;
class RTSongRendererHandler;
class SF2Roster;
class Song;
class Track;

// One note of a note-list preview. A velocity of 128 or more is a mark: 255 an accent, 253 a weak note, any
// other a plain one.
struct PreviewNoteListNote
{
    int32_t tick = 0;
    int32_t length = 0;
    int32_t pitch = 0; // negative: a rest
    uint8_t velocity = 100;
};

// The output interface: the one object through which the editor makes sound outside a playing song (note,
// phrase and note-list previews, single messages from live input, all-notes-off, panic). It owns no device:
// it holds the output's values (rate, position, gain, peaks), which the hub renders with once linked, and it
// sends everything either to the hub's sequencer, from which the hub hands MIDI to the host in its next
// block, or into the internal synthesiser's timed queue.
//
// In the standalone the device side (AudioOutputDevices: host APIs, devices, the render thread) is attached
// to it, and the device calls below go there; without one there is no device to choose.
//
// Threads. Window threads and the live-input path call it; it takes no lock of its own (the sequencer and the
// synthesiser queue are lock-free for their producers). The hub's audio thread writes the output position
// and the peaks.
class AudioRenderer
{
public:
    static constexpr int32_t kBlockFrames = 480;
    static constexpr float kMinMasterGain = 0.0001f;
    static constexpr float kMaxMasterGain = 2.0f;

    // Registers itself as the process-wide instance.
    AudioRenderer();
    ~AudioRenderer();
    AudioRenderer(const AudioRenderer&) = delete;
    AudioRenderer& operator=(const AudioRenderer&) = delete;

    // The process-wide instance, or null.
    static AudioRenderer* Get();

    // The hub renders with this object's values from now on; the sequencer runs on its output position. The
    // hub must outlive this object (its destructor hands the hub its own values back).
    void LinkToHub(RTSongRendererHandler* hub);
    RTSongRendererHandler* Hub() const { return fHub; }
    void SetHandler(RTSongRendererHandler* hub) { LinkToHub(hub); }

    // ---- the device side (standalone). The object is kept until this one goes, and goes first: its render
    // thread and callbacks stop before the hub is let go.
    void AttachDevices(std::unique_ptr<AudioOutputDevices> devices);
    AudioOutputDevices* Devices() const { return fDevices.get(); }
    int32_t AttachASIO(void* notificationWindow);
    int32_t GetHostAPICount();
    const char* GetHostAPIName(int32_t index);
    int32_t GetDeviceCount(int32_t hostAPIIndex);
    const char* GetDeviceName(int32_t hostAPIIndex, int32_t deviceIndex);
    bool IsDeviceAvailable(int32_t hostAPIIndex, int32_t deviceIndex);
    int32_t SetDevice(const char* hostAPI, const char* deviceName, int32_t sampleRate,
                      int32_t bufferMilliseconds, int32_t channelPair, bool start, PString* resultName);
    void ReopenASIO(int32_t sampleRate, int32_t bufferMilliseconds);
    int32_t Start();
    void Stop();
    // The names of what is open; "Default API" and "Default Device" without a device side.
    void GetCurrentDevice(PString* hostAPI, PString* device);
    int32_t OpenASIOControlPanel();
    bool IsNotASIODevice() const { return DeviceId() != device_code::kJack; }
    void SetSuspended(bool suspended);

    // The output's rate: the hub, the synthesiser and the audio sample pool follow it. Not the audio thread:
    // the pool decodes its clips again.
    void SetSampleRate(int32_t rate);
    int32_t SampleRate() const { return fValues.sampleRate.load(std::memory_order_relaxed); }
    int32_t BlockFrames() const { return fDevices != nullptr ? fDevices->BlockFrames() : fBlockFrames; }
    // The device code (device_code): -1 until a device is chosen, always without a device side.
    int32_t DeviceId() const { return fDevices != nullptr ? fDevices->DeviceCode() : device_code::kDefault; }
    int32_t ChannelCount() const { return 2; }
    int64_t OutputPosition() const { return fValues.outputPosition.load(std::memory_order_acquire); }
    // The output position as "now" for scheduling: never before 0.
    int64_t Now() const;
    // Controller changes sent at once: to a MIDI output device (the standalone's; channel is the track's
    // bus x 16 + channel, the port is the device), or to a hosted instrument instance, ahead of what it has
    // queued. Nothing is sent where the program has no such devices or instruments (the plug-in).
    void SendControllersToDevice(int32_t device, int32_t channel, std::span<const ControllerValue> values);
    void SendControllersToInstrument(uint32_t instance, int32_t channel,
                                     std::span<const ControllerValue> values);
    // Kept within kMinMasterGain..kMaxMasterGain; not a number gives the minimum.
    void SetMasterGain(float gain);
    float MasterGain() const { return fValues.masterGain.load(std::memory_order_relaxed); }
    float Peak(int32_t side) const { return fValues.peaks[static_cast<size_t>(side & 1)].load(); }
    void ResetPeaks();
    OutputValues& Values() { return fValues; }

    // Whether an offline render holds the hub (RTSongRendererHandler::HoldForOfflineRender): the notes,
    // previews, single messages and live input below make no sound then, since they would sound in its file;
    // the silencing calls still run.
    bool IsHeldForOfflineRender() const;

    // ---- single messages, at now; channel is the channel byte (port × 16 + channel)
    void SendNoteOn(uint8_t channel, int32_t note, int32_t velocity);
    void SendNoteOff(uint8_t channel, int32_t note, int32_t velocity);
    void SendControlChange(uint8_t channel, int32_t controller, int32_t value);
    void SendPitchBend(uint8_t channel, int32_t value);
    void SendChannelPressure(uint8_t channel, int32_t value);

    // ---- previews
    void PreviewNote(Track* track, int32_t startTick, int32_t lengthTicks, int32_t note, int32_t velocity);
    void PreviewNoteNow(Track* track, int32_t lengthTicks, int32_t note, int32_t velocity)
    {
        PreviewNote(track, 0, lengthTicks, note, velocity);
    }
    void PreviewInstrumentNote(float tempo, const Instrument* setting, uint8_t channel, int32_t startTicks,
                               int32_t lengthTicks, int32_t note, int32_t velocity, int32_t device = -1);
    void PlayPhrase(Track* track, PhraseInstance* instance);
    void PlayNoteList(const Instrument* setting, uint8_t channel, std::span<const PreviewNoteListNote> notes,
                      float tempo, int32_t device);
    // The audio-file preview: MixAudioPreview adds the file from where it was first mixed. The file must stay
    // until the preview is cleared (StopAllNotes, or another file set).
    void SetAudioPreview(std::shared_ptr<const AudioFile> file);
    bool HasAudioPreview() const;
    // The clip mixed into the output from the next block as the audio preview, also while a song plays.
    void PlayAudioClip(std::shared_ptr<const AudioFile> clip);
    // Whether clip is the audio preview and has not been mixed to its end yet.
    bool IsPlayingAudioClip(const AudioFile* clip) const;
    void MixAudioPreview(int64_t startFrame, int32_t frames, float* stereo);

    // ---- the note routing of the editor's previews (AudioRendererRouting.cpp). Each operation goes by the
    // output kind of its track or setting: the SF2/SFZ synthesiser (kind 2) through its timed queue; hosted
    // instruments (kinds 1 and 4) get nothing while nothing is hosted; every other kind is a MIDI device: in
    // the standalone (MIDI devices attached to the hub) through the device sequencer and the device sink,
    // otherwise through the hub's sequencer to the host. Times are output frames from the output position.

    // What the editor's articulation word asks for besides the note: a keyswitch note with its velocity
    // (bits 24-31 and 16-23; bit 31 set: none) and a control change with its value (bits 8-15 and 0-7; bit
    // 15 set: none).
    struct Articulation
    {
        bool keyswitch = false;
        uint8_t keyswitchNote = 0;
        uint8_t keyswitchVelocity = 0;
        bool controlChange = false;
        uint8_t controller = 0;
        uint8_t value = 0;
    };
    static constexpr uint32_t kNoArticulation = 0xFFFFFFFF;
    // A keyswitch lasts this many frames.
    static constexpr int64_t kKeyswitchFrames = 2000;
    // A device's note follows its keyswitch and controller by this many frames, so that it comes after them.
    static constexpr int64_t kDeviceNoteDelay = 2;
    static Articulation DecodeArticulation(uint32_t word);
    // A tick offset (256 to the quarter note) in frames at tempo and rate: rate × ticks × 15 as an integer,
    // divided by 64 × tempo and truncated. Negative offsets count as 0; a tempo that is not above 0 as 120.
    static int64_t FramesForTicks(int64_t ticks, float tempo, int32_t rate);
    // The note operations' velocity: 0 becomes 64, a value with bit 7 set 127.
    static uint8_t NoteVelocity(int32_t velocity);

    // One note-on (velocity 0: a note-off) at the output position.
    void PlayPreviewEvent(const Instrument* setting, uint8_t channel, int32_t note, int32_t velocity,
                          uint32_t articulation);
    // Every MIDI-device track's program and bank go to its port.
    void PrepareSongOutputs(Song* song);
    // One note offsetTicks after the output position, at the tempo of the track's song there.
    void PlayTrackNote(Track* track, int32_t offsetTicks, int32_t lengthTicks, int32_t note, int32_t velocity,
                       uint32_t articulation);
    void PlayInstrumentNote(float tempo, const Instrument* setting, uint8_t channel, int32_t offsetTicks,
                            int32_t lengthTicks, int32_t note, int32_t velocity, uint32_t articulation);
    // The audio phrase's file mixed into the output from the next block, until StopAllNotes. Nothing while a
    // song plays, without a track, or when the file cannot be loaded.
    void PlayAudioPreview(Track* track, PhraseDef* audioPhrase);
    // The hub's audio callback of the preview: data is the AudioRenderer.
    static void AudioPreviewCallback(int64_t position, int32_t frames, float* mix, void* data);
    // The setting's program and bank to its MIDI device.
    void SelectInstrumentProgram(const Instrument* setting, uint8_t channel);
    // Live MIDI input (status | data 1 << 8 | data 2 << 16) passed on to a MIDI-device target at once: note
    // off and on, control change and pitch bend on channel and port; channel pressure only for a targeted
    // track. Other messages are dropped. Without MIDI devices it goes to the host as single messages.
    void LiveMIDIThru(uint32_t message, uint8_t channel, int32_t port, bool targeted);
    // Live MIDI input for a hosted instrument: onto its timed list at time, in output frames (negative: the
    // output's current frame; a note-on of velocity 0 as a note-off). Nothing without hosted instruments or
    // an instance.
    void LiveHostedThru(uint32_t instance, uint32_t message, uint8_t channel, int64_t time = -1);
    // The standalone's hosted instruments play here (never in the plug-in).
    bool HostsInstruments() const;
    // One channel message (status without its channel) for the track's sound now, routed like the track's
    // notes: a sound-font or SFZ slot through the synthesiser's queue, a MIDI device through the device
    // sequencer (the host without devices); nothing for a hosted instrument.
    void SendTrackMessage(const Track* track, uint8_t status, uint8_t data1, uint8_t data2);
    MIDIDeviceSink* MIDIDevices() const;
    // The transport as a hosted instrument sees it, from the hub's first song renderer (render thread).
    void FillPluginTimeInfo(PluginTimeInfo& info);
    // The time-information provider of hosted instances: the process-wide renderer's.
    static void PluginTimeInfoProvider(PluginTimeInfo* info);

    // ---- silencing
    // Ends the audio preview and silences every track's output; the number of tracks.
    int32_t StopAllNotes(Song* song);
    // song: the editor's song (null: none); it is locked for the stop, waiting for the lock.
    void Panic(Song* song);
    void InstrumentAllNotesOff(const Instrument* setting, uint8_t channel, int32_t device = -1);
    void TrackAllNotesOff(Track* track);

    // The user pointer every scheduled event carries.
    static void* Sink();
    // The symbolic-velocity rule of note lists.
    static uint8_t NoteListVelocity(uint8_t velocity);

private:
    SF2Roster* Synth() const;
    int64_t TicksToFrames(int64_t ticks, float tempo) const;
    // Routes one message by the instrument kind at an output position.
    void Route(int32_t kind, int64_t time, uint8_t channel, uint8_t status, uint8_t data1, uint8_t data2,
               int32_t device);
    void Schedule(int64_t time, uint8_t channel, uint8_t status, uint8_t data1, uint8_t data2,
                  int32_t device = 0);
    // A MIDI-device message at an output position: the device sequencer when the hub has MIDI devices, the
    // hub's sequencer otherwise.
    void ScheduleDevice(int64_t time, uint8_t channel, uint8_t status, uint8_t data1, uint8_t data2,
                        int32_t port);
    // Channel 123 and the channel's releases for one device channel at the sequencer's current clock.
    void DeviceChannelNotesOff(uint8_t channel, int32_t port);
    bool HostedKind(int32_t kind) const;
    // A hosted instrument's note and its articulation on the instance's timed list.
    void QueueHosted(uint32_t instance, int64_t start, int64_t length, uint8_t channel, uint8_t note,
                     uint8_t velocity, const Articulation& articulation);
    void PlayArticulatedNote(int32_t kind, uint32_t instance, int64_t start, int64_t length, uint8_t channel,
                             int32_t port, uint8_t note, uint8_t velocity, const Articulation& articulation);
    void QueueSynth(int64_t time, uint8_t channel, uint8_t status, uint8_t data1, uint8_t data2);

    OutputValues fValues;
    RTSongRendererHandler* fHub = nullptr;
    RTSequencer* fSequencer = nullptr;
    int32_t fBlockFrames = kBlockFrames;

    std::unique_ptr<AudioOutputDevices> fDevices;
    std::shared_ptr<const AudioFile> fPreviewFile;
    std::atomic<bool> fTimeInfoPlaying{false}; // the playing state the last time information carried
    // Set by the thread that changes the preview, read and advanced by the audio thread.
    std::atomic<int64_t> fPreviewStart{0}; // 0: not started
    // The clip whose last frame the audio thread mixed (compared only, never followed).
    std::atomic<const AudioFile*> fPreviewEnded{nullptr};
};
