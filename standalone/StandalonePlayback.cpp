#include "standalone/StandalonePlayback.h"

#include "editor/TESKEditor.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/MIDIDeviceSink.h"
#include "playback/RTSequencer.h"
#include "playback/RTSongRendererHandler.h"
#include "standalone/StandaloneApp.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{

// The device sequencer's position markers: the device manager turns them into MMC Locate and an MTC full
// frame at the song position the three data bytes carry.
constexpr uint8_t kLocateMarker = 0xF9;
constexpr uint8_t kFullFrameMarker = 0xFD;
constexpr uint8_t kMMCCommand = 0xF0;
constexpr uint8_t kMMCPlay = 2;
constexpr uint8_t kSongPositionPointer = 0xF2;
constexpr uint8_t kStart = 0xFA;
// A sixteenth at the song's 256 ticks to the quarter.
constexpr int32_t kTicksPerSixteenth = 64;

bool PlaysOnMIDIDevice(const Track& track)
{
    return track.type != Track::kTypeFolder && track.type != Track::kTypeAudio &&
           track.instrument.kind == InstrumentKind::kMIDI;
}

// The ports the song's MIDI-device tracks play to, each once, in track order.
std::vector<int32_t> DevicePortsOf(Song& song)
{
    std::vector<int32_t> ports;
    PAutoLock guard(song.trackLock);
    for (const Track* track : song.tracks)
        if (PlaysOnMIDIDevice(*track) &&
            std::find(ports.begin(), ports.end(), track->midiOutputDevice) == ports.end())
            ports.push_back(track->midiOutputDevice);
    return ports;
}

} // namespace

bool PrepareStandalonePlayback(Song& song, AudioRenderer* renderer, UIWindowBase* window)
{
    bool warned = false;
    if (renderer != nullptr && !song.IsMIDIOnly() && renderer->DeviceId() == device_code::kDisabled)
    {
        if (window != nullptr) UIWindowBase::ShowErrorFeedback(window, kAudioNotSetUpText);
        warned = true;
    }
    if (renderer != nullptr) renderer->StopAllNotes(&song);
    return warned;
}

void SendDeviceStartMessages(Song& song, AudioRenderer& renderer, const DeviceStartOptions& options,
                             int32_t position, int32_t timeline)
{
    RTSongRendererHandler* hub = renderer.Hub();
    MIDIDeviceSink* devices = hub != nullptr ? hub->MIDIDevices() : nullptr;
    RTSequencer* sequencer = hub != nullptr ? hub->DeviceSequencer() : nullptr;
    if (devices == nullptr || sequencer == nullptr) return;
    renderer.PrepareSongOutputs(&song);

    const auto queue = [&](int32_t port, uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2)
    {
        sequencer->ScheduleCallbackAfterFrames(0, &MIDIDeviceSink::SendEventCallback, devices, status,
                                               channel, data1, data2, port);
    };
    const int32_t at = std::max(position, 0);
    const auto byte = [at](int shift) { return static_cast<uint8_t>((at >> shift) & 0xFF); };
    const int32_t sixteenths = std::min(at / kTicksPerSixteenth, 0x3FFF);

    for (const int32_t port : DevicePortsOf(song))
    {
        if (options.mmc)
        {
            queue(port, kLocateMarker, byte(0), byte(8), byte(16));
            queue(port, kMMCCommand, 255, kMMCPlay, 0);
            queue(port, kFullFrameMarker, byte(0), byte(8), byte(16));
        }
        if (options.songPosition)
            queue(port, kSongPositionPointer, 0, static_cast<uint8_t>(sixteenths & 0x7F),
                  static_cast<uint8_t>(sixteenths >> 7));
        if (options.start) queue(port, kStart, 0, 0, 0);
        if (timeline != 0) continue;
        for (uint8_t channel = 0; channel < 16; ++channel)
            for (const ControllerReset& reset : options.resets)
                if (reset.on) queue(port, 0xB0, channel, reset.controller, reset.value);
    }
}

void UseEditorTimecodeSettings(MIDIDeviceEnvironment& environment, std::function<TESKEditor*()> editor)
{
    environment.smpteFormat = [editor]
    {
        const TESKEditor* current = editor();
        return current != nullptr ? current->Live().PublishedSMPTEFormat() : 24;
    };
    environment.songStartTimecode = [editor]
    {
        const TESKEditor* current = editor();
        return current != nullptr ? current->Live().PublishedSongStartTimecode() : 0;
    };
}

namespace
{
// The longest a song started during the start-up waits for the audio device: its opening and the wait after
// it, with room to spare.
constexpr std::chrono::milliseconds kStartupDeviceWait{1000};
} // namespace

void StandaloneApp::ConnectEditorPlayback(TESKEditor& editor)
{
    AudioRenderer* renderer = editor.GetAudioRenderer();
    UIWindowBase* window = editor.GetWindow();
    // A stop reads "send_midistart" and "send_mmc" as they are then: the settings page's changes apply to the
    // song that plays.
    editor.SetPlaybackPreferencesHook([this, &editor] { ApplyMIDIStopMessages(editor); });
    editor.SetPlaybackStartHook(
        [this, &editor, renderer, window](Song& song)
        {
            WaitForStartupAudioDevice(kStartupDeviceWait);
            if (renderer != nullptr)
            {
                const EditorOptionValues& values = editor.Options();
                const PlaybackOptions& playback = editor.GetPlaybackOptions();
                DeviceStartOptions options;
                options.mmc = values.sendMMC != 0;
                options.songPosition = values.sendMIDISPP != 0;
                options.start = values.sendMIDIStart != 0;
                options.resets = ControllerResets(playback);
                const EditorTransportModel& transport = editor.GetTransportModel();
                const int32_t cursor = transport.Cursor();
                const bool loops = transport.Loop() && transport.HasValidSelection();
                SendDeviceStartMessages(song, *renderer, options, loops ? transport.SelectionStart() : cursor,
                                        cursor);
            }
            if (PrepareStandalonePlayback(song, renderer, window)) fAudioWarnings.fetch_add(1);
        });
}
