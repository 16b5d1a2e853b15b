#include "plugin/VelquorPlugin.h"

#include "editor/TESKEditor.h"
#include "framework/PApplication.h"
#include "framework/PDrawSurface.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "platform/os/PlatformAlert.h"
#include "platform/vst/X11EmbedPlatform.h"
#include "plugin/EditorScreenFit.h"
#include "plugin/HostEditRelay.h"
#include "plugin/HostTransportState.h"
#include "plugin/PluginAppMessageHandler.h"
#include "plugin/PluginNoticeWindow.h"
#include "plugin/PluginProcessShared.h"
#include "plugin/VelquorPluginConfig.h"
#include "plugin/VelquorPluginUnit.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
// Changed only inside construction (under the creation lock) and destruction.
std::atomic<int32_t> gLiveObjects{0};

std::mutex& CreationLock()
{
    static std::mutex lock;
    return lock;
}

// The looper has no way to take a handler out, and the application outlives a unit when a second (inert)
// object still lives: the registered handler reaches the unit through this slot, which the unit's owner
// empties.
struct AppHandlerSlot
{
    std::mutex mutex;
    VelquorPluginUnit* unit = nullptr;
};
AppHandlerSlot gAppHandlerSlot;

bool app_handler_through_slot(void* data, PMessage* message)
{
    auto* slot = static_cast<AppHandlerSlot*>(data);
    std::lock_guard guard(slot->mutex);
    return slot->unit != nullptr && plugin_app_message_handler(slot->unit, message);
}
} // namespace

VelquorPlugin::VelquorPlugin() : PlugShellVST3(MakeVelquorPlugConfig())
{
    fInstanceNumber = gLiveObjects.fetch_add(1) + 1;
    fEvents = std::make_unique<MIDIOutputEvent[]>(kEventRecords);
    fApplication = plugin_process::Acquire();
    if (fInstanceNumber == 1) GetHostTransport().Reset();
    fUnit = new VelquorPluginUnit(fApplication, fInstanceNumber);

    int32_t fontSizeDelta = 0;
    if (fApplication != nullptr) fApplication->Settings().FindInt32("font_size_delta", &fontSizeDelta);
    const EditorSize size = DefaultEditorSizeFor(fontSizeDelta);
    fUnit->width = std::max(fUnit->width, static_cast<float>(size.width));
    fUnit->height = std::max(fUnit->height, static_cast<float>(size.height));
    SetEditorSize(static_cast<int32_t>(fUnit->width), static_cast<int32_t>(fUnit->height));

    if (fInstanceNumber > 1)
        fWindowNotice = kSecondInstanceLabel;
    else if (!fUnit->DataFolderError().empty())
        fWindowNotice = fUnit->DataFolderError();
    if (fApplication != nullptr && fInstanceNumber == 1)
    {
        {
            std::lock_guard guard(gAppHandlerSlot.mutex);
            gAppHandlerSlot.unit = fUnit;
        }
        fApplication->AddHandler(looper_code::kAnyCode, app_handler_through_slot, &gAppHandlerSlot);
    }
    if (fInstanceNumber == 1)
    {
        fEditRelay = std::make_shared<HostEditRelay>([this] { EditorChanged(); });
        fUnit->SetCompositionChangeListener([relay = fEditRelay] { relay->Changed(); });
    }
}

VelquorPlugin::~VelquorPlugin()
{
    if (fEditRelay) fEditRelay->Detach();
    if (fWindowOpen) CloseWindow();
    fNotice.reset();
    // The handler's data is the unit: it leaves the looper before the unit goes.
    if (fInstanceNumber == 1)
    {
        std::lock_guard guard(gAppHandlerSlot.mutex);
        if (gAppHandlerSlot.unit == fUnit) gAppHandlerSlot.unit = nullptr;
    }
    if (fUnit != nullptr) fUnit->Release();
    fUnit = nullptr;
    gLiveObjects.fetch_sub(1);
    plugin_process::Release();
}

Steinberg::tresult PLUGIN_API VelquorPlugin::terminate()
{
    if (fUnit != nullptr && !plugin_process::StaticsEnded()) fUnit->FinishStartupJob();
    return PlugShellVST3::terminate();
}

void VelquorPlugin::EditorChanged()
{
    if (fUnit == nullptr || !fUnit->ViewOpened() || !fUnit->StartupHandedOver()) return;
    TellHostStateChanged();
}

bool VelquorPlugin::IsInert() const
{
    return fInstanceNumber > 1 || fUnit == nullptr || fUnit->IsShuttingDown() ||
           !fUnit->DataFolderError().empty();
}

