#pragma once

#include "framework/PThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class VST2Plugin;

// The process-wide VST2 host: loads, deletes and moves the state of plug-ins, every call on the main thread.
class VST2Roster
{
public:
    static VST2Roster* Get();

    // Null when the load failed (told to the user unless quiet, the object deleted) or the main thread
    // refused the job. A quiet caller gets the object whatever its status and deletes it itself.
    VST2Plugin* LoadPlugin(const char* path, bool start, bool quiet);
    void DeletePlugin(VST2Plugin* plugin);
    // A copy of the plug-in's state; while a delayed state waits for it, that state (the one it will hold).
    std::string GetPluginState(VST2Plugin* plugin);
    // Applies the state on the main thread and waits for it. A plug-in whose name holds "Battery" takes its
    // state only a second later (it drops a state given at once): the data are copied and the caller goes on;
    // meanwhile its state reads as the copy, so a save, a history step or a copied track in that second keep
    // what it was given. A plug-in deleted before then has nothing to take it: the copy goes with it.
    void SetPluginState(VST2Plugin* plugin, const void* data, int32_t size);
    static constexpr int64_t kDelayedStateMicros = 1000000;
    // The delayed states not applied yet.
    int32_t CountDelayedStates();

    static std::string LoadFailureText(const char* path, int32_t status);

    // ---- the folder scan
    // Appends the VST2 libraries (".so" files) below the folder to the found-file list, depth folders deep;
    // folders whose names start with '.' are passed over, and so is the program's own plug-in.
    void ScanFolder(const std::string& folder, int32_t depth);
    void ClearFoundFiles() { fFoundFiles.clear(); }
    // The found file at index, or null.
    const char* GetFoundFile(int32_t index) const;
    int32_t FoundFileCount() const { return static_cast<int32_t>(fFoundFiles.size()); }
    // Describes one library: registers it as available and, for an instrument, writes its definition file
    // (always with force, else only when none exists). A failure is told through progress (and waits a
    // second when there is one) and, with reportErrors, as an alert. Call it off the main thread.
    bool ScanPluginFile(const std::string& path, const std::function<void(const std::string&)>& progress,
                        int32_t* uniqueId, bool sharedInstance, bool force, bool reportErrors);

    // ---- editor windows (made when a plug-in loads, destroyed when it is deleted)
    // Shows the plug-in's editor window on the main thread: at once when called there, else queued.
    void OpenEditorWindow(VST2Plugin* plugin);
    // The plug-in asks for a client area of width x height; queued from other threads.
    void SizeEditorWindow(VST2Plugin* plugin, int32_t width, int32_t height);
    bool IsEditorOpen(VST2Plugin* plugin);
    // The close button: the window is hidden and leaves the open list (main thread).
    void EditorCloseRequested(VST2Plugin* plugin);
    // A key typed in an editor window, passed on when "send_keystroke_to_velquor" says so (main thread).
    void EditorKeyDown(int32_t key);
    // Where passed-on keys go: the main window's key handling, set up by the standalone.
    void SetKeystrokeTarget(std::function<void(int32_t key)> target);
    // A plug-in's editor window was made; it is going away (it leaves the open list too).
    void AddEditor(VST2Plugin* plugin);
    void ForgetEditor(VST2Plugin* plugin);
    void SetOpenEditorOnLoad(bool open) { fOpenEditorOnLoad.store(open); }
    bool OpenEditorOnLoad() const { return fOpenEditorOnLoad.load(); }
    // ---- programs
    // The plug-in's current program name (effGetProgramName), at most size - 1 bytes, into name, which is
    // cleared first; on the main thread, waiting.
    void GetProgramName(VST2Plugin* plugin, char* name, int32_t size);
    // Told, on the thread the plug-in reported from, when a plug-in switched to another program itself (its
    // own editor), with the plug-in's editor cookie. The standalone passes it on to every selector playing on
    // the plug-in.
    using ProgramListener = std::function<void(VST2Plugin* plugin, void* cookie)>;
    void SetProgramListener(ProgramListener listener);
    void ProgramChanged(VST2Plugin* plugin);

    // Stops the idle thread and empties the open list (at shutdown).
    void Shutdown();

private:
    VST2Roster();
    void DoOpenEditorWindow(VST2Plugin* plugin);
    static uint32_t IdleThreadEntry(void* self);
    void RunIdleThread();
    // Main thread: applies the delayed states that are due.
    void ApplyDueStates();

    struct DelayedState
    {
        VST2Plugin* plugin = nullptr;
        std::vector<uint8_t> data;
        int64_t due = 0; // SystemTimeMicros
    };

    std::vector<std::string> fFoundFiles;
    std::recursive_mutex fLock; // guards fOpenEditors
    std::vector<VST2Plugin*> fOpenEditors;
    std::vector<VST2Plugin*> fEditors; // every plug-in with a window, so a queued resize finds it alive
    // Guarded by fLock; a plug-in's entries leave on the main thread before it is deleted there.
    std::vector<DelayedState> fDelayedStates;
    std::atomic<bool> fStop{false};
    PThread fIdleThread;
    bool fIdleThreadRunning = false;
    std::function<void(int32_t)> fKeystrokeTarget; // main thread
    std::atomic<bool> fOpenEditorOnLoad{false};
    std::mutex fProgramListenerMutex;
    ProgramListener fProgramListener; // guarded by fProgramListenerMutex
};
