#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "platform/kit/KitEvent.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/DragCursorImage.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{
// How often the drag loop reads the pointer, as the other local mouse loops do.
constexpr int64_t kDragLoopPeriod = 20000;

// The one drag cursor of the process and the serial of the platform that made it; a new drag replaces it.
std::mutex gDragCursorMutex;
uint64_t gDragCursorPlatform = 0; // guarded by gDragCursorMutex
kit_cursor gDragCursor = 0;       // guarded by gDragCursorMutex

void ReplaceDragCursor(Platform* platform, kit_cursor cursor)
{
    uint64_t oldPlatform = 0;
    kit_cursor old = 0;
    {
        std::lock_guard lock(gDragCursorMutex);
        oldPlatform = std::exchange(gDragCursorPlatform, platform->Serial());
        old = std::exchange(gDragCursor, cursor);
    }
    // Only this platform's own cursor is freed here: one of another platform, which may be gone, is left to
    // it (its cursors live as long as it does).
    if (oldPlatform == platform->Serial() && old != 0 && old != cursor) platform->DestroyCursor(old);
}

// The cursor that carries a drag's picture where the platform shows it in no window of its own.
kit_cursor CursorOfPicture(Platform* platform, const drag_cursor_image& picture)
{
    drag_cursor_image cursor;
    DragCursorFromPicture(picture, &cursor);
    return platform->CreateTranslucentCursor(cursor.pixels.data(), cursor.width, cursor.height, cursor.hotX,
                                             cursor.hotY);
}

// The pointer over a drag's picture window: the drag arrow alone, its tip on the hot spot. 0 without it.
kit_cursor DragArrowCursor(Platform* platform)
{
    cursor_image arrow;
    if (!UICursor::GetDragArrowImage(&arrow)) return 0;
    return platform->CreateTranslucentCursor(arrow.pixels.data(), arrow.width, arrow.height, 0, 0);
}

std::atomic<UIKitWindow::message_drag_files> gMessageDragFiles{nullptr};

const PMessage& EmptyDropMessage()
{
    static const PMessage kEmpty;
    return kEmpty;
}
} // namespace

void UIKitWindow::SetMessageDragFiles(message_drag_files maker)
{
    gMessageDragFiles.store(maker, std::memory_order_release);
}

kit_cursor UIKitWindow::DragCursor()
{
    std::lock_guard lock(gDragCursorMutex);
    return gDragCursor;
}

kit_cursor UIKitWindow::DragCursorFor(Platform* platform)
{
    std::lock_guard lock(gDragCursorMutex);
    return platform != nullptr && gDragCursorPlatform == platform->Serial() ? gDragCursor : 0;
}

const PMessage& UIKitWindow::DropMessage() const
{
    return fDropMessage ? *fDropMessage : EmptyDropMessage();
}

void UIKitWindow::StartMessageDrag(PMessage* message, PDrawSurface* image, PPoint* hotSpot, bool)
{
    if (message == nullptr || fPlatform == nullptr || !IsOnMainThread()) return;
    auto drag = std::make_unique<PMessage>();
    if (message->what == kit_message::kDrop)
    {
        // A file drag carries the file's name only, as a drop of that file from a file manager would.
        const char* file = nullptr;
        if (message->FindString("file", &file) != 0 || file == nullptr) return;
        drag->what = kit_message::kDrop;
        drag->AddString("file", file);
    }
    else
    {
        *drag = *message;
    }
    fDragOut = std::move(drag);
    fDragOutPending = true;
    // The drag prepared before never started.
    if (std::function<void(bool)> replaced = std::exchange(fDragOutEnded, nullptr)) replaced(false);
    const PPoint hot = hotSpot != nullptr ? *hotSpot : PPoint();
    auto picture = std::make_unique<drag_cursor_image>();
    if (!BuildDragPicture(image, static_cast<int32_t>(hot.x), static_cast<int32_t>(hot.y), nullptr, nullptr,
                          picture.get()))
        picture.reset();
    ReplaceDragCursor(fPlatform, picture ? CursorOfPicture(fPlatform, *picture) : 0);
    fDragOutPicture = std::move(picture);
}

