// The window a hosted VST3 plug-in's editor lives in: made on the first open, hidden by its close button,
// shown again by the next open, destroyed when the editor is closed or the plug-in unloaded.
#include "standalone/hosting/HostRunLoop.h"
#include "standalone/hosting/HostedEditorOptions.h"
#include "standalone/hosting/PluginEditorWindow.h"
#include "standalone/hosting/VST3EditorFrame.h"
#include "standalone/hosting/VST3PluginInternal.h"

using namespace Steinberg;

namespace
{
constexpr int32 kFallbackWidth = 640;
constexpr int32 kFallbackHeight = 400;
// The largest side of an X window.
constexpr int32 kLargestSide = 32767;
} // namespace

tresult PLUGIN_API VST3EditorFrame::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        *object = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    // A Linux editor has no event loop of its own: it finds the host's through its frame.
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
    {
        *object = static_cast<Linux::IRunLoop*>(HostRunLoop::Get());
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API VST3EditorFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr || view != fView) return kInvalidArgument;
    PluginEditorWindow* window = fOwner->EditorWindow();
    if (window == nullptr) return kInternalError;
    // The resize below reaches the view's size handler, which may ask again: that request is refused.
    if (fResizing) return kResultFalse;
    ViewRect current;
    if (view->getSize(&current) != kResultOk) return kInternalError;
    fResizing = true;
    window->ResizeClient(newSize->getWidth(), newSize->getHeight());
    fResizing = false;
    view->onSize(newSize);
    return kResultOk;
}

bool VST3PluginInternal::OpenEditor()
{
    if (!fController) return false;
    const bool onTop = HostedEditorOptions::alwaysOnTop.load() != 0;
    if (fView || fEditorWindow)
    {
        // A view without a window (its platform was refused) has nothing to show until it is closed.
        if (fEditorWindow)
        {
            fEditorWindow->Show();
            fEditorWindow->Raise();
            fEditorWindow->SetOnTop(onTop);
        }
        return false;
    }
    fView = owned(fController->createView(Vst::ViewType::kEditor));
    if (!fView) return false;
    ViewRect size;
    if (fView->getSize(&size) != kResultOk) size = ViewRect(0, 0, kFallbackWidth, kFallbackHeight);
    if (fView->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultOk) return false;

    fEditorFrame = std::make_unique<VST3EditorFrame>(fView.get(), this);
    PluginEditorWindow::Callbacks callbacks;
    callbacks.onClose = [this]
    {
        if (fEditorWindow) fEditorWindow->Hide();
    };
    callbacks.onSizing = [this](int32_t& width, int32_t& height)
    {
        if (!fView) return;
        ViewRect wanted(0, 0, width, height);
        if (fView->checkSizeConstraint(&wanted) != kResultOk && fView->getSize(&wanted) != kResultOk) return;
        width = wanted.getWidth();
        height = wanted.getHeight();
    };
    callbacks.onSized = [this](int32_t width, int32_t height)
    {
        if (!fView) return;
        ViewRect current;
        if (fView->getSize(&current) != kResultOk) return;
        if (current.left == 0 && current.top == 0 && current.right == width && current.bottom == height)
            return;
        ViewRect rect(0, 0, width, height);
        fView->onSize(&rect);
    };
    const bool resizable = fView->canResize() == kResultTrue;
    // Whatever the view says, the window gets an area: X refuses an empty one.
    const int32 width = size.getWidth() > 0 ? size.getWidth() : 1;
    const int32 height = size.getHeight() > 0 ? size.getHeight() : 1;
    fEditorWindow = PluginEditorWindow::Create(fName.empty() ? std::string("VST3 Editor") : fName, width,
                                               height, resizable, std::move(callbacks));
    if (!fEditorWindow) return false;
    if (resizable)
    {
        // The view's limits, asked for once by the sizes it would make of the smallest and the largest area
        // the window system knows: the window manager then holds a drag within them as it happens.
        ViewRect smallest(0, 0, 1, 1);
        ViewRect largest(0, 0, kLargestSide, kLargestSide);
        const bool small = fView->checkSizeConstraint(&smallest) == kResultOk && smallest.getWidth() > 1 &&
                           smallest.getHeight() > 1;
        const bool large = fView->checkSizeConstraint(&largest) == kResultOk && largest.getWidth() > 0 &&
                           largest.getHeight() > 0 &&
                           (largest.getWidth() < kLargestSide || largest.getHeight() < kLargestSide);
        fEditorWindow->SetSizeLimits(small ? smallest.getWidth() : 0, small ? smallest.getHeight() : 0,
                                     large ? largest.getWidth() : 0, large ? largest.getHeight() : 0);
    }
    if (onTop) fEditorWindow->SetOnTop(true);
    fEditorWindow->Show();
    fView->setFrame(fEditorFrame.get());
    return fView->attached(reinterpret_cast<void*>(fEditorWindow->Handle()), kPlatformTypeX11EmbedWindowID) ==
           kResultOk;
}

void VST3PluginInternal::CloseEditor()
{
    if (fView)
    {
        fView->setFrame(nullptr);
        fView->removed();
    }
    if (fEditorWindow) fEditorWindow->Hide();
    fEditorWindow.reset();
    fView = nullptr;
    fEditorFrame.reset();
}
