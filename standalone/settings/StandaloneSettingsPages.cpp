#include "standalone/settings/StandaloneSettingsPages.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/settings/SettingsWindow.h"
#include "framework/PApplication.h"
#include "library/DatabaseBrowserModel.h"
#include "library/InstrumentDB.h"
#include "playback/AudioRenderer.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/hosting/AvailablePluginSettings.h"
#include "standalone/settings/AudioSettingsPage.h"
#include "standalone/settings/MIDISettingsPage.h"
#include "standalone/settings/PluginSettingsPage.h"
#include "ui/toolkit/UITabGroup.h"

UIElement* GenerateMIDISettingsPanel(TESKEditor& editor, MIDIDeviceManager& devices)
{
    return new MIDISettingsPage(devices, editor.Options(), editor.Preferences(), editor.Variables());
}

UIElement* GenerateAudioSettingsPanel(TESKEditor& editor)
{
    AudioRenderer* renderer = editor.GetAudioRenderer();
    if (renderer == nullptr) return nullptr;
    // The page offers a JACK server started since the program did.
    if (auto* engine = dynamic_cast<AudioDeviceEngine*>(renderer->Devices())) engine->RefreshASIO();
    return new AudioSettingsPage(*renderer, editor.Options(), &editor);
}

UIElement* GenerateVSTiSettingsPanel(TESKEditor& editor, PluginScanOptions* scanOptions)
{
    PluginSettingsPage::Hooks hooks;
    hooks.refreshBrowsers = []
    {
        if (InstrumentDB* database = GetInstrumentDB()) database->TellBrowsers(BrowserRefresh::Change);
    };
    TESKEditor* owner = &editor;
    hooks.storeSettings = [owner]
    {
        owner->StoreEditorPreferences();
        PApplication* application = PApplication::Current();
        if (application == nullptr) return;
        application->Settings().Edit(StoreAvailablePlugins);
        application->SaveSettings(false);
    };
    return new PluginSettingsPage(editor.Preferences(), scanOptions, std::move(hooks));
}

void AddStandaloneSettingsPages(TESKEditor& editor, UITabGroup* tabs, MIDIDeviceManager& devices,
                                PluginScanOptions* scanOptions)
{
    tabs->AddTab(MIDISettingsPage::kName, GenerateMIDISettingsPanel(editor, devices), nullptr);
    if (UIElement* audio = GenerateAudioSettingsPanel(editor))
        tabs->AddTab(AudioSettingsPage::kName, audio, nullptr);
    tabs->AddTab(PluginSettingsPage::kName, GenerateVSTiSettingsPanel(editor, scanOptions), nullptr);
}

void RegisterSettingsPanel(TESKEditor& editor, MIDIDeviceManager& devices, PluginScanOptions* scanOptions)
{
    MIDIDeviceManager* deviceManager = &devices;
    RegisterSettingsWindow(editor, SettingsDeliverable::Standalone,
                           [deviceManager, scanOptions](TESKEditor& owner, UITabGroup* tabs)
                           { AddStandaloneSettingsPages(owner, tabs, *deviceManager, scanOptions); });
}
