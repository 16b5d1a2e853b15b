/*
 * Makes plug-in objects behind the host's component interface and casts that interface back to
 * reach the unit and its editor.
 */
#include "tests/plugin/InProcessPlugin.h"

#include "plugin/VelquorPlugin.h"
#include "plugin/VelquorPluginUnit.h"

namespace in_process_plugin
{
Steinberg::Vst::IComponent* Create()
{
    return static_cast<Steinberg::Vst::IComponent*>(new VelquorPlugin());
}

TESKEditor* EditorOf(Steinberg::Vst::IComponent* component)
{
    // A null component stays null through the cast.
    auto* plugin = static_cast<VelquorPlugin*>(component);
    return plugin != nullptr && plugin->Unit() != nullptr ? plugin->Unit()->Editor() : nullptr;
}

bool StartupHandedOver(Steinberg::Vst::IComponent* component)
{
    auto* plugin = static_cast<VelquorPlugin*>(component);
    // A missing unit reads as not yet handed over.
    return plugin != nullptr && plugin->Unit() != nullptr && plugin->Unit()->StartupHandedOver();
}
} // namespace in_process_plugin
