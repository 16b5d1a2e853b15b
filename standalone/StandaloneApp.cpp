#include "standalone/StandaloneApp.h"

#include "library/InstrumentDB.h"

#include "standalone/MIDIDeviceChoices.h"
#include "standalone/PluginScanCommands.h"
#include "standalone/SettingsPageHint.h"
#include "standalone/StandaloneWindowOptions.h"
#include "standalone/StartupAudioDevice.h"
#include "standalone/settings/AudioSettingsPage.h"
#include "standalone/settings/MIDISettingsPage.h"
#include "standalone/settings/SettingsPageRows.h"
#include "ui/toolkit/UIElementWindow.h"

#include "editor/EditorFileCommands.h"
#include "editor/EditorViewCallbacks.h"
#include "editor/StartupFlags.h"
#include "editor/TESKEditor.h"
#include "editor/VersionText.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/DebugLog.h"
#include "framework/PApplication.h"
#include "framework/PFontManager.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/Platform.h"
#include "platform/os/OsThread.h"
#include "playback/AudioRenderer.h"
#include "standalone/AlertBox.h"
#include "standalone/AppWindowFrame.h"
#include "standalone/MIDIDevicePlayback.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/window/ApplicationLoop.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <chrono>
#include <optional>
#include <thread>

namespace
{

std::atomic<StandaloneApp*> gCurrentApp{nullptr};

// The frame flags of a resizable main window, the editor window's own; they also defer showing the window
// until it is opened.
constexpr WindowBehaviour kMainWindowBehaviour = 0x60003F;

constexpr int32_t kCloseKey = key_code::kF1 + 3;

// The first preset of the system's General MIDI font (SF2Roster::kSystemGMFont), as its preset file names it.
constexpr const char* kDefaultTrackFont = "TimGM6mb.sf2";
constexpr const char* kDefaultTrackPreset = "Acoustic Piano";

constexpr const char* kDefaultAlertTitle = "Warning";
constexpr const char* kDefaultAlertText = "An unspecified error occured.";

// The close button of the main window asks the application to shut down instead of closing the window:
// the shutdown closes it once the composition is saved.
bool MainWindowCloseRequest(void* data, PMessage* /*message*/)
{
    // A close the editor was told to let pass (a window of its own closing) is no request to quit.
    if (SkipQuitRequest())
    {
        SetSkipQuitRequest(false);
        return false;
    }
    static_cast<StandaloneApp*>(data)->RequestQuit();
    return false;
}

// The same, registered again once the editor has added its own handler: the handler added last is the one
// asked, and the editor's would only post the request to an application looper that a start-up alert may be
// holding, leaving the alert unanswered.
bool MainWindowCloseRequestOverEditor(void* data, PMessage* message)
{
    return MainWindowCloseRequest(data, message);
}

bool IsCloseKey(int32_t key, uint32_t modifiers)
{
    return key == kCloseKey && (modifiers & key_modifier::kAlt) != 0;
}

// Alt+F4 asks a main window to close, as the desktop of the system the program came from does by itself; a
// window without a window manager (or one that leaves the key to the program) otherwise has no keyboard
// close.
bool MainWindowCloseKey(void* data, PMessage* message)
{
    const int32_t key = message->GetInt32("key");
    const auto modifiers = static_cast<uint32_t>(message->GetInt32("modifiers"));
    if (!IsCloseKey(key, modifiers)) return false;
    static_cast<StandaloneApp*>(data)->RequestQuit();
    return true;
}

// The main window takes Alt+F4 before anything in it does: an alert or a question waiting for its answer
// holds every other key, and the user would have no way out of a start-up that shows one.
class MainAppWindow final : public UIKitWindow
{
public:
    MainAppWindow(StandaloneApp& app, Platform* platform, PRect frame)
        : UIKitWindow(platform, frame, StandaloneApp::kWindowName, StandaloneApp::kWindowTitle, 0,
                      kMainWindowBehaviour, 1.0f, &app.Application()),
          fApp(app)
    {
    }

