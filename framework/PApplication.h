#pragma once

#include "framework/FourCC.h"
#include "framework/MainThreadQueue.h"
#include "framework/PFile.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "framework/PString.h"
#include "framework/SettingsStore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// The marker of the settings file's compressed block (bytes "tteS" in the file).
inline constexpr uint32_t kSettingsBlockMarker = FourCC("Sett");
// Where the shells keep the settings file: <data folder>/Settings/settings.
inline constexpr const char* kSettingsFolderName = "Settings";
inline constexpr const char* kSettingsFileName = "settings";

inline constexpr const char* kSettingsWriteErrorCaption = "File Write Error";
inline constexpr const char* kSettingsWriteErrorFormat = "Cannot save settings file into\n%s";
// A settings file that cannot be read is moved aside under this suffix before anything can replace it, and
// the user is told once where it went.
inline constexpr const char* kDamagedSettingsSuffix = kDamagedFileSuffix;
inline constexpr const char* kDamagedSettingsCaption = "Settings Not Read";
inline constexpr const char* kDamagedSettingsFormat =
    "The settings file could not be read. The program starts with default settings and keeps the damaged "
    "file as\n%s";
inline constexpr const char* kDamagedSettingsKeptFailedFormat =
    "The settings file could not be read, and it could not be kept aside either:\n%s\nIt is left as it is; "
    "the settings are saved beside it with the suffix \".new\".";
// A settings file that is there but could not be read at all (no access, a link that leads nowhere, a folder
// in its place, over the size limit) holds settings the program never saw: it is never written over. The
// settings are saved to the same path plus this suffix instead ("settings.new"), which the next start reads
// while the old file still cannot be read.
inline constexpr const char* kNewSettingsSuffix = ".new";
inline constexpr const char* kUnreadSettingsFormat =
    "The settings file could not be read and is left as it is:\n%s\nThe settings are saved as\n%s";
// No settings file comes near this; a larger one is not read.
inline constexpr int64_t kMaxSettingsFileSize = int64_t(1) << 24;

// The one application object of the process: the looper "APP", the holder of the well-known folders and the
// owner of the settings message, the process-wide store of preferences that is read from the settings file
// at start and written back at the end of a successful start and at shutdown. It also owns the queue of jobs
// for the main (window) thread.
//
// Inside a host nothing here ends the process: every failure is returned to the caller, and folders are
// always used as explicit paths (the current directory is never changed).
class PApplication : public PLooper
{
public:
    // Posts the quit message to the main thread's event loop; returns what the posting call returned
    // (non-zero when posted).
    using QuitPoster = std::function<int32_t(uint32_t mainThreadId)>;
    // Replaces every "theme" entry of the settings with a nested "theme" message holding the current theme.
    using ThemeStore = std::function<void(PMessage& settings)>;

    // Registers app_message_handler for every code and fills the folders from the system: documents folder,
    // public documents folder (on Linux the data root, under which the "VelquorV6" data folder lies) and the
    // temporary folder (the documents folder when the system's is empty or longer than 260 bytes). text:
    // the standalone's signature, empty in the plug-in; postQuit: Quit also ends the main thread's event
    // loop (false in the plug-in). Becomes the application that Current() returns.
    PApplication(const char* text, bool postQuit);
    // Drops the queued jobs unrun (releasing their waiters), stops the looper thread, saves the settings
    // (final) unless a final save was asked for or no settings file was named, and stops being Current().
    // Not from one of its own jobs or handlers.
    ~PApplication() override;

    // The live application, the most recently made one when several live (a host with several plug-in
    // instances); null when none lives. Any thread.
    static PApplication* Current();

    // PLooper::Run, then records the calling thread as the main thread. 0, or thread_code::kFailedThreadId
    // when the looper thread could not be made.
    uint32_t Run() override;
    // PLooper::Quit (the application survives it). With postQuit set, then asks the installed quit poster to
    // end the main thread's loop and returns its result (0 without a poster); otherwise 0.
    int32_t Quit() override;

