#pragma once

#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PRect.h"
#include "framework/PString.h"
#include "standalone/AudioDeviceCommands.h"
#include "standalone/FilePanels.h"
#include "standalone/StandaloneEditorKeys.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class MIDIDeviceManager;
class MIDIDevicePlayback;
class PluginScanCommands;
struct StartupAudioDevice;
class PApplication;
class PMessage;
class Platform;
class TESKEditor;
class UIElementWindow;
class UIKitWindow;
class UIWindowBase;

// The codes of the application messages the standalone itself posts or serves.
namespace app_message
{
inline constexpr uint32_t kArguments = FourCC("_ARG");
inline constexpr uint32_t kReadyToRun = FourCC("_RTR");
inline constexpr uint32_t kWindowCreated = FourCC("_AWC");
inline constexpr uint32_t kQuit = FourCC("QWIT");
inline constexpr uint32_t kAlert = FourCC("Alrt");
// The start-up's notice that a plug-in which took the last scan down is on the blacklist now ("msg"), posted
// to the main window once it is built (the application shows one it gets the same way).
inline constexpr uint32_t kBlacklistNotice = FourCC("BlkL");
inline constexpr const char* kBlacklistNoticeTitle = "Plug-in crashed during scanning";
inline constexpr uint32_t kOpenPanel = FourCC("open");
inline constexpr uint32_t kFolderPanel = FourCC("opnD");
inline constexpr uint32_t kSavePanel = FourCC("save");
inline constexpr uint32_t kRunPanel = FourCC("panl");
inline constexpr uint32_t kUpdateNotice = FourCC("UpdM");
inline constexpr uint32_t kWelcome = FourCC("Welc");
inline constexpr uint32_t kOpenFile = FourCC("Open");
} // namespace app_message

// The shutdown's settings save tells a settings file that would not open (read-only, no access) from one that
// could not be written (a full disk); %s is the file's path.
inline constexpr const char* kSettingsNotOpenedCaption = "Settings file error";
inline constexpr const char* kSettingsNotOpenedFormat =
    "Cannot save settings file:\n\n%s\n\nMake sure Velquor has write permission in Documents/VelquorV6!";
inline constexpr const char* kSettingsNotWrittenCaption = "Settings file write error";
inline constexpr const char* kSettingsNotWrittenFormat =
    "Cannot write into settings file:\n\n%s\n\nMake sure Velquor has write permission in "
    "Documents/VelquorV6!";

// Alerts (a warning) what a failed settings save at the shutdown says: status is
// PApplication::WriteSettingsFile's; nothing for 0.
void ReportShutdownSettingsSave(int32_t status, const PString& path);

// The standalone program around the one application object: it opens the main window, serves the
// application's messages on its looper and brings the main editor up and down. The entry owns both the
// application object and this one; the application object is a PApplication whose looper runs the start-up
// while the main thread runs the window's event loop.
class StandaloneApp
{
public:
    static constexpr const char* kSignature = "x-vnd.Velquor";
    static constexpr const char* kInitialSignature = "application/x-vnd-app";
    static constexpr const char* kWindowName = "appwindow";
    static constexpr const char* kWindowTitle = "Velquor";
    static constexpr const char* kRunningTitle = "Velquor v6.2.0 (x64)";
    static inline const PRect kDefaultFrame{50, 50, 1250, 850};
    // The 2 s pauses after a device that would not open (the user reads the start-up log meanwhile).
    static constexpr int32_t kDeviceFailurePauseMillis = 2000;

    // A line of the start-up and shutdown logs: text and level (0 step begins, 1 step done, 3 and 259
    // errors). The program passes one that does nothing.
    using LogCallback = std::function<void(const char* text, int32_t level)>;
    // Sees every start-up log hook line (step text, status) besides the splash.
    using StartupLogObserver = std::function<void(const char* text, const char* status)>;
    using SleepFunction = std::function<void(int32_t milliseconds)>;