    void OnKeyDown(int32_t key, uint32_t modifiers, bool modifierKey) override
    {
        if (!modifierKey && IsCloseKey(key, modifiers))
        {
            fApp.RequestQuit();
            return;
        }
        UIKitWindow::OnKeyDown(key, modifiers, modifierKey);
    }

private:
    StandaloneApp& fApp;
};

bool SongHasAudioTrack(const Song& song)
{
    for (int i = 0; i < song.GetTrackCount(); ++i)
        if (song.GetTrack(i)->type == Track::kTypeAudio) return true;
    return false;
}

} // namespace

void StandaloneApp::AddCloseKey(UIWindowBase& window)
{
    window.AddHandler(kit_message::kKeyDown, MainWindowCloseKey, this);
    window.AddHandler(looper_code::kQuitRequest, MainWindowCloseRequestOverEditor, this);
    for (const uint32_t code :
         {midi_command::kInput, midi_command::kOutput, midi_command::kMCUInput, midi_command::kMCUOutput})
        window.AddHandler(code, &StandaloneApp::MIDIDeviceChoice, this);
    for (const uint32_t code :
         {standalone_option::kSetHostingVariable, standalone_option::kCreateInstrumentFiles,
          standalone_option::kDeleteInstrumentFiles, standalone_option::kOneInstance})
        window.AddHandler(code, &StandaloneApp::HostingOption, this);
    for (const uint32_t code :
         {plugin_command::kAdd, plugin_command::kScanVST, plugin_command::kScanVST3,
          plugin_command::kAskScanVST3, plugin_command::kFolderChosen, plugin_command::kFileChosen})
        window.AddHandler(code, &StandaloneApp::PluginCommand, this);
    window.AddHandler(app_message::kBlacklistNotice, &StandaloneApp::BlacklistNotice, this);
    for (const uint32_t code : {AudioSettingsPage::kTestTone, settings_rows::kHintsCode})
        window.AddHandler(code, &StandaloneApp::SettingsPageCommand, this);
}

bool StandaloneApp::HostingOption(void* data, PMessage* message)
{
    TESKEditor* editor = static_cast<StandaloneApp*>(data)->Editor();
    return editor != nullptr && message != nullptr && HandleStandaloneOption(*message, *editor);
}

bool StandaloneApp::MIDIDeviceChoice(void* data, PMessage* message)
{
    auto* app = static_cast<StandaloneApp*>(data);
    TESKEditor* editor = app->Editor();
    if (editor == nullptr || message == nullptr) return false;
    return HandleMIDIDeviceChoice(*message, app->MIDIDevices(), editor->Options(), editor->Preferences(),
                                  [app](const PString& text)
                                  { UIWindowBase::ShowErrorFeedback(app->MainWindow(), text); });
}

StandaloneApp::StandaloneApp(PApplication& application, Platform& platform, Options options)
    : fApplication(application), fPlatform(platform), fOptions(std::move(options))
{
    gCurrentApp.store(this, std::memory_order_release);
    fStartupFlagsBefore = startup_flag::Get();
    // The Support page and the mails name the build that runs.
    SetRunningBuild(RunningBuild::Standalone);
    // A quit request of an earlier run in this process answered its alerts for good.
    ResumeAlertBoxes();
    // This program plays the presets of the plug-ins it hosts: their definition files list them.
    InstrumentDB::SetReadsHostedPresets(true);
    // No host plays the MIDI of a track here: a new track, and the new composition's, sound through the
    // General MIDI sound font from their first note.
    InstrumentDB::SetDefaultTrackPreset(kDefaultTrackFont, kDefaultTrackPreset);
}

