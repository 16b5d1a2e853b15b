#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "public.sdk/source/common/pluginview.h"

#include <cstdint>

class PlugShellVST3;

// The editor view a host embeds: attached and removed open and close the plug-in's window, a host resize
// reaches OnParentWindowResize, and the plug-in's own resizes go to the host through its plug frame.
class PlugView : public Steinberg::CPluginView
{
public:
    // The X11 parent a Linux host hands over.
    static constexpr const char* kPlatformType = "X11EmbedWindowID";

    explicit PlugView(PlugShellVST3* shell);
    ~PlugView() override;

    // The shell is going: the view no longer reaches it.
    void Detach() { fShell = nullptr; }
    // Asks the host's frame for the size; false without a frame or when it refuses.
    bool RequestResize(int32_t width, int32_t height);
    void* NativeWindow() const { return fNativeWindow; }
    // The run loop the host's frame offers (Linux hosts give one with the frame); null without.
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> HostRunLoop() const;

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

private:
    PlugShellVST3* fShell;
    void* fNativeWindow = nullptr;
    // Attached, with or without a parent window (the SDK's own flag needs a parent).
    bool fAttached = false;
};
