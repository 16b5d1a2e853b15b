#pragma once

class MIDIDeviceManager;
class PluginScanOptions;
class TESKEditor;
class UIElement;
class UITabGroup;

// The standalone's own settings pages, which its settings window shows first, in this order: "MIDI",
// "Audio", "Plug-ins" (then the shared pages). Each returns a new page for the window's tab group to own;
// the pages refresh themselves from the commands and the editor's meter thread while they live.
UIElement* GenerateMIDISettingsPanel(TESKEditor& editor, MIDIDeviceManager& devices);
UIElement* GenerateAudioSettingsPanel(TESKEditor& editor);
// scanOptions: the scans' options the page's menu shows (null: no menu opens).
UIElement* GenerateVSTiSettingsPanel(TESKEditor& editor, PluginScanOptions* scanOptions);

// Adds the device pages in front of the shared ones. A page that cannot be built (no audio renderer) is left
// out.
void AddStandaloneSettingsPages(TESKEditor& editor, UITabGroup* tabs, MIDIDeviceManager& devices,
                                PluginScanOptions* scanOptions);

// Fills the editor window's "Settings" slot with the settings window.
void RegisterSettingsPanel(TESKEditor& editor, MIDIDeviceManager& devices, PluginScanOptions* scanOptions);