StandaloneApp::~StandaloneApp()
{
    // A start that never reached the editor leaves the copying to end here.
    JoinDataFolderSeeding();
    // The looper must not dispatch into this object once it is gone.
    fApplication.PLooper::Quit();
    // A program that never shut down (its start failed, or a test ended it) still leaves the devices clean.
    DetachMIDIDevicePlayback();
    if (fMIDIConnected)
    {
        MIDIDevices().Shutdown();
        MIDIDevices().SetEnvironment({});
    }
    InstrumentDB::SetDefaultTrackPreset(nullptr, nullptr);
    // A program made again in this process starts from the font names this one found.
    if (PFontManager* fonts = PFontManager::Current(); fonts != nullptr && fFontBindingsBefore)
        fonts->RestoreBindings(*fFontBindingsBefore);
    startup_flag::Set(fStartupFlagsBefore);
    StandaloneApp* self = this;
    gCurrentApp.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

StandaloneApp* StandaloneApp::Current()
{
    return gCurrentApp.load(std::memory_order_acquire);
}

PString StandaloneApp::PendingFile() const
{
    std::lock_guard lock(fPendingMutex);
    return fPendingFile;
}

void StandaloneApp::Sleep(int32_t milliseconds)
{
    if (fOptions.sleep)
        fOptions.sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void StandaloneApp::PauseStartup(int32_t milliseconds)
{
    // The pauses let the user read the start-up log: nobody reads it once the program is to quit.
    if (QuitRequested()) return;
    if (fOptions.sleep)
    {
        fOptions.sleep(milliseconds);
        return;
    }
    std::unique_lock lock(fQuitMutex);
    fQuitChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return fQuitRequested; });
}

void StandaloneApp::RequestQuit()
{
    {
        std::lock_guard lock(fQuitMutex);
        fQuitRequested = true;
    }
    fQuitChanged.notify_all();
    fApplication.PostMessage(app_message::kQuit);
    // A start-up waiting for an alert's answer would never get to the request, and one still under way has
    // more alerts to come that nobody would answer.
    DismissAlertBoxes(!fStartupFinished.load(std::memory_order_acquire));
}

bool StandaloneApp::NoteQuitSignal()
{
    return fQuitBySignal.exchange(true, std::memory_order_acq_rel);
}

bool StandaloneApp::QuitRequested() const
{
    std::lock_guard lock(fQuitMutex);
    return fQuitRequested;
}

void StandaloneApp::QuitCancelled()
{
    std::lock_guard lock(fQuitMutex);
    fQuitRequested = false;
}

void StandaloneApp::Log(const LogCallback& log, const char* text, int32_t level)
{
    if (log) log(text, level);
}

int32_t StandaloneApp::Run()
{
    fApplication.AddHandler(looper_code::kAnyCode, &StandaloneApp::app_message_handler, this);
    fApplication.Run();
    UIWindowBase* window = CreateAppWindow();
    if (window == nullptr) return 0;
    fNativeWindow = window->GetNativeWindow();

    PMessage created(app_message::kWindowCreated);
    created.AddPointer("window", window);
    fApplication.PostMessage(&created);

    RunApplicationLoop(&fApplication, &fPlatform);
    // An application quit without the shutdown (its loop ended another way than through the quit request)
    // still ends the editor once the start-up is over: its threads would go on reading the window and the
    // rosters after they went. A start-up still under way is the looper's, which the destructor waits for.
    if (Editor() != nullptr && StartupFinished()) CloseDown(fOptions.log);

    auto* kitWindow = dynamic_cast<UIKitWindow*>(MainWindow());
    if (kitWindow != nullptr && UIKitWindow::IsWindowAlive(kitWindow)) kitWindow->Quit();
    fMainWindow.store(nullptr, std::memory_order_release);
    return 0;
}

