#pragma once

#include "editor/PlaybackOptions.h"

#include <array>
#include <cstdint>
#include <functional>

class AudioRenderer;
class RTSongRendererHandler;
class Song;
class TESKEditor;
class UIWindowBase;
struct MIDIDeviceEnvironment;

inline constexpr const char* kAudioNotSetUpText = "Audio must be set up before SF2/VSTi playback!";

// The standalone's checks as a song starts: a song that needs the audio device (audio tracks, or tracks on
// the synthesiser or a hosted instrument) while audio is disabled gets the error feedback in the window, and
// still starts; then every track's output is silenced. True when the feedback was shown.
bool PrepareStandalonePlayback(Song& song, AudioRenderer* renderer, UIWindowBase* window);

// The editor's MIDI sync options ("send_mmc", "send_midi_spp", "send_midistart", "send_midi_reset_*") as a
// song starts on the MIDI devices.
struct DeviceStartOptions
{
    bool mmc = false;
    bool songPosition = false;
    bool start = false;
    std::array<ControllerReset, 3> resets{};
};

// What the MIDI devices hear before a song starts: each MIDI-device track's program and bank on its port,
// then, queued on the device sequencer for every port those tracks use, MMC Locate, MMC Play and an MTC full
// frame at `position`, the Song Position Pointer and Start, each as its option says; the controller resets
// only when the timeline stands at 0. Nothing happens while no MIDI devices are attached to the hub.
void SendDeviceStartMessages(Song& song, AudioRenderer& renderer, const DeviceStartOptions& options,
                             int32_t position, int32_t timeline);

// The timecode of the position markers the device sequencer's thread sends ("midi_smpte_format",
// "song_start_timecode") read from the copies the editor publishes, since the window's thread writes the
// preferences themselves; 24 fps from 00:00:00:00 while there is no editor.
void UseEditorTimecodeSettings(MIDIDeviceEnvironment& environment, std::function<TESKEditor*()> editor);
