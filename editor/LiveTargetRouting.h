#pragma once

class Song;
class TESKEditor;

// Hands the song model's track selection to the live MIDI input of the editor it happens in: the track
// selected becomes the input's target, a deselection leaves none. The editor's start-up job installs it.
void InstallLiveTargetRouting();

// A composition made the editor's current one hands its selected track the live input, as selecting it does:
// the input's target was a track of the composition it replaces.
void RouteSelectedTrack(TESKEditor& editor, Song* song);