UIWindowBase* StandaloneApp::CreateAppWindow()
{
    PFontManager* fonts = PFontManager::Get();
    if (LoadPreferences(nullptr) != 0)
    {
        fStartupExitCode.store(-1, std::memory_order_release);
        return nullptr;
    }
    StartDataFolderSeeding();

    const SettingsStore& settings = fApplication.Settings();
    PRect frame = kDefaultFrame;
    PRect saved;
    if (settings.FindRect("win", &saved) == 0) frame = saved;
    frame = ClampAppWindowFrame(frame, fPlatform.MaximumWindowSize());

    std::optional<int8_t> driverSetting;
    int8_t driver = 0;
    if (settings.FindInt8("use_other_render_driver", &driver) == 0) driverSetting = driver;
    fRenderDriver =
        ChooseRenderDriver(driverSetting, (fPlatform.GetModifiers() & key_modifier::kCapsLock) != 0);
    // The other driver (3) shows the windows through OpenGL; the choice's values are the platform's.
    static_assert(Platform::kOpenGLPresent == 3 && Platform::kSurfacePresent == 0);
    fPlatform.SetPresentDriver(fRenderDriver);

    auto* window = new MainAppWindow(*this, &fPlatform, frame);
    if (window->GetNativeWindow() == 0)
    {
        // Nothing else would tell a user at a terminal why the program ended at once.
        DebugPrint(0, nullptr, 0,
                   "The main window could not be made: no display (set DISPLAY, or SDL_VIDEODRIVER=dummy to "
                   "run without one)");
        // A program that could not show itself has failed to start.
        fStartupExitCode.store(1, std::memory_order_release);
        window->Quit();
        return nullptr;
    }
    window->AddHandler(looper_code::kQuitRequest, MainWindowCloseRequest, this);
    window->Run();
    window->OpenWindow();
    fMainWindow.store(window, std::memory_order_release);

    fonts->SetUIScale(static_cast<int32_t>(window->GetUIScale()));
    return window;
}

bool StandaloneApp::app_message_handler(void* data, PMessage* message)
{
    auto* app = static_cast<StandaloneApp*>(data);
    if (app == nullptr || message == nullptr) return false;
    switch (message->what)
    {
    case app_message::kArguments:
        app->HandleArguments(*message);
        return true;
    case app_message::kWindowCreated:
    {
        auto* window = static_cast<UIWindowBase*>(message->GetPointer("window"));
        app->InitializeApplication(window, nullptr);
        return true;
    }
    case app_message::kQuit:
        app->HandleQuit(*message);
        return true;
    case app_message::kAlert:
        app->HandleAlert(*message);
        return true;
    case app_message::kBlacklistNotice:
        app->HandleBlacklistNotice(*message);
        return true;
    case app_message::kOpenPanel:
        app->HandleFilePanel(*message, FilePanelKind::OpenFile);
        return true;
    case app_message::kFolderPanel:
        app->HandleFilePanel(*message, FilePanelKind::ChooseFolder);
        return true;
    case app_message::kSavePanel:
        app->HandleFilePanel(*message, FilePanelKind::SaveFile);
        return true;
    case app_message::kRunPanel:
    {
        void* panel = nullptr;
        if (message->FindPointer("filepanel", &panel) == 0)
            UIFilePanel::RunPrepared(panel, app->ShownMainWindow());
        return true;
    }
    case app_message::kReadyToRun:
    case app_message::kUpdateNotice:
    case app_message::kWelcome:
        return true;
    default:
        if (!AudioDeviceCommands::IsCommand(message->what)) return false;
        app->HandleAudioDeviceCommand(*message);
        return true;
    }
}

void StandaloneApp::HandleAudioDeviceCommand(const PMessage& message)
{
    TESKEditor* editor = Editor();
    AudioRenderer* renderer = editor != nullptr ? editor->GetAudioRenderer() : nullptr;
    if (renderer == nullptr) return;
    // Made for each command: the editor it works on may have gone since the last one.
    AudioDeviceCommands::Hooks hooks;
    hooks.modifiers = [this] { return fPlatform.GetModifiers(); };
    // The pool has decoded the clips again at the new rate: the audio phrases are fitted to their files'
    // new length and the song view is laid out anew, on the window's thread.
    hooks.rateChanged = [this]
    {
        UIWindowBase* window = MainWindow();
        if (window == nullptr) return;
        window->PostLambda(
            [this](PMessage*, void*)
            {
                TESKEditor* current = Editor();
                Song* song = current != nullptr ? current->GetSong() : nullptr;
                if (song == nullptr || !SongHasAudioTrack(*song)) return true;
                song->UpdateAudioPhrases();
                if (SongView* view = SongEditorContext::SongViewOf(current)) view->RebuildLayout();
                return true;
            });
    };
    hooks.showControlPanelHint = [this](const char* text)
    {
        AudioSettingsPage* page = AudioSettingsPage::Current();
        UIWindowBase* window = MainWindow();
        if (page == nullptr || window == nullptr || page->ControlPanelButton() == nullptr) return;
        PMessage hint(settings_rows::kHintsCode);
        hint.AddPointer("button", page->ControlPanelButton());
        hint.AddString("text", text);
        ShowSettingsPageHint(*window, hint);
    };
    AudioDeviceCommands commands(*renderer, editor->Options(), fAudioPage, std::move(hooks));
    // The first command starts from the device open now: each command refreshes only what it changes.
    if (fAudioPage.devices.empty()) commands.FillPageFromDevice();
    commands.Handle(message);
    ShowAudioPage();
}

