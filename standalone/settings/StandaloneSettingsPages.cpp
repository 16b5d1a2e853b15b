#include "standalone/settings/StandaloneSettingsPages.h"

#include "editor/TESKEditor.h"
#include "standalone/settings/AudioSettingsPage.h"
#include "standalone/settings/MIDISettingsPage.h"

UIElement* GenerateMIDISettingsPanel(TESKEditor& editor, MIDIDeviceManager& devices)
{
    return new MIDISettingsPage(devices, editor.Options(), editor.Preferences(), editor.Variables());
}

UIElement* GenerateAudioSettingsPanel(TESKEditor& editor)
{
    AudioRenderer* renderer = editor.GetAudioRenderer();
    return renderer != nullptr ? new AudioSettingsPage(*renderer, editor.Options(), &editor) : nullptr;
}
