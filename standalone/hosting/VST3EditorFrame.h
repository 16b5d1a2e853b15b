#pragma once

#include "pluginterfaces/gui/iplugview.h"

class VST3PluginInternal;

// The plug frame of one open VST3 editor: the plug-in asks it for a new size and, on Linux, for the host's
// run loop. It lives as long as the editor; the plug-in's reference counting does not own it.
class VST3EditorFrame final : public Steinberg::IPlugFrame
{
public:
    VST3EditorFrame(Steinberg::IPlugView* view, VST3PluginInternal* owner) : fView(view), fOwner(owner) {}

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                             Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

    bool IsResizing() const { return fResizing; }

private:
    Steinberg::IPlugView* fView;
    VST3PluginInternal* fOwner;
    bool fResizing = false;
};