EditorSize VelquorPlugin::SavedEditorSize() const
{
    if (fUnit == nullptr) return {GetEditorWidth(), GetEditorHeight()};
    return {static_cast<int32_t>(fUnit->width), static_cast<int32_t>(fUnit->height)};
}

EditorSize VelquorPlugin::EditorSizeOnScreen(void* parent)
{
    PRect area;
    if (auto* x11 = dynamic_cast<X11EmbedPlatform*>(Platform::Current()))
        area = x11->WorkArea(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(parent)));
    if (area.Width() > 0 && area.Height() > 0)
    {
        std::lock_guard guard(fWorkAreaMutex);
        fWorkArea = area;
    }
    return EditorSizeOnKnownScreen();
}

EditorSize VelquorPlugin::EditorSizeOnKnownScreen() const
{
    PRect area;
    {
        std::lock_guard guard(fWorkAreaMutex);
        area = fWorkArea;
    }
    return FitEditorToWorkArea(SavedEditorSize(), area, Config());
}

Steinberg::IPlugView* PLUGIN_API VelquorPlugin::createView(Steinberg::FIDString name)
{
    // Hosts size their window for the view from its size before they attach it.
    const EditorSize shown = EditorSizeOnScreen(nullptr);
    SetEditorSize(shown.width, shown.height);
    return PlugShellVST3::createView(name);
}

void* VelquorPlugin::OpenWindow(void* parent)
{
    // The saved size, cut to the screen that shows the host's window: a project saved on a larger screen
    // opens with its edges and its corner grip on this one. The state keeps the saved size.
    const EditorSize shown = EditorSizeOnScreen(parent);
    if (fInstanceNumber > 1)
    {
        // The notice fills the host's view first, so that the message box shows over a view that says why.
        fNotice.reset();
        void* handle = nullptr;
        SetEditorSize(shown.width, shown.height);
        if (Platform* platform = Platform::Current())
        {
            fNotice = std::make_unique<PluginNoticeWindow>(*platform, kSecondInstanceLabel, shown.width,
                                                           shown.height);
            handle = fNotice->Show(parent, HostRunLoop().get());
        }
        vq::os::PlatformAlert(vq::os::AlertKind::Warning, "Warning", kSecondInstanceText);
        fWindowOpen = false;
        return handle;
    }
    if (fUnit == nullptr) return nullptr;
    if (!fUnit->DataFolderError().empty())
    {
        vq::os::PlatformAlert(vq::os::AlertKind::Error, "Startup Error", fUnit->DataFolderError());
        return nullptr;
    }
    const bool firstOpen = !fUnit->ViewOpened();
    // The editor makes its own window (at the first view, unless a state or an activation made it before)
    // and ends it with itself: no dispatch of the window's looper can then reach an editor that is gone.
    fUnit->CreateEditorWindow(static_cast<float>(shown.width), static_cast<float>(shown.height));
    TESKEditor* editor = fUnit->Editor();
    UIWindowBase* window = editor != nullptr ? editor->GetWindow() : nullptr;
    if (window == nullptr) return nullptr;
    auto* kitWindow = dynamic_cast<UIKitWindow*>(window);
    if (firstOpen && kitWindow != nullptr)
        kitWindow->SetResizeRequestHandler(
            [this, kitWindow](int32_t width, int32_t height)
            {
                fUnit->UserResized(static_cast<float>(width), static_cast<float>(height));
                EditorResizeFromUI(width, height, true);
                kitWindow->ResizeTo(static_cast<float>(width), static_cast<float>(height), true);
                kitWindow->PumpPendingWindowMessages();
            });
    const PRect bounds = window->GetBounds();
    if (bounds.Width() > 0 && bounds.Height() > 0)
        SetEditorSize(static_cast<int32_t>(bounds.Width()), static_cast<int32_t>(bounds.Height()));
    fWindowOpen = true;
    const kit_window native = window->GetNativeWindow();
    // With the host's X11 parent the editor shows inside it; without one (or without a display) it keeps
    // painting in memory.
    if (auto* x11 = dynamic_cast<X11EmbedPlatform*>(window->GetPlatform());
        x11 != nullptr && parent != nullptr)
    {
        const auto parentId = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(parent));
        if (x11->Embed(native, parentId, HostRunLoop().get()))
        {
            fEmbeddedWindow = native;
            fUnit->EditorWindowShown();
            return reinterpret_cast<void*>(static_cast<uintptr_t>(x11->ChildWindow(native)));
        }
    }
    fUnit->EditorWindowShown();
    return reinterpret_cast<void*>(static_cast<uintptr_t>(native));
}

