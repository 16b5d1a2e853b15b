#pragma once

#include <cstdint>
#include <string>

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
    // A copy of the plug-in's state.
    std::string GetPluginState(VST2Plugin* plugin);
    void SetPluginState(VST2Plugin* plugin, const void* data, int32_t size);

    static std::string LoadFailureText(const char* path, int32_t status);

private:
    VST2Roster() = default;
};