    struct Options
    {
        SleepFunction sleep;                // null: the real sleep
        StartupLogObserver startupObserver; // null: nobody but the splash
        LogCallback log;                    // the log of start-up and shutdown; null: none
        // Runs once the main window has shown its first frame of the built editor; null: nothing.
        std::function<void()> firstFrameObserver;
        FilePanelRunner filePanel;                // null: zenity's file chooser
        MIDIDeviceManager* midiDevices = nullptr; // null: the process-wide manager over the system's MIDI
        // The application's alerts ('Alrt') in a modal layer of the main window (the program's own choice);
        // off, the platform's message box, which a headless platform answers by itself.
        bool alertsInMainWindow = false;
    };

    StandaloneApp(PApplication& application, Platform& platform, Options options);
    ~StandaloneApp();
    StandaloneApp(const StandaloneApp&) = delete;
    StandaloneApp& operator=(const StandaloneApp&) = delete;

    // The live standalone object, or null.
    static StandaloneApp* Current();

    // Registers the handler, runs the looper, opens the main window, posts '_AWC' and runs the event loop
    // on the calling (main) thread until the program quits. 0, also at once when no window could be made.
    int32_t Run();
    // The main window, or null when none can be made. Main thread.
    UIWindowBase* CreateAppWindow();

    // The application's handler for every code; true when handled or accepted, false for any other code.
    static bool app_message_handler(void* data, PMessage* message);

    // ---- start-up and shutdown (StandaloneStartup.cpp, StandaloneShutdown.cpp)
    // Finds the data folder and loads the settings: 0, or -1 after the "Startup Error" alert (the entry then
    // ends the process with -1).
    int32_t LoadPreferences(const LogCallback& log);
    // A new data folder gets its copy of the bundled libraries on a thread of its own while the window and
    // the editor are made (each file goes to the disk before it takes its name, which takes a while); the
    // editor's start seeds the folder again once the thread is joined, and finds every file in place.
    void StartDataFolderSeeding();
    void JoinDataFolderSeeding();
    // The start on the looper thread: fonts, theme, the main editor with its libraries, sound fonts and
    // preview step (the editor's start-up job), the devices, the editor window and the loaders.
    void InitializeApplication(UIWindowBase* window, const LogCallback& log);
    // Asks to save a changed composition, ends the editor, writes the settings and quits. Returns early,
    // without quitting, when the user cancels or saving fails; runs to the end at most once.
    void CleanupApplication(const LogCallback& log);

