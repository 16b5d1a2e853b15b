#pragma once

#include <array>
#include <cstdint>

class Instrument;

// The preferences the playback commands read. The editor fills them from its preferences
// ("send_midi_reset_*", "cursor_jumps_to_playback_start_when_stopped",
// "start_playback_from_timeline_selection", "stop_playback_at_the_end_of_timeline_selection", "send_mmc") and
// the metronome settings.
struct PlaybackOptions
{
    // Starting at tick 0 sends, on every channel of every MIDI port the song uses: CC 121 value 0, CC 10
    // value 64, CC 7 value 100, each when its option is set.
    int32_t sendMidiResetAllControllers = 1;
    int32_t sendMidiResetPan = 1;
    int32_t sendMidiResetVolume = 1;
    // Stopping sends the cursor back to where playback started.
    int32_t cursorJumpsToPlaybackStartWhenStopped = 0;
    // With a timeline selection: start at its start, end at its end.
    int32_t startPlaybackFromTimelineSelection = 0;
    int32_t stopPlaybackAtTheEndOfTimelineSelection = 0;
    // A stop while stopped sends a locate to the cursor on every MIDI port.
    int32_t sendMmc = 0;
    // How long a section start waits after stopping the song before it plays, so that the releases go out.
    int32_t sectionRestartDelayMs = 100;
    // The metronome track's clicks when the editor has to make it.
    int32_t metronomeStrongNote = 76;
    int32_t metronomeWeakNote = 77;
    int32_t metronomeStrongVelocity = 127;
    int32_t metronomeWeakVelocity = 90;
    // The metronome inspector's instrument (not owned); null: the track keeps the default player.
    const Instrument* metronomeInstrument = nullptr;
};

// One controller that a play start from tick 0 resets on every channel of every MIDI port the song uses.
struct ControllerReset
{
    bool on = false;
    uint8_t controller = 0;
    uint8_t value = 0;
};

// CC 121 to 0, CC 10 to 64 and CC 7 to 100, each on as its option says.
inline std::array<ControllerReset, 3> ControllerResets(const PlaybackOptions& options)
{
    return {{{options.sendMidiResetAllControllers != 0, 121, 0},
             {options.sendMidiResetPan != 0, 10, 64},
             {options.sendMidiResetVolume != 0, 7, 100}}};
}