void StandaloneApp::ShowStartupAudioDevice()
{
    // The page was made with the window, before the start-up opened the device: it read the stored API (a
    // first start's names none of this system's) and a device not open yet, and no driver tells of a device
    // that opened as asked.
    fApplication.PostLambda(
        [this](PMessage*, void*)
        {
            // A quit may meanwhile have begun on the main thread, which deletes the editor.
            const std::lock_guard<std::mutex> inUse(fEditorInUseLock);
            TESKEditor* editor = Editor();
            AudioRenderer* renderer = editor != nullptr ? editor->GetAudioRenderer() : nullptr;
            if (renderer == nullptr) return true;
            AudioDeviceCommands commands(*renderer, editor->Options(), fAudioPage, {});
            commands.FillPageFromDevice();
            ShowAudioPage();
            return true;
        });
}

void StandaloneApp::ShowAudioPage()
{
    AudioSettingsPage* page = AudioSettingsPage::Current();
    if (page == nullptr) return;
    // The page belongs to its window: it is changed only while that window is ours.
    UIElementWindow* window = page->Window();
    const uint64_t showing = fAudioPageShowings->fetch_add(1, std::memory_order_acq_rel) + 1;
    if (window == nullptr || window->TryLockWindow())
    {
        page->Show(fAudioPage);
        if (window != nullptr) window->UnlockWindow();
        return;
    }
    // Another thread holds the window (it draws, or the menu the command came from is closing): the window's
    // own thread shows the page as this command left it once the window is free. Dropped, the user would see
    // the device they left (with its menus) while the one they chose plays, until the next command.
    auto* looper = dynamic_cast<UIWindowBase*>(window);
    if (looper == nullptr) return;
    looper->PostLambda(
        [looper, state = fAudioPage, showings = fAudioPageShowings, showing](PMessage*, void*)
        {
            if (!looper->LockWindow()) return true;
            // Read under the lock: a later showing is then either counted already (and shown by itself) or
            // waits for this one.
            AudioSettingsPage* current = AudioSettingsPage::Current();
            if (showings->load(std::memory_order_acquire) == showing && current != nullptr &&
                current->Window() == static_cast<UIElementWindow*>(looper))
                current->Show(state);
            looper->UnlockWindow();
            return true;
        });
}

void StandaloneApp::HandleArguments(PMessage& message)
{
    const char* argument = message.GetString("argv", 1);
    if (argument == nullptr || argument[0] == '-') return;
    TESKEditor* editor = Editor();
    UIWindowBase* window = editor != nullptr ? editor->GetWindow() : nullptr;
    if (editor == nullptr || window == nullptr || !editor->IsReady())
    {
        std::lock_guard lock(fPendingMutex);
        fPendingFile.SetTo(argument);
        return;
    }
    // The editor's own prompt; a cancelled one keeps the current composition.
    if (!editor->AskSaveChanges()) return;
    PMessage open(app_message::kOpenFile);
    open.AddString("file", argument);
    window->PostMessage(&open);
}

void StandaloneApp::HandleQuit(PMessage& message)
{
    // Read and handed on; the shutdown does the same with either value.
    const bool noStatus = message.GetBool("nostatus");
    TESKEditor* editor = Editor();
    UIWindowBase* window = editor != nullptr ? editor->GetWindow() : nullptr;
    if (editor == nullptr || window == nullptr)
    {
        CleanupApplication(fOptions.log);
        return;
    }
    // The windows belong to the main thread: the shutdown that closes them runs there.
    window->RunOnWindowThread(
        [this, noStatus]
        {
            (void)noStatus;
            CleanupApplication(fOptions.log);
        });
}

