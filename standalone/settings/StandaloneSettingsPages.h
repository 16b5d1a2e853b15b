#pragma once

class MIDIDeviceManager;
class TESKEditor;
class UIElement;

// The standalone's own settings pages, which its settings window shows first, in this order: "MIDI",
// "Audio" (then "Plug-ins" and the shared pages). Each returns a new page for the window's tab group to own;
// the pages refresh themselves from the commands and the editor's meter thread while they live.
UIElement* GenerateMIDISettingsPanel(TESKEditor& editor, MIDIDeviceManager& devices);
UIElement* GenerateAudioSettingsPanel(TESKEditor& editor);