    // Reads the settings file at path into the settings message, unless path is the one already loaded
    // (null counts as ""), which returns 0 at once. The path is remembered either way; SaveSettings writes
    // there. A 'Sett' block is inflated first; any other file is read as a flat message. 0; -1 when the file
    // cannot be read (the settings stay as they were) or does not hold a readable message (the settings are
    // then empty, and the file, unless empty, is renamed to its name plus kDamagedSettingsSuffix, with one
    // warning saying so, so that the next save cannot destroy it). A file that is there but cannot be read
    // (or kept aside) makes the saves go to path plus kNewSettingsSuffix; that file, when it reads, gives the
    // settings (and 0).
    int32_t LoadSettings(const char* path);
    // Writes the settings message as a compressed 'Sett' block to the settings path (or, while the file there
    // was not read, beside it under kNewSettingsSuffix, warning once), creating its folder,
    // through a temporary file renamed over the old one. Records final as the saved flag first, so after a
    // failed final save the destructor does not try again. 0; -1 after alerting "File Write Error" /
    // "Cannot save settings file into\n<path>" (the old file is then untouched).
    int32_t SaveSettings(bool final);
    // SaveSettings without its failure alert, for a caller that tells the failure in its own words: 0;
    // PFILE_ERROR_NOT_OPEN when the file could not be opened for writing (it is read-only, there is no
    // access, no folder can hold it); -1 when writing it failed (the disk is full). The old file is
    // untouched.
    int32_t WriteSettingsFile(bool final);
    // The file the saves write: the settings path, or the one beside it while the file there was not read.
    PString SettingsSavePath() const;
    // The main editor's start-up (final false) and shutdown (final true) saves: stores the colour theme
    // through the installed theme store, then SaveSettings.
    int32_t StoreThemeAndSaveSettings(bool final);
    // Calls the installed theme store on the settings message; nothing without one.
    void StoreTheme();
    // Installed by the UI's colour manager. Any thread.
    void SetThemeStore(ThemeStore store);

    // The preferences, safe to read and change from any thread (several plug-in instances of one process
    // share them).
    SettingsStore& Settings() { return fSettings; }
    const SettingsStore& Settings() const { return fSettings; }
    PString SettingsPath() const;
    bool SettingsSaved() const { return fSettingsSaved.load(std::memory_order_acquire); }

    // Chooses the data folder as the shells do: "VelquorV6" under the alternative data root when that
    // folder exists, else under the public documents folder (the data root), created when missing. Stores
    // it and returns 0; -1 when there is none and none can be made: the caller reports "Startup Error" and
    // fails its start.
    int32_t ChooseDataFolder();
    // <data folder>/Settings/settings; empty while there is no data folder.
    PString DefaultSettingsPath() const;

    PString GetDataFolder() const;
    void SetDataFolder(const char* folder);
    PString AlternativeDataRoot() const;
    void SetAlternativeDataRoot(const char* root);
    PString DocumentsFolder() const;
    PString PublicDocumentsFolder() const;
    PString TemporaryFolder() const;
    const PString& ConstructorText() const { return fConstructorText; }
    bool PostsQuit() const { return fPostQuit; }

    // The thread that called Run (the host's UI thread in the plug-in); 0 before Run.
    uint32_t MainThreadId() const { return fMainThread.load(std::memory_order_acquire); }
    bool IsMainThread() const;

    // The jobs for the main thread; RunPendingJobs runs them.
    MainThreadQueue& Jobs() { return *fJobs; }
    // Installed by the window layer; used by Quit when postQuit is set. Any thread.
    void SetQuitPoster(QuitPoster poster);

private:
    void ShutDownJobs();

    PString fDocumentsFolder;
    PString fPublicDocumentsFolder;
    PString fTemporaryFolder;
    PString fConstructorText;
    bool fPostQuit;

    mutable std::mutex fFoldersMutex;
    PString fDataFolder;            // guarded by fFoldersMutex
    PString fAlternativeDataRoot;   // guarded by fFoldersMutex
    PString fSettingsPath;          // guarded by fFoldersMutex
    bool fSettingsUnread = false;   // guarded by fFoldersMutex: the file at fSettingsPath was there, not read
    bool fUnreadSaveWarned = false; // guarded by fFoldersMutex

    SettingsStore fSettings;
    std::atomic<bool> fSettingsSaved{false};

    std::unique_ptr<MainThreadQueue> fJobs;
    std::atomic<uint32_t> fMainThread{0};

    mutable std::mutex fHooksMutex;
    QuitPoster fQuitPoster; // guarded by fHooksMutex
    ThemeStore fThemeStore; // guarded by fHooksMutex
};

// Runs the application's due main-thread jobs; nothing for a null or quitting application. The window layer
// calls it on the main thread when it receives message kRunPendingJobsMessage (2024).
void RunPendingJobs(PApplication* application);

// The application's handler for every code. The plug-in's handles nothing; the standalone registers its own
// in front of it.
bool app_message_handler(void* data, PMessage* message);