    PApplication& Application() { return fApplication; }
    Platform& GetPlatform() { return fPlatform; }
    UIWindowBase* MainWindow() const { return fMainWindow.load(std::memory_order_acquire); }
    // The main window while it is shown and the application runs, which shows the alerts when the options
    // ask for that; else null.
    UIElementWindow* AlertOwner() const;
    // The main window while it is shown and the application runs; else null.
    UIKitWindow* ShownMainWindow() const;
    TESKEditor* Editor() const { return fEditor.load(std::memory_order_acquire); }
    uint64_t NativeWindow() const { return fNativeWindow; }
    PString PendingFile() const;
    // 0 the default renderer, 3 the alternative one: chosen as the main window is made.
    uint8_t RenderDriver() const { return fRenderDriver; }
    // Whether the shutdown has gone past its point of no return.
    bool ShutdownStarted() const { return fShutdownCounter.load(std::memory_order_acquire) > 0; }
    // How often a play start warned that audio is not set up.
    int32_t AudioWarnings() const { return fAudioWarnings.load(std::memory_order_acquire); }
    // The MIDI devices the program opens and closes.
    MIDIDeviceManager& MIDIDevices() const;
    // Whether the start-up has run to its end (the audio device opened after the window build included).
    bool StartupFinished() const { return fStartupFinished.load(std::memory_order_acquire); }
    // Whether the start-up found an exit code for the process (no editor window): 0 when none.
    int32_t StartupExitCode() const { return fStartupExitCode.load(std::memory_order_acquire); }
    // The quit request of the close button, Alt+F4 and the quit signals: the shutdown runs as soon as the
    // start-up is over, and the start-up no longer waits meanwhile (its pauses end, its alerts are answered).
    // Any thread.
    void RequestQuit();
    // A quit signal came, before its RequestQuit: nobody may be there to answer a question (a logout kills
    // the program after its grace time), so the shutdown keeps unsaved changes in a recovery file unasked
    // and closes a question open already. True when an earlier signal came, whose quit is under way: the
    // caller ends the program at once. Any thread.
    bool NoteQuitSignal();
    // Asked for, and not cancelled at the save prompt since.
    bool QuitRequested() const;

private:
    void HandleArguments(PMessage& message);
    void HandleQuit(PMessage& message);
    void HandleAlert(PMessage& message);
    // Shows the notice in the main window without waiting for its OK, else in the platform's box.
    void HandleBlacklistNotice(PMessage& message);
    static bool BlacklistNotice(void* data, PMessage* message);
    void HandleFilePanel(PMessage& message, FilePanelKind kind);
    // The audio device commands of the settings page and of the callback driver, on the editor's renderer
    // and preferences.
    void HandleAudioDeviceCommand(const PMessage& message);
    // The open audio settings page shows what the last command left: at once when its window is free, else on
    // the window's thread once it is.
    void ShowAudioPage();
    // The start-up's device, once open, on the page made before it opened; on the application looper, where
    // the commands run.
    void ShowStartupAudioDevice();
    PString RunFilePanel(const file_panel_request& request);
    void Sleep(int32_t milliseconds);
    // The start-up's pause after a device that would not open; it ends at once with a quit request.
    void PauseStartup(int32_t milliseconds);
    // The user kept the program at the save prompt.
    void QuitCancelled();
    // The shutdown past its question, run once: the editor and its threads end, the settings and the
    // libraries are written, the rosters go and the window and the application quit. Nothing is asked.
    void CloseDown(const LogCallback& log);
    void Log(const LogCallback& log, const char* text, int32_t level);
    // The start-up's audio device: the step's line and the choice at the device step, the opening itself
    // (with the wait after it that device switches make) once the window is built; then the editor's
    // preferences name the device it opened.
    void BeginAudioDevice();
    void OpenWantedAudioDevice();
    void OpenAudioDevice(const StartupAudioDevice& wanted);
    // A line of the audio device's opening: to the start-up log while it lasts, else to the observer alone
    // (the splash has gone by then; the lines still reach whoever watches the start).
    void WriteAudioDeviceLine(const char* text, const char* status);
    // A song started while the start-up still opens the device waits for it, at most timeout: a failing
    // device's pauses and alerts are the user's to read, and its alert is answered in the window that
    // waits here.
    void WaitForStartupAudioDevice(std::chrono::milliseconds timeout);
    void OpenMIDIDevices();
    // Gives the MIDI devices the editor's song, timecode settings, redraw and track notes-off.
    void ConnectMIDIDevices();
    // Attaches the MIDI devices to the editor's playback hub with the timer-driven device sequencer, and
    // gives them the editor's stop messages ("send_midistart", "send_mmc").
    void AttachMIDIDevicePlayback(TESKEditor& editor);
    // Takes them off the hub again and stops the timer; nothing is sent through the sequencer after it.
    void DetachMIDIDevicePlayback();
    // The editor's "send_midistart" and "send_mmc" as they are now, for the next song that stops.
    void ApplyMIDIStopMessages(TESKEditor& editor);
    // The hosted plug-ins' editor-window preferences ("openvstiw", "vst_editor_windows_always_on_top",
    // "send_keystroke_to_velquor") as they are now.
    void ApplyHostingOptions(TESKEditor& editor);
    void FinishStartupOrQuit();
    // The composition the start opens, chosen at the end of the editor's window build (lastSession is the
    // history's "LastSession.txt" as the start found it): false when a new one is made.
    bool ChooseStartupOpening(const PString& lastSession, PMessage* opening);
    // The settings' "lastsession": the current composition's file, or none for an untitled one.
    void RecordLastEditedComposition(TESKEditor& editor);
    // Alt+F4 on the main window asks to quit, the MIDI page's device choices open their devices, the
    // plug-in hosting options are stored, and the settings pages' plug-in commands, test tone and hints are
    // answered; these handlers are asked before the editor's.
    void AddCloseKey(UIWindowBase& window);
    static bool MIDIDeviceChoice(void* data, PMessage* message);
    static bool HostingOption(void* data, PMessage* message);
    // The plug-in page's and the menus' plug-in commands ('VSSc', 'VSAd', 'V3Sc', 'V31s' and the dialogs'
    // answers), and the settings pages' test tone ('TSTa') and hints ('morH').
    static bool PluginCommand(void* data, PMessage* message);
    static bool SettingsPageCommand(void* data, PMessage* message);
    // Makes the plug-in commands for the editor and registers the settings window with its pages.
    void ConnectPluginCommands(TESKEditor& editor);
    // The standalone's play start check, installed in the editor.
    void ConnectEditorPlayback(TESKEditor& editor);

