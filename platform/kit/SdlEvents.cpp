/*
 * Turns SDL events into kit events and hands them to the window they belong to, and runs the loops
 * that fetch them. HandleEvent translates an SDL event and passes the result to Deliver, which
 * consults the filter of a nested loop, if one is set, before the window's receiver. Drops taken
 * from the drop target go through DeliverDrop to the same Deliver. The window records are shared
 * under fMutex, which is released before handlers run, so code that continues after a handler
 * looks its window up again. PumpEvents and RunNestedLoop handle events first, then drops, jobs
 * and frames.
 */
#include "platform/kit/SdlPlatform.h"
#include "platform/kit/SdlPlatformRecords.h"

#include "framework/PDrawSurface.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/PlatformWindowEvents.h"
#include "platform/kit/SdlKeys.h"
#include "platform/kit/SdlX11Events.h"
#include "platform/kit/SdlXdnd.h"
#include "platform/kit/WindowSurface.h"
#include "platform/kit/X11ErrorHandler.h"
#include "platform/kit/X11SelectionReader.h"
#include "platform/kit/Xdnd.h"
#include "platform/kit/ZenityMessageBox.h"
#include "platform/os/OsThread.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace
{
// Gives each button its own bit, so left, middle and right become 1, 2 and 4. Other buttons give
// 0, and both callers drop a press or release whose button is 0.
uint32_t SdlKitButton(uint8_t button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_RIGHT:
        return 4;
    default:
        return 0;
    }
}
} // namespace

// Without a filter the receiver is found in the first locked block and called once. With a filter,
// DeliverKitEvent first runs with no receiver, then the filter decides: true means it kept the
// event, false lets it go on to the window. An event for an unknown window reaches neither filter
// nor receiver.
void SdlPlatform::Deliver(const kit_event& event)
{
    PlatformWindowEvents* receiver = nullptr;
    bool heard = false;
    {
        std::lock_guard lock(fMutex);
        if (window_record* record = Find(event.window))
        {
            heard = true;
            // The window's screen position is refreshed before the event is handled, because
            // SDL_WINDOWEVENT_MOVED changes the record alone and tells fInput nothing.
            fInput.SetOrigin(event.window,
                             PPoint(static_cast<float>(record->x), static_cast<float>(record->y)));
            if (!fFilter)
            {
                receiver = record->events;
                // Begin runs under the same lock that read the receiver, so the record cannot
                // change between the two. A call gets to at most one Begin, here or after the
                // filter, and the End at the bottom matches it.
                fDeliveries.Begin(receiver);
            }
        }
    }
    if (heard && fFilter)
    {
        DeliverKitEvent(event, fInput, nullptr);
        // Assume the filter keeps the event. This becomes true again only if the filter declines
        // it and the window still exists.
        heard = false;
        if (!fFilter(event))
        {
            // The filter may have closed the window, whose receiver goes with it: asked again.
            std::lock_guard lock(fMutex);
            if (window_record* record = Find(event.window))
            {
                heard = true;
                receiver = record->events;
                fDeliveries.Begin(receiver);
            }
        }
    }
    // A drag that waits for the window's answer gets one, whatever became of the event.
    if (!heard)
    {
        AnswerFilesDrag(event, nullptr);
        return;
    }
    DeliverKitEvent(event, fInput, receiver);
    AnswerFilesDrag(event, receiver);
    fDeliveries.End(fMutex, receiver);
}