void UIKitWindow::SetMessageDragEnded(std::function<void(bool dropped)> ended)
{
    if (!ended) return;
    if (!IsOnMainThread() || !fDragOutPending || !fDragOut)
    {
        ended(false);
        return;
    }
    fDragOutEnded = std::move(ended);
}

bool UIKitWindow::RunDrag(PMessage* message, PDrawSurface* image, PPoint hotSpot, PDrawSurface* second,
                          PDrawSurface* third)
{
    if (message == nullptr || fPlatform == nullptr || !IsOnMainThread() || GetNativeWindow() == 0)
        return false;
    drag_cursor_image picture;
    const bool pictured = BuildDragPicture(image, static_cast<int32_t>(hotSpot.x),
                                           static_cast<int32_t>(hotSpot.y), second, third, &picture);
    ReplaceDragCursor(fPlatform, pictured ? CursorOfPicture(fPlatform, picture) : 0);
    return RunMessageDrag(*message, DragCursorFor(fPlatform), pictured ? &picture : nullptr);
}

UIKitWindow* UIKitWindow::WindowAtScreenPoint(Platform* platform, PPoint screen, UIKitWindow* preferred)
{
    auto holds = [platform, screen](UIKitWindow* window)
    {
        const kit_window native = window->GetNativeWindow();
        PRect frame;
        return window->fPlatform == platform && native != 0 && platform->IsWindowShown(native) &&
               platform->GetWindowFrame(native, &frame) && screen.x >= frame.left && screen.x < frame.right &&
               screen.y >= frame.top && screen.y < frame.bottom;
    };
    // The windows under the point, the preferred one first and then from the one made last: without a
    // stacking order from the platform, the first counts as the one on top.
    std::vector<UIKitWindow*> under;
    if (preferred != nullptr && IsWindowAlive(preferred) && holds(preferred)) under.push_back(preferred);
    std::vector<UIKitWindow*> windows = LiveWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (*it != preferred && holds(*it)) under.push_back(*it);
    if (under.size() < 2) return under.empty() ? nullptr : under.front();
    std::vector<kit_window> stacking;
    if (platform == nullptr || !platform->GetWindowStackingOrder(&stacking)) return under.front();
    // The topmost of them as the desktop stacks them; one the order leaves out ranks below those it lists.
    UIKitWindow* top = under.front();
    auto placeOf = [&stacking](UIKitWindow* window)
    {
        const auto found = std::find(stacking.begin(), stacking.end(), window->GetNativeWindow());
        return found != stacking.end() ? found - stacking.begin() : -1;
    };
    auto topPlace = placeOf(top);
    for (UIKitWindow* window : under)
        if (const auto place = placeOf(window); place > topPlace)
        {
            top = window;
            topPlace = place;
        }
    return top;
}

