#pragma once

#include "framework/PLock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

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

    // The text a failed load is reported with.
    static std::string LoadFailureText(const char* modulePath, int32_t status, const std::string& errorText);

    // Taken by whoever walks the loaded plug-ins; none of the roster's own operations takes it.
    PLock& Lock() { return fLock; }
    // The preference "openvstiw".
    void SetOpenEditorOnLoad(int32_t open) { fOpenEditorOnLoad.store(open); }
    int32_t OpenEditorOnLoad() const { return fOpenEditorOnLoad.load(); }

private:
    VST3Roster() = default;

    PLock fLock;
    std::atomic<int32_t> fOpenEditorOnLoad{0};
};