    PApplication& fApplication;
    Platform& fPlatform;
    Options fOptions;
    std::atomic<UIWindowBase*> fMainWindow{nullptr};
    std::atomic<TESKEditor*> fEditor{nullptr};
    // Held by work of the application's thread that reads the editor's renderer unasked (the start-up's
    // device shown on the Audio page), and by the shutdown while it lets go of the editor: such work either
    // ends before the editor goes or finds none.
    std::mutex fEditorInUseLock;
    uint64_t fNativeWindow = 0;
    uint8_t fRenderDriver = 0;
    mutable std::mutex fPendingMutex;
    PString fPendingFile;     // guarded by fPendingMutex
    PString fBlacklistNotice; // guarded by fPendingMutex: found by the start, until the window shows it
    AudioDevicePageState fAudioPage; // the application looper's
    // Counts the showings of the page asked for: one handed to the window's thread is dropped when a later
    // one was asked for before it ran. Shared with those handed over, which may run after the application.
    std::shared_ptr<std::atomic<uint64_t>> fAudioPageShowings = std::make_shared<std::atomic<uint64_t>>(0);
    std::atomic<int32_t> fShutdownCounter{0};
    std::atomic<int32_t> fStartupExitCode{0};
    std::atomic<int32_t> fAudioWarnings{0};
    std::atomic<bool> fStartupFinished{false};
    mutable std::mutex fQuitMutex;
    std::condition_variable fQuitChanged;
    bool fQuitRequested = false; // guarded by fQuitMutex
    std::atomic<bool> fQuitBySignal{false};
    // The save question of a quit is open (main thread): a second quit asks nothing more.
    bool fAskingToQuit = false;
    bool fColoursAcquired = false;
    // The font manager's names as the program found them (it is the process's), put back at its end.
    std::optional<PFontManager::BindingState> fFontBindingsBefore;
    // The process's start-up flags as the program found them: the troubleshooter's choices and a modifier
    // held at the window's build are this start's, put back at its end.
    uint8_t fStartupFlagsBefore = 0;
    bool fMIDIConnected = false;                             // the MIDI devices' hooks reach this object
    std::unique_ptr<MIDIDevicePlayback> fMIDIDevicePlayback; // while attached to the editor's hub
    std::unique_ptr<PluginScanCommands> fPluginCommands;     // made with the editor
    StandaloneEditorKeys fEditorKeys;                        // the application looper's
    std::unique_ptr<StartupAudioDevice> fWantedAudioDevice;  // from the device step until it is opened
    std::mutex fDeviceStepMutex;
    std::condition_variable fDeviceStepChanged;
    bool fDeviceStepPending = false; // guarded by fDeviceStepMutex: chosen and not yet opened
    PString fOpenedHostAPI;          // what the start-up opened
    PString fOpenedAudioDevice;
    std::thread fSeeding; // started by the main thread, joined by the looper's start (or at the end)
};