bool UIKitWindow::RunMessageDrag(const PMessage& message, kit_cursor cursor, const drag_cursor_image* picture)
{
    // The picture whole in a window of its own that follows the pointer, where the platform has one; the
    // cursor, which platforms take only up to a size, then shows just the arrow over it.
    std::unique_ptr<DragImageWindow> shownPicture;
    kit_cursor arrow = 0;
    PPoint pictureFor;
    auto cornerX = [&](PPoint screen) { return static_cast<int32_t>(std::trunc(screen.x)) - picture->hotX; };
    auto cornerY = [&](PPoint screen) { return static_cast<int32_t>(std::trunc(screen.y)) - picture->hotY; };
    auto placePicture = [&](PPoint screen)
    {
        if (!shownPicture || screen == pictureFor) return;
        pictureFor = screen;
        shownPicture->MoveTo(cornerX(screen), cornerY(screen));
    };
    uint32_t pressed = 0;
    if (picture != nullptr && !picture->pixels.empty() && GetScreenMouse(&pictureFor, &pressed))
        shownPicture = fPlatform->ShowDragImage(GetNativeWindow(), picture->pixels.data(), picture->width,
                                                picture->height, cornerX(pictureFor), cornerY(pictureFor));
    if (shownPicture)
    {
        arrow = DragArrowCursor(fPlatform);
        cursor = arrow;
    }

    const drag_token token = MessageDragRegistry::Register(message, this);
    MessageDragRegistry::SetRunning(token);
    const bool wasInLoop = fInLocalMouseLoop.exchange(true, std::memory_order_acq_rel);
    UIKitWindow* over = nullptr;
    PPoint overPoint(-1, -1);
    std::vector<UIKitWindow*> shownCursorOn;
    auto showCursor = [&](UIKitWindow* window)
    {
        if (cursor == 0 ||
            std::find(shownCursorOn.begin(), shownCursorOn.end(), window) != shownCursorOn.end())
            return;
        fPlatform->SetCursor(window->GetNativeWindow(), cursor);
        shownCursorOn.push_back(window);
    };
    showCursor(this);

    // A drag of files reaches other programs' windows too, once the pointer has left ours. A message of our
    // own leaves the process only as the files that stand for it, made when it first leaves our windows (a
    // drag that stays inside them writes nothing); the message itself never does. A drag of files is handed
    // out through the maker too, so that the layer that wrote them knows which ones another program got.
    std::vector<std::string> files;
    const message_drag_files maker = gMessageDragFiles.load(std::memory_order_acquire);
    std::unique_ptr<ExternalDrag> external;
    bool externalTried = false;
    bool releasedOutside = false;

    bool dropped = false;
    for (bool first = true;; first = false)
    {
        if (!first)
        {
            LoopSleep(kDragLoopPeriod);
            PumpPendingWindowMessages();
        }
        // The source window, or the drag's entry, went away meanwhile: the drag is over without a drop.
        if (!IsWindowAlive(this) || !IsValid() || MessageDragRegistry::IsCancelled(token)) break;
        if (releasedOutside)
        {
            // Dropped on another program: its answer ends the drag (it is given a few seconds at most).
            const external_drag_state state = external->Step(false, true);
            if (state == external_drag_state::Running) continue;
            dropped = state == external_drag_state::Dropped;
            break;
        }
        PPoint screen;
        uint32_t buttons = 0;
        if (!GetScreenMouse(&screen, &buttons)) break;
        placePicture(screen);
        UIKitWindow* under = WindowAtScreenPoint(fPlatform, screen, this);
        if (under == nullptr && !externalTried)
        {
            // Tried once, the first time the pointer is outside our windows, and only where the desktop can
            // take a drag: a message without a file form, or a platform without one, stays ours.
            externalTried = true;
            if (fPlatform->CanDragOut(GetNativeWindow()))
            {
                if (maker != nullptr) files = maker(message);
                if (files.empty() && message.what == kit_message::kDrop)
                    for (int32_t i = 0; const char* file = message.GetString("file", i); ++i)
                        files.emplace_back(file);
                if (!files.empty()) external = fPlatform->StartExternalDrag(GetNativeWindow(), files);
            }
        }
        if (external)
        {
            const external_drag_state state = external->Step(under != nullptr, buttons == 0);
            if (buttons == 0 && under == nullptr)
            {
                if (over != nullptr && IsWindowAlive(over)) over->DragLeft();
                over = nullptr;
                if (state == external_drag_state::Running)
                {
                    // Let go: the other program has the drop, the picture has no place to follow to.
                    shownPicture.reset();
                    releasedOutside = true;
                    continue;
                }
                dropped = state == external_drag_state::Dropped;
                break;
            }
        }
        if (over != nullptr && over != under)
        {
            if (IsWindowAlive(over))
            {
                over->DragLeft();
                over->FlushDrawing();
            }
            over = nullptr;
        }
        PPoint where(-1, -1);
        if (under != nullptr)
        {
            const PRect frame = under->GetScreenFrame();
            where = PPoint(std::trunc(screen.x - frame.left), std::trunc(screen.y - frame.top));
            if (under != over || where != overPoint)
            {
                showCursor(under);
                under->DragOver(token, where);
                // The loop holds the main thread, whose frames draw the window otherwise: the feedback the
                // move gave (a drop target's frame) is drawn now.
                under->FlushDrawing();
            }
            over = under;
            overPoint = where;
        }
        if (buttons == 0)
        {
            if (over != nullptr && IsWindowAlive(over) && over->fDropToken == token && over->fDropMessage)
            {
                // Gone before the drop's handler runs, which may open a window where the picture was.
                shownPicture.reset();
                PMessage drop = *over->fDropMessage;
                over->fDropMessage.reset();
                over->fDropToken = 0;
                over->DeliverDrop(drop, where);
                // The elements under the pointer see that nothing is dragged any more.
                if (IsWindowAlive(over)) over->RefreshHover(where, nullptr);
                dropped = true;
            }
            break;
        }
    }
    shownPicture.reset();
    if (!dropped && over != nullptr && IsWindowAlive(over)) over->DragLeft();
    MessageDragRegistry::Unregister(token);
    if (IsWindowAlive(this)) fInLocalMouseLoop.store(wasInLoop, std::memory_order_release);
    for (UIKitWindow* window : shownCursorOn)
        if (IsWindowAlive(window))
        {
            UICursor::SetTo(CURSOR_ARROW, window);
            window->fRememberedCursor.store(0, std::memory_order_release);
        }
    // A window gone meanwhile leaves the arrow to its platform, which frees its cursors when it ends.
    if (arrow != 0 && IsWindowAlive(this)) fPlatform->DestroyCursor(arrow);
    return dropped;
}