// Cases that break have filled in an event for the Deliver at the end; cases that return have
// either dealt with the SDL event themselves or dropped it.
void SdlPlatform::HandleEvent(SDL_Event& event)
{
    if (event.type == fWakeType)
    {
        RunJobs();
        return;
    }
    // An SDL window id that is not in the map gives 0, which stands for no window. This happens
    // for events still queued when their window has gone, and the check at the end discards them.
    auto windowOf = [this](uint32_t nativeId) -> kit_window
    {
        std::lock_guard lock(fMutex);
        auto found = fByNativeId.find(nativeId);
        return found == fByNativeId.end() ? 0 : found->second;
    };
    kit_event out;
    switch (event.type)
    {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.type = event.type == SDL_MOUSEBUTTONDOWN ? KitEventType::MouseDown : KitEventType::MouseUp;
        out.window = windowOf(event.button.windowID);
        out.where = PPoint(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        out.button = SdlKitButton(event.button.button);
        out.clicks = event.button.clicks;
        if (out.button == 0) return;
        break;
    case SDL_MOUSEMOTION:
        out.type = KitEventType::MouseMoved;
        out.window = windowOf(event.motion.windowID);
        out.where = PPoint(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        break;
    case SDL_MOUSEWHEEL:
    {
        out.type = KitEventType::MouseWheel;
        out.window = windowOf(event.wheel.windowID);
        out.where = PPoint(static_cast<float>(event.wheel.mouseX), static_cast<float>(event.wheel.mouseY));
        // SDL marks a wheel whose values are reversed. Multiplying by -1 undoes that: a flipped
        // preciseY of -1.0 gives dy 1.0, the same as an unflipped 1.0.
        const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        out.dx = event.wheel.preciseX * flip;
        out.dy = event.wheel.preciseY * flip;
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.type = event.type == SDL_KEYDOWN ? KitEventType::KeyDown : KitEventType::KeyUp;
        out.window = windowOf(event.key.windowID);
        out.key = KeyCodeFromSdl(event.key.keysym.sym);
        out.modifierKey = IsSdlModifierKey(event.key.keysym.sym);
        out.modifiers = ModifiersFromSdl(event.key.keysym.mod);
        break;
    case SDL_TEXTINPUT:
        out.type = KitEventType::TextInput;
        out.window = windowOf(event.text.windowID);
        // The length is bounded by the size of SDL's fixed text array, so the read stays inside
        // the array even without a terminating zero.
        out.text.SetTo(event.text.text, static_cast<int>(strnlen(event.text.text, sizeof event.text.text)));
        break;
    case SDL_DROPBEGIN:
        // SDL reports one drop as a begin, an event per file and a complete. The window and the
        // paths are gathered in fDropWindow and fDropFiles until the complete event sends them on
        // together.
        fDropWindow = windowOf(event.drop.windowID);
        fDropFiles.clear();
        return;
    case SDL_DROPFILE:
        if (event.drop.file != nullptr)
        {
            // SDL hands over the path and we own it from here.
            if (fDropWindow == 0) fDropWindow = windowOf(event.drop.windowID);
            // Looking one byte past the limit tells a path that is exactly at the limit from one
            // that is too long, without measuring the whole of a very long string.
            const size_t length = strnlen(event.drop.file, kMaxDroppedPathBytes + 1);
            if (fDropFiles.size() < kMaxDroppedFiles && IsAcceptableDroppedPath(event.drop.file, length))
            {
                PString path;
                path.SetTo(event.drop.file, static_cast<int>(length));
                fDropFiles.push_back(std::move(path));
            }
            // The path is freed whether or not it was accepted, since PString was filled from it
            // beforehand.
            SDL_free(event.drop.file);
        }
        return;
    case SDL_DROPTEXT:
        // Dropped text is not used, but SDL allocated it for the receiver of the event, so it must
        // still be freed.
        SDL_free(event.drop.file);
        return;
    case SDL_DROPCOMPLETE:
        out.type = KitEventType::FilesDropped;
        out.window = fDropWindow != 0 ? fDropWindow : windowOf(event.drop.windowID);
        out.files = std::move(fDropFiles);
        // A moved-from vector has no promised content, so it is cleared explicitly. Both fields
        // are reset before the early return, so that an empty drop leaves nothing behind for the
        // next.
        fDropFiles.clear();
        fDropWindow = 0;
        if (out.files.empty() || out.window == 0) return;
        {
            // Without our own drop target (a video driver other than X11) SDL tells of files from another
            // program only once they are dropped: no enter, move or leave while they hover. The window hears
            // them enter at the drop point, so that what shows a drag's place (a list's insertion line) is
            // there for the drop.
            kit_event entered;
            entered.type = KitEventType::FilesEntered;
            entered.window = out.window;
            entered.files = out.files;
            if (!DropPointer(out.window, &entered.where))
                fInput.GetPointer(out.window, &entered.where, nullptr);
            Deliver(entered);
            // The window may have closed itself on hearing the files enter, and then there is
            // nothing left to drop on.
            if (!HasWindow(out.window)) return;
        }
        break;
    case SDL_WINDOWEVENT:
    {
        out.window = windowOf(event.window.windowID);
        if (out.window == 0) return;
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        {
            out.type = KitEventType::Resized;
            out.width = std::clamp(event.window.data1, 0, PDrawSurface::kMaxDimension);
            out.height = std::clamp(event.window.data2, 0, PDrawSurface::kMaxDimension);
            // The lock lasts to the end of this case's block. Leaving by break releases it before
            // Deliver locks fMutex in its turn.
            std::lock_guard lock(fMutex);
            window_record* record = Find(out.window);
            // Our own SetWindowSize already has the record at this size: only the user's resize is news.
            if (record == nullptr || (record->width == out.width && record->height == out.height)) return;
            record->width = out.width;
            record->height = out.height;
            record->surface.Reserve(out.width, out.height);
            break;
        }
        case SDL_WINDOWEVENT_MOVED:
        {
            std::lock_guard lock(fMutex);
            if (window_record* record = Find(out.window))
            {
                // The new position goes no further than the record. Deliver passes it to fInput
                // with the next event for this window.
                record->x = event.window.data1;
                record->y = event.window.data2;
            }
            return;
        }
        case SDL_WINDOWEVENT_CLOSE:
            out.type = KitEventType::CloseRequested;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out.type = KitEventType::FocusChanged;
            out.focused = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            {
                std::lock_guard lock(fMutex);
                if (window_record* record = Find(out.window)) record->keyboardFocus = out.focused;
            }
            // Modifier keys pressed or released while another program had the keyboard were not
            // reported here, so the state is read afresh from SDL on both focus changes.
            fInput.SetModifiers(ModifiersFromSdl(static_cast<uint16_t>(SDL_GetModState())));
            break;
        case SDL_WINDOWEVENT_LEAVE:
            out.type = KitEventType::MouseLeft;
            break;
        case SDL_WINDOWEVENT_ENTER:
        {
            kit_cursor cursor = 0;
            {
                // The cursor is copied out under the lock and applied after it. If the record has
                // gone, cursor 0 is applied.
                std::lock_guard lock(fMutex);
                if (window_record* record = Find(out.window)) cursor = record->cursor;
            }
            ApplyCursor(cursor);
            return;
        }
        case SDL_WINDOWEVENT_EXPOSED:
        {
            // The desktop lost what the window showed: show the surface again, without repainting it.
            PRect all;
            {
                std::lock_guard lock(fMutex);
                window_record* record = Find(out.window);
                if (record == nullptr) return;
                all = PRect(0, 0, static_cast<float>(record->width), static_cast<float>(record->height));
            }
            PresentNow(out.window, {all});
            return;
        }
        default:
            return;
        }
        break;
    }
    case SDL_DISPLAYEVENT:
    {
        // A monitor came, went or was laid out anew: the windows' work areas are read again.
        std::lock_guard lock(fMutex);
        // The last window found with a native window is passed on; with none open this stays null.
        window_record* any = nullptr;
        for (auto& [id, record] : fWindows)
            if (record->native != nullptr) any = record.get();
        ReadMonitors(any);
        return;
    }
    case SDL_SYSWMEVENT:
    {
        // A pointer event that belongs to a grab is used up here, even when it yields nothing to
        // deliver. In that case out.window is 0 and the check at the end drops it.
        if (TranslateGrabbedPointer(event, out)) break;
        // The native windows are copied so that the X11 helpers can be asked about each one
        // without holding fMutex.
        std::vector<std::pair<kit_window, SDL_Window*>> natives;
        {
            std::lock_guard lock(fMutex);
            for (auto& [id, record] : fWindows)
                if (record->native != nullptr) natives.emplace_back(id, record->native);
        }
        for (const auto& [id, native] : natives)
        {
            if (sdl_x11::ReadDragPosition(event, native, &fDragRootX, &fDragRootY))
            {
                // The position is kept rather than delivered: DropPointer uses it when the drop
                // arrives and wants to know where the drag was.
                fDragWindow = id;
                return;
            }
            // When the native window is being destroyed from outside, the event goes out as
            // CloseRequested after the loop, so the program hears of it as of an ordinary close.
            if (sdl_x11::DestroysNativeWindow(event, native)) out.window = id;
            if (!sdl_x11::ChangesFrameExtents(event, native)) continue;
            std::lock_guard lock(fMutex);
            // The lock was free since the list was copied, so the id is looked up again and must
            // still have the same native window before its placement is read.
            if (window_record* record = Find(id); record != nullptr && record->native == native)
                ReadPlacement(*record, false);
            return;
        }
        if (out.window == 0) return;
        out.type = KitEventType::CloseRequested;
        break;
    }
    default:
        return;
    }
    if (out.window != 0) Deliver(out);
}

// Returns true if the event was a grabbed pointer event, whether or not there is something to
// deliver; an out.window of 0 then means it is swallowed. False leaves it to the other X11 checks
// in HandleEvent.
bool SdlPlatform::TranslateGrabbedPointer(const SDL_Event& event, kit_event& out)
{
    const kit_window grab = fGrab.load(std::memory_order_acquire);
    sdl_x11::grabbed_pointer pointer;
    if (grab == 0 || !sdl_x11::ReadGrabbedPointer(event, &pointer)) return false;
    PRect frame;
    if (!GetWindowFrame(grab, &frame)) return true;
    // As SDL's capture reported them: at points relative to the grabbing window, wherever the pointer is.
    out.window = grab;
    // Root coordinates minus the frame's corner: a pointer at root x 500 over a frame starting at
    // 420 gives 80. A pointer left of or above the window gives negative values, which are passed
    // on as they are.
    out.where =
        PPoint(static_cast<float>(pointer.rootX) - frame.left, static_cast<float>(pointer.rootY) - frame.top);
    if (pointer.kind == sdl_x11::grabbed_pointer::kMove)
    {
        out.type = KitEventType::MouseMoved;
        return true;
    }
    if (pointer.button >= 4 && pointer.button <= 7)
    {
        // X's wheel is buttons 4 to 7 (up, down, left, right), one step a press.
        if (pointer.kind != sdl_x11::grabbed_pointer::kPress)
        {
            out.window = 0;
            return true;
        }
        out.type = KitEventType::MouseWheel;
        out.dy = pointer.button == 4 ? 1.0f : pointer.button == 5 ? -1.0f : 0.0f;
        out.dx = pointer.button == 6 ? -1.0f : pointer.button == 7 ? 1.0f : 0.0f;
        return true;
    }
    out.type =
        pointer.kind == sdl_x11::grabbed_pointer::kPress ? KitEventType::MouseDown : KitEventType::MouseUp;
    // X numbers left, middle and right 1 to 3, as SDL does, so SdlKitButton can map them: X button
    // 3 becomes 4. Higher buttons give 0 and are swallowed below.
    out.button = pointer.button <= 3 ? SdlKitButton(static_cast<uint8_t>(pointer.button)) : 0;
    // An X button event carries no click count, so it is reported as a single click.
    out.clicks = 1;
    if (out.button == 0) out.window = 0;
    return true;
}

bool SdlPlatform::CanDragOut(kit_window source)
{
    // SDL returns null while no video driver is running, hence the test before strcmp. Dragging
    // out relies on X11's own protocol, so other drivers are turned down.
    const char* driver = SDL_GetCurrentVideoDriver();
    return IsMainThread() && driver != nullptr && std::strcmp(driver, "x11") == 0 && HasWindow(source);
}

std::unique_ptr<ExternalDrag> SdlPlatform::StartExternalDrag(kit_window source,
                                                             const std::vector<std::string>& paths)
{
    if (!IsMainThread()) return nullptr;
    SDL_Window* native = nullptr;
    {
        // The native pointer is copied under the lock and used after it. The result is null off
        // the main thread, for an unknown window and for one without a native window.
        std::lock_guard lock(fMutex);
        window_record* record = Find(source);
        if (record != nullptr) native = record->native;
    }
    return native != nullptr ? StartSdlXdndDrag(native, paths) : nullptr;
}

std::unique_ptr<DragImageWindow> SdlPlatform::ShowDragImage(kit_window source, const uint32_t* pixels,
                                                            int32_t width, int32_t height, int32_t x,
                                                            int32_t y)
{
    if (!IsMainThread()) return nullptr;
    SDL_Window* native = nullptr;
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(source);
        if (record != nullptr) native = record->native;
    }
    return native != nullptr ? ShowSdlDragImage(native, pixels, width, height, x, y) : nullptr;
}

void SdlPlatform::TakeDrops()
{
    if (!fDropTarget) return;
    for (;;)
    {
        // The list is built anew in each round, because a handler called by DeliverDrop may have
        // opened or closed windows. The loop ends once Take has nothing more to give.
        std::vector<std::pair<kit_window, SDL_Window*>> natives;
        {
            std::lock_guard lock(fMutex);
            for (auto& [id, record] : fWindows)
                if (record->native != nullptr) natives.emplace_back(id, record->native);
        }
        std::vector<SDL_Window*> windows;
        for (const auto& [id, native] : natives)
            windows.push_back(native);
        SDL_Window* over = nullptr;
        int x = 0;
        int y = 0;
        xdnd::drop_result drop;
        if (!fDropTarget->Take(windows, &over, &x, &y, &drop)) return;
        for (const auto& [id, native] : natives)
            if (native == over) DeliverDrop(id, PPoint(static_cast<float>(x), static_cast<float>(y)), drop);
    }
}

void SdlPlatform::DeliverDrop(kit_window window, PPoint where, const xdnd::drop_result& drop)
{
    kit_event event;
    event.window = window;
    event.where = where;
    for (const std::string& path : drop.paths)
    {
        // The cap counts accepted paths only, since refused ones are skipped before they are
        // added.
        if (event.files.size() == kMaxDroppedFiles) break;
        if (!IsAcceptableDroppedPath(path.c_str(), path.size())) continue;
        PString file;
        file.SetTo(path.c_str(), static_cast<int>(path.size()));
        event.files.push_back(std::move(file));
    }
    using kind = xdnd::drop_result::kind;
    // Attached to the Entered and Over events, which expect a reply about whether the window would
    // take the files. The drop target is checked again when the reply is given.
    auto answer = [this](bool accept)
    {
        if (fDropTarget) fDropTarget->Answer(accept);
    };
    switch (drop.what)
    {
    case kind::Entered:
        event.type = KitEventType::FilesEntered;
        event.answer = answer;
        Deliver(event);
        return;
    case kind::Over:
        event.type = KitEventType::FilesMoved;
        event.answer = answer;
        Deliver(event);
        return;
    case kind::Left:
        event.type = KitEventType::FilesLeft;
        Deliver(event);
        return;
    case kind::Refused:
    {
        // What hovered goes, and the window tells why nothing came of the drop.
        if (drop.entered)
        {
            event.type = KitEventType::FilesLeft;
            Deliver(event);
        }
        event.type = KitEventType::DropRefused;
        event.text.SetTo(drop.refusal.c_str());
        Deliver(event);
        return;
    }
    case kind::Dropped:
        // If no path passed the checks above, the window hears nothing of the drop.
        if (event.files.empty()) return;
        if (!drop.entered)
        {
            // Files whose list could not be read while they hovered enter at the drop point first.
            event.type = KitEventType::FilesEntered;
            Deliver(event);
            if (!HasWindow(window)) return;
        }
        // The drop lands where the drag last said it was, whatever the desktop's pointer shows.
        fInput.SetPointer(window, where);
        event.type = KitEventType::FilesDropped;
        Deliver(event);
        return;
    case kind::Nothing:
        return;
    }
}

// Gives the drag's position relative to the window. On false, where is left untouched and
// HandleEvent falls back to the pointer position that fInput holds.
bool SdlPlatform::DropPointer(kit_window window, PPoint* where)
{
    // While another program drags, the pointer's motion is its own; the drag's own messages say where it is.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return false;
    int x = fDragRootX;
    int y = fDragRootY;
    // A drop always follows a position message; taken once, so that a later drop never meets a stale one.
    const bool told = fDragWindow == window;
    fDragWindow = 0;
    // Without a position message for this window, the desktop's current pointer position is the
    // next best source.
    if (!told) SDL_GetGlobalMouseState(&x, &y);
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    if (record == nullptr || record->native == nullptr) return false;
    // The drag position is in desktop coordinates, so the window's corner is taken off: x 700 with
    // the window at 500 gives 200.
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(record->native, &left, &top);
    *where = PPoint(static_cast<float>(x - left), static_cast<float>(y - top));
    return true;
}

// Work is collected under the lock and carried out without it: first the waiting rectangles are
// presented, then OnFrame is called for the windows that asked for a frame.
void SdlPlatform::RunFrames()
{
    std::vector<std::pair<kit_window, PlatformWindowEvents*>> due;
    std::vector<std::pair<kit_window, std::vector<PRect>>> presents;
    {
        std::lock_guard lock(fMutex);
        for (auto& [id, record] : fWindows)
        {
            if (!record->toPresent.empty()) presents.emplace_back(id, std::move(record->toPresent));
            record->toPresent.clear();
            if (record->frameRequested && record->events != nullptr)
            {
                // Cleared before OnFrame runs, so a request made inside OnFrame survives and is
                // served by the next RunFrames call instead of prolonging this one.
                record->frameRequested = false;
                due.emplace_back(id, record->events);
            }
        }
    }
    for (auto& [id, rects] : presents)
        PresentNow(id, std::move(rects));
    for (auto& [id, events] : due)
    {
        // A receiver of a window destroyed by an earlier frame is no longer ours to call.
        {
            std::lock_guard lock(fMutex);
            window_record* record = Find(id);
            // The receiver collected earlier is replaced by the current one, which is null if the
            // window has gone.
            events = record != nullptr ? record->events : nullptr;
            fDeliveries.Begin(events);
        }
        if (events == nullptr) continue;
        events->OnFrame();
        fDeliveries.End(fMutex, events);
    }
}

// Returns the number of SDL events handled, wake events included; drops, jobs and frames do not
// count. A timeout of 0 or less does not wait.
int32_t SdlPlatform::PumpEvents(int32_t timeoutMs)
{
    if (!fAvailable || !IsMainThread()) return 0;
    int32_t handled = 0;
    SDL_Event event;
    // Only the first event is waited for. The rest of the queue is then emptied without waiting,
    // so a burst of events is followed by one round of frames rather than one per event.
    if (timeoutMs > 0 ? SDL_WaitEventTimeout(&event, timeoutMs) == 1 : SDL_PollEvent(&event) == 1)
    {
        HandleEvent(event);
        ++handled;
        while (SDL_PollEvent(&event) == 1)
        {
            HandleEvent(event);
            ++handled;
        }
    }
    TakeDrops();
    RunJobs();
    RunFrames();
    return handled;
}

// Brings the input state up to date for code that is busy and does not return to a loop. Moves
// only update the pointer in fInput, other events are handled in full, and RunFrames is not
// called.
void SdlPlatform::PumpPendingEvents()
{
    if (!fAvailable || !IsMainThread()) return;
    SDL_PumpEvents();
    TakeDrops();
    SDL_Event events[kPendingEventLimit];
    const int peeked =
        SDL_PeepEvents(events, kPendingEventLimit, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    // A press stays for the loop outside; a release is the last event taken, so that a move after it is not
    // read as where the button let go.
    int take = 0;
    // For a queue of move, move, release, move this takes three and leaves the last move. For
    // move, press it takes one. The increment comes before the test, so the release itself is
    // included.
    while (take < peeked && events[take].type != SDL_MOUSEBUTTONDOWN)
        if (events[take++].type == SDL_MOUSEBUTTONUP) break;
    if (take == 0) return;
    // Events are only ever appended, so the first ones taken are the ones looked at.
    const int got = SDL_PeepEvents(events, take, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < got; ++i)
    {
        if (events[i].type == SDL_MOUSEMOTION)
        {
            kit_window window = 0;
            {
                std::lock_guard lock(fMutex);
                auto found = fByNativeId.find(events[i].motion.windowID);
                if (found != fByNativeId.end()) window = found->second;
                // The origin is refreshed here as Deliver would do it, since moves do not pass
                // through Deliver on this path.
                if (window_record* record = window != 0 ? Find(window) : nullptr)
                    fInput.SetOrigin(window,
                                     PPoint(static_cast<float>(record->x), static_cast<float>(record->y)));
            }
            if (window != 0)
                fInput.SetPointer(window, PPoint(static_cast<float>(events[i].motion.x),
                                                 static_cast<float>(events[i].motion.y)));
            continue;
        }
        HandleEvent(events[i]);
    }
}

void SdlPlatform::Run()
{
    // The 16 ms limit lets jobs and frames run regularly even when no events arrive.
    while (!fQuit.load(std::memory_order_acquire))
        PumpEvents(16);
    // The flag is cleared on the way out so that Run can be called again. A Quit that came before
    // Run makes it return at once.
    fQuit.store(false, std::memory_order_release);
}

void SdlPlatform::RunNestedLoop(const std::function<bool(const kit_event&)>& filter,
                                const std::function<bool()>& done)
{
    if (!fAvailable || !IsMainThread() || !done) return;
    // The previous filter is kept and put back at the end, so nested loops can themselves be
    // nested. An empty filter lets events go straight to the windows.
    std::function<bool(const kit_event&)> outer = std::exchange(fFilter, filter);
    // The quit flag stays set for the loop outside.
    while (!done() && !fQuit.load(std::memory_order_acquire))
    {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 16) == 1)
        {
            HandleEvent(event);
            // What arrives after the loop is done belongs to the loop outside.
            while (!done() && SDL_PollEvent(&event) == 1)
                HandleEvent(event);
        }
        TakeDrops();
        RunJobs();
        RunFrames();
    }
    fFilter = std::move(outer);
}

void SdlPlatform::Quit()
{
    // The flag is stored before waking, so that a loop roused from its wait finds it already set.
    fQuit.store(true, std::memory_order_release);
    Wake();
}
