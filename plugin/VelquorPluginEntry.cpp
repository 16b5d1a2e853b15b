// The module's entry points: the factory hosts ask for the instrument class, and the module's own start and
// end.
#include "ai/midigen/MIDIGenModels.h"
#include "fileio/AudioSamplePool.h"
#include "framework/DragFiles.h"
#include "playback/SF2Roster.h"
#include "playback/transcription/TranscriptionLifetime.h"
#include "plugin/PluginProcessShared.h"
#include "plugin/VelquorPlugin.h"
#include "plugin/VelquorPluginConfig.h"
#include "plugin/VelquorPluginUnit.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/main/pluginfactory.h"
#include "ui/toolkit/ShellOpen.h"
#include "ui/toolkit/UIToolkitMarkupServices.h"

#include <chrono>
#include <cstring>
#include <mutex>

using namespace Steinberg;

namespace
{
std::mutex gFactoryMutex;

// The SDK's factory keeps the run loop a host hands it (setHostContext) in a static of its own for the SDK's
// timers, which we do not use. A static of ours holding a host object would release it when the process
// exits, after the host's own statics, that object among them, may already be gone: ours keeps nothing.
class VelquorPluginFactory : public CPluginFactory
{
public:
    using CPluginFactory::CPluginFactory;
    tresult PLUGIN_API setHostContext(FUnknown*) override { return kResultTrue; }
};
} // namespace

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    std::lock_guard guard(gFactoryMutex);
    if (gPluginFactory != nullptr)
    {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    using namespace velquor_plugin;
    PFactoryInfo factoryInfo(kVendor, kVendorUrl, kVendorEmail, kFactoryFlags);
    auto* factory = new VelquorPluginFactory(factoryInfo);
    TUID cid;
    std::memcpy(cid, kClassId.data(), sizeof(cid));
    // The factory copies the class record when it registers it.
    PClassInfo2 info(cid, kCardinality, kCategory, kPluginName, kClassFlags, kSubCategories, "", kVersionText,
                     kSdkVersionText);
    factory->registerClass(&info, CreateVelquorPlugin);
    gPluginFactory = factory;
    return factory;
}

// Called by the SDK's ModuleEntry and ModuleExit (the host's load and unload of the module).
bool InitModule()
{
    // Drag files an earlier session left behind (one that crashed, or a host that never unloaded us).
    drag_files::RemoveLeftovers();
    // Once, when the host loads us, before any editor opens: texts with elements in them are drawn by the
    // toolkit's services.
    UIToolkitMarkupServices::Install();
    // The module stays mapped after an unload (nodelete): one loaded again may load models again.
    ReopenMIDIGenModels();
    ReopenTranscriptions();
    return true;
}

bool DeinitModule()
{
    // A host that unloads us from its exit-time destructors does so after our statics (the SDK's among them)
    // are gone: nothing is left that this could end or give back.
    if (plugin_process::StaticsEnded()) return true;
    // No start-up job of an editor outlives the module, whatever a host forgot to release; nor any other
    // thread of ours.
    VelquorPluginUnit::FinishStartupJobs();
    plugin_process::EndAll();
    // The synthesiser's helper threads run our code: they end with the module, and a module loaded again
    // makes a roster of its own.
    SF2Roster::DestroyInstance();
    // So does the audio clip pool's loader, also when a host forgot to release an instance that holds it.
    AudioSamplePool::Get()->EndLoader();
    // The local generator's models, whatever editor loaded them: their sessions and ONNX Runtime environment
    // end with the module, not in a static destructor that runs during the host's own teardown.
    EndMIDIGenModels();
    // So do the audio-to-MIDI transcriptions: one still on a worker stops at its next piece, and the module
    // ends only once nothing of it runs on its sessions.
    EndTranscriptions();
    // A "Show In Explorer" still asking the file manager (gdbus gives up after 5 s) runs our code on a thread
    // of its own.
    WaitForFileManagerShows(std::chrono::seconds(8));
    return true;
}
