// The standalone's plug-in commands and the settings pages' own commands, connected to its main window.
#include "standalone/StandaloneApp.h"

#include "editor/EditorOptionValues.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "platform/kit/Platform.h"
#include "playback/AudioRenderer.h"
#include "standalone/AudioTestTone.h"
#include "standalone/PluginScanCommands.h"
#include "standalone/SettingsPageHint.h"
#include "standalone/hosting/AppThreadJobQueue.h"
#include "standalone/hosting/AvailablePluginSettings.h"
#include "standalone/settings/AudioSettingsPage.h"
#include "standalone/settings/PluginSettingsPage.h"
#include "standalone/settings/SettingsPageRows.h"
#include "standalone/settings/StandaloneSettingsPages.h"
#include "ui/window/UIWindowBase.h"

#include <mutex>

void StandaloneApp::ConnectPluginCommands(TESKEditor& editor)
{
    const std::string data(fApplication.GetDataFolder().View());
    PluginScanCommands::Environment environment;
    environment.settingsFolder = data + "/Settings";
    environment.dataFolder = data;
    environment.filePanel = [this](const file_panel_request& request) { return RunFilePanel(request); };
    environment.post = [this](const PMessage& message)
    {
        if (UIWindowBase* window = MainWindow()) window->PostMessage(&message);
    };
    environment.onWindowThread = [this](std::function<void()> job)
    {
        if (UIWindowBase* window = MainWindow()) window->RunOnWindowThread(std::move(job));
    };
    // One progress box at a time, changed in place while the job goes on.
    auto entry = std::make_shared<std::pair<std::mutex, UIWindowBase::FeedbackEntry*>>();
    environment.progress = [this, entry](const std::string& title, const std::string& text)
    {
        UIWindowBase* window = MainWindow();
        if (window == nullptr) return;
        std::lock_guard lock(entry->first);
        if (title.empty())
        {
            if (entry->second != nullptr) window->RemoveFeedbackEntry(entry->second);
            entry->second = nullptr;
            return;
        }
        const std::string shown = title + "\n" + text;
        if (entry->second == nullptr)
            entry->second = window->AddFeedbackEntry(shown.c_str(), false, false, true);
        else
            window->UpdateFeedbackEntry(entry->second, shown.c_str(), -1);
    };
    environment.inform = [this](const std::string& text)
    {
        if (UIWindowBase* window = MainWindow())
            UIWindowBase::ShowInfoFeedback(window, text.c_str(), nullptr, true);
    };
    // The main window's own OK/Cancel question, which shows however bare the desktop is; a question nobody
    // answers, or one a closing window does not ask, is a Cancel.
    environment.ask = [this](const char* title, const char* text)
    {
        UIWindowBase* window = MainWindow();
        return window != nullptr && !window->AskOKCancel(title, text);
    };
    environment.save = [this](const PMessage& blacklist)
    {
        PMessage list = blacklist;
        // The settings belong to the main thread; the scan waits until they are written.
        AppThreadJobQueue::Run(
            [this, list]
            {
                TESKEditor* owner = Editor();
                if (owner == nullptr) return;
                owner->Options().pluginSkipList = list;
                owner->Options().hasPluginSkipList = true;
                owner->StoreEditorPreferences();
                fApplication.Settings().Edit(StoreAvailablePlugins);
                fApplication.SaveSettings(false);
            },
            false);
    };
    TESKEditor* owner = &editor;
    environment.pluginFolder = [owner] { return std::string(owner->Options().vstiFolder.View()); };
    environment.setPluginFolder = [owner](const std::string& folder)
    { owner->Options().vstiFolder.SetTo(folder.c_str()); };
    environment.refreshLists = []
    {
        if (PluginSettingsPage* page = PluginSettingsPage::Current()) page->UpdateVSTiList();
        UIInstrumentController::RebuildEveryInstrumentMenu();
    };
    fPluginCommands =
        std::make_unique<PluginScanCommands>(std::move(environment), fApplication.Settings().Snapshot());
    RegisterSettingsPanel(editor, MIDIDevices(), fPluginCommands.get());
}

bool StandaloneApp::PluginCommand(void* data, PMessage* message)
{
    auto* app = static_cast<StandaloneApp*>(data);
    return app != nullptr && message != nullptr && app->fPluginCommands != nullptr &&
           app->fPluginCommands->Handle(*message);
}

bool StandaloneApp::SettingsPageCommand(void* data, PMessage* message)
{
    auto* app = static_cast<StandaloneApp*>(data);
    TESKEditor* editor = app != nullptr ? app->Editor() : nullptr;
    if (editor == nullptr || message == nullptr) return false;
    if (message->what == AudioSettingsPage::kTestTone)
    {
        RTSongRendererHandler* hub = editor->PlaybackHub();
        const AudioRenderer* renderer = editor->GetAudioRenderer();
        if (hub != nullptr)
            AudioTestTone::Toggle(*hub, editor, renderer != nullptr ? renderer->SampleRate() : 0);
        return true;
    }
    if (message->what == settings_rows::kHintsCode)
    {
        if (UIWindowBase* window = app->MainWindow()) ShowSettingsPageHint(*window, *message);
        return true;
    }
    return false;
}
