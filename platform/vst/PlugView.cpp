#include "platform/vst/PlugView.h"

#include "platform/vst/PlugShellVST3.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

PlugView::PlugView(PlugShellVST3* shell) : fShell(shell)
{
    // The view may outlive the host's last reference on the plug-in: it keeps one of its own.
    fShell->addRef();
    ViewRect size(0, 0, fShell->GetEditorWidth(), fShell->GetEditorHeight());
    setRect(size);
}

PlugView::~PlugView()
{
    if (fShell != nullptr)
    {
        fShell->ViewGone(this);
        fShell->release();
    }
}

bool PlugView::RequestResize(int32_t width, int32_t height)
{
    if (plugFrame == nullptr) return false;
    ViewRect size(0, 0, width, height);
    return plugFrame->resizeView(this, &size) == kResultTrue;
}

IPtr<Linux::IRunLoop> PlugView::HostRunLoop() const
{
    if (plugFrame == nullptr) return nullptr;
    return FUnknownPtr<Linux::IRunLoop>(plugFrame);
}

tresult PLUGIN_API PlugView::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, kPlatformType) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PlugView::attached(void* parent, FIDString type)
{
    if (isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
    if (fShell == nullptr) return kResultFalse;
    CPluginView::attached(parent, type);
    fAttached = true;
    const ViewRect told = getRect();
    fNativeWindow = fShell->OpenWindow(parent);
    ViewRect size(0, 0, fShell->GetEditorWidth(), fShell->GetEditorHeight());
    setRect(size);
    // The window may show at another size than the host was told (the parent lies on a smaller screen than
    // the one the size was fitted to): the host's frame is asked for it.
    if (size.getWidth() != told.getWidth() || size.getHeight() != told.getHeight())
        RequestResize(size.getWidth(), size.getHeight());
    return kResultTrue;
}

tresult PLUGIN_API PlugView::removed()
{
    if (fShell != nullptr && fAttached) fShell->CloseWindow();
    fNativeWindow = nullptr;
    fAttached = false;
    return CPluginView::removed();
}

tresult PLUGIN_API PlugView::getSize(ViewRect* size)
{
    if (size == nullptr) return kInvalidArgument;
    if (fShell != nullptr) setRect(ViewRect(0, 0, fShell->GetEditorWidth(), fShell->GetEditorHeight()));
    *size = getRect();
    return kResultTrue;
}

tresult PLUGIN_API PlugView::onSize(ViewRect* newSize)
{
    if (newSize == nullptr) return kInvalidArgument;
    setRect(*newSize);
    if (fShell != nullptr && fAttached)
        fShell->OnParentWindowResize(newSize->getWidth(), newSize->getHeight());
    return kResultTrue;
}

tresult PLUGIN_API PlugView::canResize()
{
    return fShell != nullptr && fShell->Config().hostResize ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PlugView::checkSizeConstraint(ViewRect* rect)
{
    if (rect == nullptr || fShell == nullptr) return kInvalidArgument;
    int32_t width = rect->getWidth();
    int32_t height = rect->getHeight();
    fShell->ConstrainEditorSize(&width, &height);
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return kResultTrue;
}