void StandaloneApp::HandleAlert(PMessage& message)
{
    const char* title = message.GetString("title", 0);
    const char* text = message.GetString("msg", 0);
    ShowAlertBox(fPlatform, AlertOwner(), MessageBoxIcon::Error,
                 title != nullptr ? title : kDefaultAlertTitle, text != nullptr ? text : kDefaultAlertText);
}

void StandaloneApp::HandleBlacklistNotice(PMessage& message)
{
    const char* text = message.GetString("msg", 0);
    if (text == nullptr || *text == 0) return;
    TESKEditor* editor = Editor();
    UIWindowBase* window =
        editor != nullptr && editor->GetWindow() != nullptr ? editor->GetWindow() : MainWindow();
    // The window's own message box, over the editor it is about; nothing waits for its OK, so the window's
    // messages and the rest of the start go on while the user reads it.
    if (window != nullptr && window->ShowAlert(app_message::kBlacklistNoticeTitle, text, {})) return;
    fPlatform.ShowMessageBox(MessageBoxIcon::Warning, MessageBoxButtons::OK,
                             app_message::kBlacklistNoticeTitle, text);
}

bool StandaloneApp::BlacklistNotice(void* data, PMessage* message)
{
    auto* app = static_cast<StandaloneApp*>(data);
    if (app == nullptr || message == nullptr) return false;
    app->HandleBlacklistNotice(*message);
    return true;
}

UIElementWindow* StandaloneApp::AlertOwner() const
{
    return fOptions.alertsInMainWindow ? ShownMainWindow() : nullptr;
}

UIKitWindow* StandaloneApp::ShownMainWindow() const
{
    if (!fApplication.IsRunning() || fApplication.IsQuitting()) return nullptr;
    UIWindowBase* window = MainWindow();
    if (window == nullptr) return nullptr;
    // Compared, never followed: the pointer outlives the window for a moment at the end of the run.
    for (UIKitWindow* live : UIKitWindow::LiveWindows())
        if (live == window) return live->IsHidden() ? nullptr : live;
    return nullptr;
}

PString StandaloneApp::RunFilePanel(const file_panel_request& request)
{
    return fOptions.filePanel ? fOptions.filePanel(request) : RunDesktopFilePanel(request);
}

void StandaloneApp::HandleFilePanel(PMessage& message, FilePanelKind kind)
{
    file_panel_request request;
    request.kind = kind;
    const int32_t reply = message.GetInt32("message");
    request.folder.SetTo(message.GetString("path", ""));
    request.filters.SetTo(message.GetString("filters", ""));
    request.title.SetTo(message.GetString("title", ""));
    if (kind == FilePanelKind::SaveFile) request.fileName.SetTo(message.GetString("fname", ""));
    auto* looper = static_cast<PLooper*>(message.GetPointer("looper"));
    request.asker = looper;
    // A looper that is no window has nowhere to show the program's own prompt: the main window shows it.
    if (dynamic_cast<UIElementWindow*>(looper) == nullptr)
        if (UIKitWindow* window = ShownMainWindow()) request.asker = window;
    void* handler = nullptr;
    void* handlerData = nullptr;
    if (kind != FilePanelKind::SaveFile && message.FindPointer("handler", &handler) == 0)
        message.FindPointer("handlerdata", &handlerData);

    const PString chosen = RunFilePanel(request);
    if (!chosen.IsEmpty() && looper != nullptr)
    {
        PMessage answer(static_cast<uint32_t>(reply));
        answer.AddString("file", chosen);
        if (handler != nullptr)
        {
            answer.callback = reinterpret_cast<PLooperHandler>(handler);
            answer.callback_data = handlerData;
        }
        looper->PostMessage(&answer);
    }
    // The pointer may still show the busy cursor the request was made with.
    if (kind != FilePanelKind::SaveFile && fNativeWindow != 0)
        fPlatform.SetCursor(static_cast<kit_window>(fNativeWindow), 0);
}
