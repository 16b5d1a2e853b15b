#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _LADSPA_Descriptor;

// The folders a LADSPA host searches, in order: those of $LADSPA_PATH (colon-separated) when it is set,
// else /usr/lib/ladspa and /usr/local/lib/ladspa.
std::vector<std::string> LadspaSearchPath();

// One plug-in of a LADSPA library, the library kept open for as long as the plug-in or an instance of it
// lives. Opening it (dlopen) belongs to the owner's thread, never the audio thread.
class LadspaPlugin
{
public:
    // The plug-in of that label in the first library of that file name on the search path; null with the
    // reason in error when there is none.
    static std::shared_ptr<LadspaPlugin> Open(const std::string& fileName, const std::string& label,
                                              std::string* error);
    ~LadspaPlugin();
    LadspaPlugin(const LadspaPlugin&) = delete;
    LadspaPlugin& operator=(const LadspaPlugin&) = delete;

    const _LADSPA_Descriptor& Descriptor() const { return *fDescriptor; }
    const std::string& Path() const { return fPath; }
    // The port of that name, -1 for none.
    int32_t Port(const std::string& name) const;

private:
    LadspaPlugin(void* library, const _LADSPA_Descriptor* descriptor, std::string path);

    void* fLibrary;
    const _LADSPA_Descriptor* fDescriptor;
    std::string fPath;
};

// A running instance of a plug-in. Its control ports read values it keeps, starting at each port's default
// and clamped to the port's bounds; audio ports read and write the caller's buffers. Construction,
// Activate and destruction allocate; SetControl, ConnectAudio and Run do not, so the audio thread may call
// them.
class LadspaInstance
{
public:
    LadspaInstance(std::shared_ptr<LadspaPlugin> plugin, int32_t sampleRate);
    ~LadspaInstance();
    LadspaInstance(const LadspaInstance&) = delete;
    LadspaInstance& operator=(const LadspaInstance&) = delete;

    // False when the plug-in refused to instantiate at that rate.
    bool Ok() const { return fHandle != nullptr; }
    void SetControl(int32_t port, float value);
    void ConnectAudio(int32_t port, float* buffer);
    // Clears the plug-in's state (a reverb's tail) and starts it anew.
    void Activate();
    void Run(int32_t frames);

private:
    std::shared_ptr<LadspaPlugin> fPlugin;
    void* fHandle = nullptr;
    int32_t fSampleRate;
    bool fActive = false;
    std::vector<float> fControls;
};
