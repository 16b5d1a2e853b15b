// The plug-in's editor made a second time in the test's own process, as the headless twin of the one a host
// shows: given the same state, sized as the host's window of ours, and given the same input as kit events.
// Drawn afresh from what it then holds (every pixel painted on a cleared surface), its window is what the
// host's window of ours must show, pixel for pixel. Its window stays in memory: it is never embedded, and the
// test's thread, which made the plug-in's platform, is its main thread.
#pragma once

#include "tests/plugin/InProcessPlugin.h"
#include "tests/plugin/VST3TestHost.h"

#include "editor/TESKEditor.h"
#include "editor/chords/UIChordButton.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewSegment.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "platform/vst/X11EmbedPlatform.h"
#include "tests/standalone/ProgramOnX.h"
#include "tests/support/XwdImage.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace headless_editor_twin
{

using namespace Steinberg;
using namespace Steinberg::Vst;

class EditorTwin
{
public:
    ~EditorTwin() { End(); }

    // Makes the plug-in with its data folder under dataRoot (the host's own is another), gives it the state,
    // opens its view without a parent window at the size given and waits until its window exists and its
    // song holds tracks. False when it did not come up.
    bool Start(const std::string& dataRoot, const std::vector<uint8_t>& state, int32_t width, int32_t height)
    {
        const char* root = std::getenv("VELQUOR_DATA_ROOT");
        const std::string savedRoot = root != nullptr ? root : "";
        setenv("VELQUOR_DATA_ROOT", dataRoot.c_str(), 1);
        fPlugin.component = owned(in_process_plugin::Create());
        const bool initialized = fPlugin.component->initialize(&fHost) == kResultOk;
        if (savedRoot.empty())
            unsetenv("VELQUOR_DATA_ROOT");
        else
            setenv("VELQUOR_DATA_ROOT", savedRoot.c_str(), 1);
        if (!initialized) return false;
        fPlugin.processor = FUnknownPtr<IAudioProcessor>(fPlugin.component);
        fPlugin.controller = FUnknownPtr<IEditController>(fPlugin.component);
        if (!fPlugin.Ok() || vst3_test_host::SetState(fPlugin, state) != kResultOk) return false;
        // Active and processing, as in a host whose engine runs (no block is given: the host's transport
        // would move the editor's cursor).
        if (!vst3_test_host::StartProcessing(fPlugin, 512)) return false;
        fProcessing = true;
        fView = owned(fPlugin.controller->createView(ViewType::kEditor));
        if (!fView || fView->attached(nullptr, "X11EmbedWindowID") != kResultTrue) return false;
        fPlatform = dynamic_cast<HeadlessPlatform*>(Platform::Current());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline && !HoldsTracks())
            Pump(100);
        if (fPlatform == nullptr || EditorWindow() == nullptr || !HoldsTracks()) return false;
        if (width > 0 && height > 0) Resize(width, height);
        // The welcome notice a first start shows goes after its six seconds, as it went in the host long
        // before.
        Pump(8000);
        return true;
    }

    // A new state, as the host gives one (a composition the user opened comes to the host's side so too).
    bool SetState(const std::vector<uint8_t>& state)
    {
        return fPlugin.Ok() && vst3_test_host::SetState(fPlugin, state) == kResultOk;
    }

    void Resize(int32_t width, int32_t height)
    {
        ViewRect size(0, 0, width, height);
        if (fView) fView->onSize(&size);
    }

    void End()
    {
        if (fView)
        {
            fView->removed();
            fView = nullptr;
        }
        if (fProcessing) vst3_test_host::StopProcessing(fPlugin);
        fProcessing = false;
        if (fPlugin.component) vst3_test_host::Terminate(fPlugin);
    }

    // The same input as the user's hand gives the host's window of ours, at a point of the window.
    void MoveTo(int32_t x, int32_t y) { Post(Mouse(KitEventType::MouseMoved, x, y, 0, 0)); }
    // A click of a button (the kit's: 1 the left, 4 the right).
    void Click(int32_t x, int32_t y, uint32_t button = 1)
    {
        // A click in the host's window of ours gives it the keyboard focus.
        if (!fFocused) Focus(true);
        fFocused = true;
        MoveTo(x, y);
        Post(Mouse(KitEventType::MouseDown, x, y, button, 1));
        Post(Mouse(KitEventType::MouseUp, x, y, button, 1));
    }

    // A key pressed and let go (its kit key code).
    void Key(int32_t code)
    {
        kit_event down = Mouse(KitEventType::KeyDown, 0, 0, 0, 0);
        down.key = code;
        Post(down);
        kit_event up = down;
        up.type = KitEventType::KeyUp;
        Post(up);
    }

    // The window gains or loses the keyboard focus, as X tells a window the host gives the focus.
    void Focus(bool focused)
    {
        kit_event event = Mouse(KitEventType::FocusChanged, 0, 0, 0, 0);
        event.focused = focused;
        Post(event);
    }

    // The corner of the window its resize grip takes, in window pixels.
    program_on_x::Box CornerGrip()
    {
        UIKitWindow* window = EditorWindow();
        if (window == nullptr) return {};
        const PRect grip = window->CornerGripFrame();
        if (!grip.IsValid()) return {};
        return program_on_x::Box{
            static_cast<int32_t>(std::floor(grip.left)), static_cast<int32_t>(std::floor(grip.top)),
            static_cast<int32_t>(std::ceil(grip.right)), static_cast<int32_t>(std::ceil(grip.bottom))};
    }

    // The centre of the first button labelled so in the window's layers (the top one first), in window
    // pixels; (-1, -1) when none shows.
    PPoint LayerButtonCentre(const char* label)
    {
        PPoint centre(-1, -1);
        UIKitWindow* window = EditorWindow();
        if (window == nullptr || !window->LockWindow()) return centre;
        for (int32_t i = window->CountLayers() - 1; i >= 0 && centre.x < 0; --i)
            if (UIWindowBase::layer_info* layer = window->LayerAt(i))
                centre = CentreOf(ShownButton(layer->element, label));
        window->UnlockWindow();
        return centre;
    }

    // The centre of the first element so named in the window's layers (the top one first), in window pixels;
    // (-1, -1) when none shows.
    PPoint LayerElementCentre(const char* name)
    {
        PPoint centre(-1, -1);
        UIKitWindow* window = EditorWindow();
        if (window == nullptr || !window->LockWindow()) return centre;
        for (int32_t i = window->CountLayers() - 1; i >= 0 && centre.x < 0; --i)
            if (UIWindowBase::layer_info* layer = window->LayerAt(i); layer != nullptr && layer->element)
                centre = CentreOf(layer->element->FindChild(name));
        window->UnlockWindow();
        return centre;
    }

    // The same in the window's own page, below its layers.
    PPoint PageButtonCentre(const char* label)
    {
        UIKitWindow* window = EditorWindow();
        if (window == nullptr || !window->LockWindow()) return PPoint(-1, -1);
        const PPoint centre = CentreOf(ShownButton(window->GetRootElement(), label));
        window->UnlockWindow();
        return centre;
    }

    // The centre of the song editor's editing-mode button on the toolbar, in window pixels; (-1, -1) while
    // it is not laid out.
    PPoint ModeButtonCentre()
    {
        PPoint centre(-1, -1);
        UIKitWindow* window = EditorWindow();
        if (window == nullptr || !window->LockWindow()) return centre;
        ContextRef context = Context::FindByName("songeditor");
        auto* songEditor = dynamic_cast<SongEditorContext*>(context.Get());
        if (UIButton* button = songEditor != nullptr ? songEditor->ModeButton() : nullptr;
            button != nullptr && button->GetFrame().Width() > 0)
            centre = CentreOf(button);
        window->UnlockWindow();
        return centre;
    }

    // A chord button of a layer: its label, its centre in window pixels, and whether it shows selected.
    struct ChordButtonShown
    {
        std::string label;
        PPoint centre;
        bool selected = false;
    };
    // The chord buttons of the top layer that holds any (the quick suggestions' chords, when open).
    std::vector<ChordButtonShown> LayerChordButtons()
    {
        std::vector<ChordButtonShown> shown;
        UIKitWindow* window = EditorWindow();
        if (window == nullptr || !window->LockWindow()) return shown;
        std::function<void(UIElement*)> collect = [&](UIElement* element)
        {
            if (element == nullptr || element->HideCount() > 0) return;
            if (auto* chord = dynamic_cast<UIChordButton*>(element))
            {
                const PRect frame = chord->GetFrame();
                shown.push_back({chord->LabelText().String(),
                                 PPoint(std::floor((frame.left + frame.right) / 2),
                                        std::floor((frame.top + frame.bottom) / 2)),
                                 chord->IsSelected()});
                return;
            }
            for (int i = 0; i < element->CountChildren(); ++i)
                collect(element->ChildAt(i));
        };
        for (int32_t i = window->CountLayers() - 1; i >= 0 && shown.empty(); --i)
            if (UIWindowBase::layer_info* layer = window->LayerAt(i)) collect(layer->element);
        window->UnlockWindow();
        return shown;
    }

    // The centre of the editor's undo button (its redo button when not undo) in window pixels; (-1, -1)
    // when it has none.
    PPoint HistoryButtonCentre(bool undo)
    {
        PPoint centre(-1, -1);
        TESKEditor* editor =
            fPlugin.component ? in_process_plugin::EditorOf(fPlugin.component.get()) : nullptr;
        UIKitWindow* window = EditorWindow();
        UIButton* button = editor == nullptr ? nullptr : undo ? editor->UndoButton() : editor->RedoButton();
        if (button == nullptr || window == nullptr || !window->LockWindow()) return centre;
        const PRect frame = button->GetFrame();
        centre =
            PPoint(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2));
        window->UnlockWindow();
        return centre;
    }

    // The state the plug-in gives the host now.
    std::vector<uint8_t> State() { return vst3_test_host::GetState(fPlugin); }

    // Runs the platform's main-thread work (the posted events, jobs and frames) for the time given.
    void Pump(int milliseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do
        {
            if (fPlatform != nullptr)
            {
                fPlatform->PumpPendingEvents();
                if (auto* x11 = dynamic_cast<X11EmbedPlatform*>(fPlatform))
                    x11->Service();
                else
                    fPlatform->RunFrames();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < until);
    }

    // Lets the twin work off what it was given: until its surface stops changing outside the boxes.
    void Settle(const std::vector<program_on_x::Box>& unsteady)
    {
        XwdImage last = SurfacePicture();
        for (int i = 0; i < 60; ++i)
        {
            Pump(150);
            XwdImage next = SurfacePicture();
            if (fPlatform->CountPostedEvents() == 0 && Differing(last, next, unsteady) == 0) return;
            last = std::move(next);
        }
    }

    // What the window holds, drawn afresh onto a cleared surface.
    XwdImage FreshPicture()
    {
        UIKitWindow* window = EditorWindow();
        if (window != nullptr && window->LockWindow())
        {
            if (PDrawSurface* surface = fPlatform->GetWindowSurface(window->GetNativeWindow()))
                surface->FillRect(surface->Bounds(), pixel_mode::Copy, 0);
            window->RedrawAll();
            window->RunFrame();
            window->UnlockWindow();
        }
        return SurfacePicture();
    }

    // The level meters of the song view's track headers, in window pixels: they follow the sound each
    // editor's engine makes on its own clock.
    std::vector<program_on_x::Box> TrackMeterBoxes()
    {
        std::vector<program_on_x::Box> boxes;
        UIKitWindow* window = EditorWindow();
        if (window == nullptr || !window->LockWindow()) return boxes;
        SongView* view = SongViewLocked();
        for (size_t i = 0; view != nullptr && i < view->segments.size(); ++i)
        {
            const segmentinfo& band = view->segments[i];
            if (band.kind != segment_kind::SEG_TRACK || !band.controls) continue;
            for (const mini_element_info* item : *band.controls)
                if (item->id == FourCC("vume") && item->visible != 0 && item->width > 0)
                    boxes.push_back(program_on_x::Box{
                        static_cast<int32_t>(std::floor(item->x)), static_cast<int32_t>(std::floor(item->y)),
                        static_cast<int32_t>(std::ceil(item->x + item->width)),
                        static_cast<int32_t>(std::ceil(item->y + item->height))});
        }
        window->UnlockWindow();
        return boxes;
    }

    // What the first track's header controls take together (its name, buttons and sliders), in window
    // pixels; empty when no track shows.
    program_on_x::Box FirstTrackHeaderControls()
    {
        program_on_x::Box box;
        UIKitWindow* window = EditorWindow();
        if (window == nullptr || !window->LockWindow()) return box;
        SongView* view = SongViewLocked();
        bool found = false;
        for (size_t i = 0; view != nullptr && i < view->segments.size() && !found; ++i)
        {
            const segmentinfo& band = view->segments[i];
            if (band.kind != segment_kind::SEG_TRACK || !band.controls) continue;
            for (const mini_element_info* item : *band.controls)
            {
                if (item->visible == 0 || item->width <= 0 || item->height <= 0) continue;
                const program_on_x::Box at{static_cast<int32_t>(std::floor(item->x)),
                                           static_cast<int32_t>(std::floor(item->y)),
                                           static_cast<int32_t>(std::ceil(item->x + item->width)),
                                           static_cast<int32_t>(std::ceil(item->y + item->height))};
                box = found
                          ? program_on_x::Box{std::min(box.left, at.left), std::min(box.top, at.top),
                                              std::max(box.right, at.right), std::max(box.bottom, at.bottom)}
                          : at;
                found = true;
            }
        }
        window->UnlockWindow();
        return box;
    }

    // The number of pixels that differ between two pictures outside the boxes; -1 when their sizes differ.
    static int32_t Differing(const XwdImage& a, const XwdImage& b,
                             const std::vector<program_on_x::Box>& boxes)
    {
        if (a.width != b.width || a.height != b.height) return -1;
        int32_t count = 0;
        for (int32_t y = 0; y < a.height; ++y)
            for (int32_t x = 0; x < a.width; ++x)
            {
                if ((a.At(x, y) | 0xFF000000u) == (b.At(x, y) | 0xFF000000u)) continue;
                bool masked = false;
                for (const program_on_x::Box& box : boxes)
                    masked = masked || (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom);
                if (!masked) ++count;
            }
        return count;
    }

    UIKitWindow* EditorWindow()
    {
        TESKEditor* editor =
            fPlugin.component ? in_process_plugin::EditorOf(fPlugin.component.get()) : nullptr;
        return editor != nullptr ? dynamic_cast<UIKitWindow*>(editor->GetWindow()) : nullptr;
    }

private:
    static UIElement* ShownButton(UIElement* element, const char* label)
    {
        if (element == nullptr || element->HideCount() > 0) return nullptr;
        if (auto* button = dynamic_cast<UIButton*>(element); button != nullptr && button->Label() == label)
            return element;
        for (int i = 0; i < element->CountChildren(); ++i)
            if (UIElement* found = ShownButton(element->ChildAt(i), label)) return found;
        return nullptr;
    }
    static PPoint CentreOf(UIElement* element)
    {
        if (element == nullptr) return PPoint(-1, -1);
        const PRect frame = element->GetFrame();
        return PPoint(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2));
    }

    kit_event Mouse(KitEventType type, int32_t x, int32_t y, uint32_t button, int32_t clicks)
    {
        kit_event event;
        event.type = type;
        UIKitWindow* window = EditorWindow();
        event.window = window != nullptr ? window->GetNativeWindow() : 0;
        event.where = PPoint(static_cast<float>(x), static_cast<float>(y));
        event.button = button;
        event.clicks = clicks;
        return event;
    }
    void Post(const kit_event& event)
    {
        if (fPlatform != nullptr) fPlatform->Post(event);
    }

    // The song view of the editor's song page; the window's lock held.
    static SongView* SongViewLocked()
    {
        ContextRef context = Context::FindByName("songeditor");
        auto* songEditor = dynamic_cast<SongEditorContext*>(context.Get());
        return songEditor != nullptr ? songEditor->GetSongView() : nullptr;
    }

    bool HoldsTracks()
    {
        UIKitWindow* window = EditorWindow();
        if (window == nullptr || !window->LockWindow()) return false;
        SongView* view = SongViewLocked();
        bool tracks = false;
        for (size_t i = 0; view != nullptr && i < view->segments.size() && !tracks; ++i)
            tracks = view->segments[i].kind == segment_kind::SEG_TRACK;
        window->UnlockWindow();
        return tracks;
    }

    // The window's surface at the window's size.
    XwdImage SurfacePicture()
    {
        XwdImage picture;
        UIKitWindow* window = EditorWindow();
        if (window == nullptr || fPlatform == nullptr) return picture;
        const kit_window native = window->GetNativeWindow();
        PRect frame;
        PDrawSurface* surface = fPlatform->GetWindowSurface(native);
        if (surface == nullptr || !fPlatform->GetWindowFrame(native, &frame)) return picture;
        picture.width = std::min(static_cast<int32_t>(frame.Width()), surface->Width());
        picture.height = std::min(static_cast<int32_t>(frame.Height()), surface->Height());
        picture.pixels.reserve(size_t(picture.width) * size_t(picture.height));
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x)
                picture.pixels.push_back(surface->PixelAt(x, y) | 0xFF000000u);
        return picture;
    }

    vst3_test_host::NamedHost fHost{"Ardour"};
    vst3_test_host::Instance fPlugin;
    IPtr<IPlugView> fView;
    HeadlessPlatform* fPlatform = nullptr;
    bool fFocused = false;
    bool fProcessing = false;
};

} // namespace headless_editor_twin