void VelquorPlugin::CloseWindow()
{
    // The notice leaves the host's window before the host destroys it; nothing else of an inert object
    // changes.
    fNotice.reset();
    if (fInstanceNumber != 1) return;
    OnUIClose();
    // Out of the host's window before the host destroys it; the editor's window lives on in memory, its
    // tree and its song untouched, and the host's next view shows it again. The window left behind says
    // "Closing..." until the host paints or destroys it.
    if (fEmbeddedWindow != 0)
    {
        if (auto* x11 = dynamic_cast<X11EmbedPlatform*>(Platform::Current()))
        {
            PDrawSurface closing;
            if (closing.InitFromRect(PRect(0, 0, std::max(1.0f, std::floor(fUnit->width)),
                                           std::max(1.0f, std::floor(fUnit->height)))))
            {
                PluginNoticeWindow::Draw(closing, PluginNoticeWindow::kClosingLabel,
                                         PluginNoticeWindow::kClosingColour);
                x11->UnembedLeaving(fEmbeddedWindow, closing);
            }
            else
                x11->Unembed(fEmbeddedWindow);
        }
        fEmbeddedWindow = 0;
    }
    fWindowOpen = false;
}

void VelquorPlugin::OnUIClose()
{
    if (fInstanceNumber != 1 || fUnit == nullptr) return;
    fUnit->WaitForEditorReady(30, 300);
    fUnit->CloseEditorWindow();
    const EditorSize shown = EditorSizeOnKnownScreen();
    SetEditorSize(shown.width, shown.height);
}

bool VelquorPlugin::OnParentWindowResize(int32_t width, int32_t height)
{
    if (fInstanceNumber != 1 || fUnit == nullptr) return false;
    TESKEditor* editor = fUnit->Editor();
    UIWindowBase* window = editor != nullptr ? editor->GetWindow() : nullptr;
    if (window == nullptr) return false;
    const PRect bounds = window->GetBounds();
    // Hosts round sizes their own way: a pixel or two is not a resize.
    if (std::fabs(bounds.Width() - static_cast<float>(width)) < 3 &&
        std::fabs(bounds.Height() - static_cast<float>(height)) < 3)
        return true;
    // While the user drags the editor's grip the host answers the sizes the drag asked for, a step behind
    // the pointer: the drag sizes the window itself.
    if (auto* kitWindow = dynamic_cast<UIKitWindow*>(window);
        kitWindow != nullptr && kitWindow->IsResizingByUser())
        return true;
    window->ResizeTo(static_cast<float>(width), static_cast<float>(height), true);
    // The size the window took (its limits may have kept it larger): what the host is told from now on is
    // what the editor draws.
    const PRect now = window->GetBounds();
    if (now.Width() > 0 && now.Height() > 0)
    {
        width = static_cast<int32_t>(now.Width());
        height = static_cast<int32_t>(now.Height());
    }
    // The host gave the view another size than the one it showed at: the user resized the host's window.
    fUnit->UserResized(static_cast<float>(width), static_cast<float>(height));
    SetEditorSize(width, height);
    return true;
}

void VelquorPlugin::ConstrainEditorSize(int32_t* width, int32_t* height) const
{
    PlugShellVST3::ConstrainEditorSize(width, height);
    if (fInstanceNumber != 1 || fUnit == nullptr) return;
    TESKEditor* editor = fUnit->Editor();
    auto* window = editor != nullptr ? dynamic_cast<UIKitWindow*>(editor->GetWindow()) : nullptr;
    if (window == nullptr) return;
    float limits[4];
    window->GetSizeLimits(&limits[0], &limits[1], &limits[2], &limits[3]);
    // The window keeps its limits before its scale; the host counts pixels. A limit not set yet is -1.
    const float scale = window->GetUIScale();
    auto narrow = [scale](int32_t* size, float least, float most, int32_t configLeast, int32_t configMost)
    {
        int32_t low = configLeast;
        int32_t high = std::max(configLeast, configMost);
        if (least > 0) low = std::clamp(static_cast<int32_t>(std::ceil(least * scale)), low, high);
        if (most > 0 && most * scale < static_cast<float>(high))
            high = std::max(low, static_cast<int32_t>(std::floor(most * scale)));
        *size = std::clamp(*size, low, high);
    };
    narrow(width, limits[0], limits[1], Config().minWidth, Config().maxWidth);
    narrow(height, limits[2], limits[3], Config().minHeight, Config().maxHeight);
}

Steinberg::FUnknown* CreateVelquorPlugin(void*)
{
    std::lock_guard guard(CreationLock());
    auto* plugin = new VelquorPlugin();
    return static_cast<Steinberg::Vst::IAudioProcessor*>(plugin);
}
