#pragma once

class AudioDeviceEngine;
class RTSongRendererHandler;
class TESKEditor;

// The editor's audio export renders through the standalone's offline chain (the engine's render thread on
// the hub): each render takes the decay length and the name option from the editor's preferences as they
// are at that moment, and reports its failures in the editor's window.
void InstallAudioFileExport(TESKEditor& editor, AudioDeviceEngine& engine, RTSongRendererHandler& hub);
