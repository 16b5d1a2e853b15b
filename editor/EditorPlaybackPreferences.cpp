/*
 * Copies the playback choices from the preferences and options into fPlaybackOptions, then
 * publishes them through fLive; the bound-variable commands run it after a successful store.
 */
#include "editor/TESKEditor.h"

void TESKEditor::ApplyPlaybackPreferences()
{
    PlaybackOptions& options = fPlaybackOptions;
    options.sendMidiResetAllControllers = fPreferences.send_midi_reset_all_controllers;
    options.sendMidiResetPan = fPreferences.send_midi_reset_pan;
    options.sendMidiResetVolume = fPreferences.send_midi_reset_volume;
    options.cursorJumpsToPlaybackStartWhenStopped = fPreferences.cursor_jumps_to_playback_start_when_stopped;
    options.startPlaybackFromTimelineSelection = fPreferences.start_playback_from_timeline_selection;
    options.stopPlaybackAtTheEndOfTimelineSelection =
        fPreferences.stop_playback_at_the_end_of_timeline_selection;
    options.sendMmc = fOptions.sendMMC;
    fLive.PublishRealTimePreferences();
    // Runs last, so the hook finds the options already filled; an unset hook is skipped.
    if (fPlaybackPreferencesHook) fPlaybackPreferencesHook();
}
