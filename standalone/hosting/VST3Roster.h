#pragma once

#include "framework/PLock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class VST3Plugin;

// The process-wide VST3 host: every operation on an instance outside audio processing runs as a job on the
// application's main thread, and a failed load is reported to the user once. Made on first use, never
// deleted.
class VST3Roster
{
public:
    static VST3Roster* Get();

    // The alert texts of a failed load are cut to this many characters.
    static constexpr size_t kMaxAlertText = 511;

    // Null when the load failed (reported, the instance deleted) or the main thread refused the job. An
    // info-only caller gets the instance whatever its status and deletes it itself.
    VST3Plugin* CreateVSTiPluginObjectInOwnThread(const char* modulePath, int32_t start, bool infoOnly);
    // Hands the instance to the audio renderer: its time information and its start at the device's rate and
    // block size.
    void StartVSTiPluginInAppThread(VST3Plugin* instance);
    void DeleteVSTiPluginObjectInOwnThread(VST3Plugin* instance);
    // Does not wait: 0 at once.
    int32_t OpenEditorWindow(VST3Plugin* instance);
    void ForceCloseEditorWindow(VST3Plugin* instance);
    // The caller frees data with free(); both are null and 0 when nothing came back.
    void GetPluginStateSync(VST3Plugin* instance, void** data, int32_t* size);
    void SetPluginStateSync(VST3Plugin* instance, const void* data, int32_t size);
    void GetPluginStateAsync(VST3Plugin* instance, std::function<void(void* data, int32_t size)> callback);
    // data must stay valid until the callback has run.
    void SetPluginStateAsync(VST3Plugin* instance, const void* data, int32_t size,
                             std::function<void()> callback);

    // The installed VST3 modules (the standard VST3 folders), our own plug-in left out. Paths keep their '/'.
    static void CollectModulePaths(std::vector<std::string>* list);
    // Describes one module (scan step): registers it as available and, for an instrument, writes its
    // instrument definition file (always with overwrite, else only when it has none). A module that cannot be
    // described is told to the callback ("Plug-in crashed" or "Generic load error. Cannot instantiate."),
    // followed by a pause. False when it could not be described.
    using MessageCallback = void (*)(void* object, const char* text);
    bool LoadVSTiPlugin(const char* modulePath, MessageCallback callback, void* object, bool overwrite,
                        bool infoOnly);
    // The pause after a failed description (one second); tests shorten it.
    void SetFailurePause(int64_t micros) { fFailurePauseMicros.store(micros); }

    // The text a failed load is reported with.
    static std::string LoadFailureText(const char* modulePath, int32_t status, const std::string& errorText);

    // Told, on the main thread, when a plug-in switched to another program itself (its editor's pick of its
    // program-change parameter, or a program it loaded). The standalone passes it on to the selectors.
    using ProgramListener = std::function<void(VST3Plugin* plugin)>;
    void SetProgramListener(ProgramListener listener);
    void ProgramChanged(VST3Plugin* plugin);

    // Taken by whoever walks the loaded plug-ins; none of the roster's own operations takes it.
    PLock& Lock() { return fLock; }
    // The preference "openvstiw".
    void SetOpenEditorOnLoad(int32_t open) { fOpenEditorOnLoad.store(open); }
    int32_t OpenEditorOnLoad() const { return fOpenEditorOnLoad.load(); }

private:
    VST3Roster() = default;

    PLock fLock;
    std::mutex fProgramListenerMutex;
    ProgramListener fProgramListener; // guarded by fProgramListenerMutex
    std::atomic<int32_t> fOpenEditorOnLoad{0};
    std::atomic<int64_t> fFailurePauseMicros{1'000'000};
};
