#pragma once

// Hands the song model's track selection to the live MIDI input of the editor it happens in: the track
// selected becomes the input's target, a deselection leaves none. The editor's start-up job installs it.
void InstallLiveTargetRouting();