void UIKitWindow::DragOver(drag_token token, PPoint where)
{
    if (fDropToken != token || !fDropMessage)
    {
        // The window's own copy of the message, taken from the drag's entry.
        auto copy = std::make_unique<PMessage>();
        if (!MessageDragRegistry::CopyMessage(token, copy.get())) return;
        fDropMessage = std::move(copy);
        fDropToken = token;
    }
    DispatchMouseMoved(static_cast<int32_t>(where.x), static_cast<int32_t>(where.y), fDropMessage.get());
}

void UIKitWindow::DragLeft()
{
    fDropMessage.reset();
    fDropToken = 0;
    DispatchMouseMoved(-1, -1, nullptr);
}

void UIKitWindow::RefreshHover(PPoint where, PMessage* dragged)
{
    const auto x = static_cast<int32_t>(where.x);
    const auto y = static_cast<int32_t>(where.y);
    // The move dispatch skips the position it handled last.
    if (fLastMoveX == x && fLastMoveY == y) fLastMoveX = x == INT32_MIN ? x + 1 : x - 1;
    DispatchMouseMoved(x, y, dragged);
}

void UIKitWindow::DeliverDrop(PMessage& message, PPoint where)
{
    where = PPoint(std::trunc(where.x), std::trunc(where.y));
    message.RemoveName("drop_point");
    message.AddPoint("drop_point", where);
    const bool locked = LockWindow();
    bool blocked = false;
    UIElement* target = FindDropTarget(where, message.what, &blocked);
    if (target != nullptr)
    {
        if (target->Hooks() != nullptr && target->Hooks()->messageDropped)
            target->Hooks()->messageDropped(target, &message);
        else
            target->MessageDropped(where, &message);
    }
    else if (!blocked)
    {
        PostMessage(&message);
    }
    if (locked) UnlockWindow();
}
