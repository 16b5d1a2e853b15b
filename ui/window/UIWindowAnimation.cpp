/*
 * Drives a window's timed callbacks and the layer fades built on them. AnimateLayer describes a
 * fade, AddLayerFade queues it in fTimed or merges it into one already running for that layer, and
 * the tick thread runs the queue about every 20 ms through RunTick and RunTimedCallbacks, where
 * RunLayerFadeStep sets opacity and frame. fTimed is guarded by fTimedLock, taken after the window
 * lock when both are needed; fTickMutex guards just the thread's start, stop and wake flags. With
 * manual ticks no thread is started and RunTick has to be called from outside.
 */
#include "framework/PTime.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <chrono>
#include <cmath>

// One entry of fTimed. It runs function when that is set and otherwise callback with data; either
// returns false to end early. Times are microseconds on the tick clock.
struct UIWindowBase::timed_callback
{
    std::function<bool(int64_t)> function;
    bool (*callback)(void* data, int64_t elapsed) = nullptr;
    void* data = nullptr;
    int64_t start = 0;
    int64_t end = 0; // 0: no end
    // A fade owns its record; plain callbacks of other kinds own nothing.
    std::unique_ptr<layer_fade> fade;
    // Entries are marked first and erased by SweepTimedCallbacks, since one may be cancelled while
    // a pass is running over the list.
    bool removed = false;
};

namespace
{
constexpr int64_t kTickMicros = 20000;
constexpr int64_t kLateTickMicros = 1000;
constexpr int64_t kDismissMicros = 500000;
constexpr int64_t kFlashMicros = 2000000;
constexpr uint32_t kFlashColor = 0xFF00FF00;
constexpr LayerFlag kFlashFlags =
    layer_flag::kTopClass | layer_flag::kClickThrough | layer_flag::kTransparent;

// The window whose tick thread this is; null on every other thread.
thread_local const UIWindowBase* tTickingWindow = nullptr;

// A rectangle a layer can be given: finite, not inverted, and of a size a layout can take.
bool IsUsableRect(const PRect& rect)
{
    constexpr float kLargest = 1e6f;
    for (const float v : {rect.left, rect.top, rect.right, rect.bottom})
        if (!std::isfinite(v) || std::fabs(v) > kLargest) return false;
    return rect.right >= rect.left && rect.bottom >= rect.top;
}

// The rectangle a moving layer has reached: each edge on its way, whole units.
PRect RectOnTheWay(const PRect& from, const PRect& to, float progress)
{
    // Rounded down, so an edge going from 0 to 15 is at 7 halfway. The max calls below keep the
    // rectangle from being inverted.
    const auto along = [progress](float a, float b) { return std::floor(a + (b - a) * progress); };
    const float left = along(from.left, to.left);
    const float top = along(from.top, to.top);
    return PRect(left, top, std::max(left, along(from.right, to.right)),
                 std::max(top, along(from.bottom, to.bottom)));
}

// Compares the pointer with the window's current layers before reading through it, since the layer
// may have been deleted. The id then tells it from a new layer at the same address.
bool InStack(UIWindowBase* window, UIWindowBase::layer_info* layer, layer_id id)
{
    for (int i = 0; i < window->CountLayers(); ++i)
        if (window->LayerAt(i) == layer) return layer->id == id;
    return false;
}
} // namespace

// The plain callback of every layer fade.
static bool RunLayerFadeStep(void* data, int64_t elapsed)
{
    auto* fade = static_cast<UIWindowBase::layer_fade*>(data);
    UIWindowBase* window = fade->window;
    UIWindowBase::layer_info* layer = fade->layer;
    // Returning true leaves the entry queued without touching the layer; RunTimedCallbacks drops
    // it at its end time.
    if (!InStack(window, layer, fade->id)) return true;
    // The tick thread only asks for a frame, which the window's thread paints: that thread's press handlers
    // change their elements holding the input lock, not the window's, so a painting from here could show an
    // element halfway through a change (and leave it so).
    const bool now = tTickingWindow != window;
    ++fade->frames;
    const bool atEnd = elapsed >= fade->duration;
    // A fade from 0.8 to 0 over 500000 is at progress 0.5 and opacity 0.4 after 250000. A duration
    // of 0 counts as finished instead of dividing by zero.
    const float progress =
        fade->duration > 0 ? static_cast<float>(elapsed) / static_cast<float>(fade->duration) : 1.0f;
    PRect area;
    if (layer->element != nullptr)
        area = layer->element->GetFrame();
    else if (layer->flags & layer_flag::kDimming)
        area = window->GetBounds();
    else
        return false;
    bool changed = false;
    if (fade->movesFrame && layer->element != nullptr)
    {
        // The last step takes the exact target, so rounding on the way leaves no remainder;
        // opacity does the same below.
        const PRect target = atEnd ? fade->toRect : RectOnTheWay(fade->fromRect, fade->toRect, progress);
        const PRect before = layer->element->GetFrame();
        if (target != before)
        {
            // The layout is recalculated only when the size changes; a pure move skips that work
            // at each tick.
            if (target.Width() != before.Width() || target.Height() != before.Height())
            {
                layer->element->ResizeTo(target.Width(), target.Height(), false);
                layer->element->RecalculateLayout(target.Width(), target.Height());
            }
            layer->element->MoveTo(target.LeftTop(), false);
            // The union of the old and new frames is repainted, otherwise the layer would leave a
            // trail where it was.
            area = PRect(std::min(before.left, target.left), std::min(before.top, target.top),
                         std::max(before.right, target.right), std::max(before.bottom, target.bottom));
            changed = true;
        }
    }
    if (fade->fadesOpacity)
    {
        const float opacity = atEnd ? fade->to : fade->from + (fade->to - fade->from) * progress;
        changed = changed || opacity != layer->opacity;
        layer->opacity = opacity;
        layer->opacityChange = fade->to - fade->from;
    }
    if (atEnd)
    {
        if (layer->flags & layer_flag::kModal) area = window->GetBounds();
        if (fade->removeWhenDone)
        {
            // The area was worked out beforehand because the layer and its element must not be
            // read after this removal.
            window->RemoveLayerLocked(layer, fade->deleteElement);
            window->Invalidate(area, now);
            return false;
        }
        layer->animating = false;
        layer->opacityChange = 0;
        window->Invalidate(area, now);
        return false;
    }
    if (changed) window->Invalidate(area, now);
    return true;
}

// An empty clock means system time. A tick thread already running is not stopped by manualTicks,
// and queued entries keep start and end times taken from the earlier clock, so this belongs before
// the first timer.
void UIWindowBase::SetTickClock(std::function<int64_t()> clock, bool manualTicks)
{
    fTickClock = std::move(clock);
    fManualTicks = manualTicks;
    // The user's quiet time is kept on the tick clock: it starts again on the new one.
    NoteUserInput();
}

int64_t UIWindowBase::TickNow()
{
    return fTickClock ? fTickClock() : SystemTimeMicros();
}

void UIWindowBase::StartTickThreadLocked()
{
    if (fManualTicks) return;
    std::lock_guard lock(fTickMutex);
    // The thread is started once at most, and no more after StopTickThread; later callbacks are
    // then queued but not run by it.
    if (fTickStarted || fStopTick) return;
    fTickStarted = true;
    fTickThread = std::thread([this] { TickLoop(); });
}

void UIWindowBase::WakeTickThread()
{
    {
        std::lock_guard lock(fTickMutex);
        // The flag is set under the mutex so that a wake arriving between the tick loop's check
        // for an empty list and its wait is not lost.
        fTickWakeSignalled = true;
    }
    fTickWake.notify_all();
}

// A duration of 0 runs until the function returns false. The returned pointer is owned by fTimed
// and is valid only until the entry is swept.
UIWindowBase::timed_callback* UIWindowBase::AddTimedCallback(int64_t duration,
                                                             std::function<bool(int64_t)> function)
{
    if (!function || !fTimedLock.Lock()) return nullptr;
    auto entry = std::make_unique<timed_callback>();
    entry->function = std::move(function);
    entry->start = TickNow();
    entry->end = duration != 0 ? entry->start + duration : 0;
    timed_callback* result = entry.get();
    fTimed.push_back(std::move(entry));
    StartTickThreadLocked();
    fTimedLock.Unlock();
    WakeTickThread();
    return result;
}

// The interval is the total running time, not a period: with 100000 the callback runs at about
// every tick for 100 ms and gets elapsed 100000 in its last call. An interval of 0 sets no end.
void* UIWindowBase::AddTimer(uint64_t interval, std::function<bool(uint64_t)> callback)
{
    if (!callback) return nullptr;
    return AddTimedCallback(static_cast<int64_t>(interval), [callback = std::move(callback)](int64_t elapsed)
                            { return callback(static_cast<uint64_t>(std::max<int64_t>(elapsed, 0))); });
}

UIWindowBase::timed_callback* UIWindowBase::AddLayerFade(int64_t start, int64_t duration, layer_fade* fade)
{
    // Ownership is taken at once, so the record is freed on every path that does not queue it,
    // including a failed lock and a merge into an existing fade.
    std::unique_ptr<layer_fade> record(fade);
    if (record == nullptr || !fTimedLock.Lock()) return nullptr;
    StartTickThreadLocked();
    timed_callback* result = nullptr;
    for (auto& entry : fTimed)
    {
        layer_fade* existing = entry->fade.get();
        if (entry->removed || existing == nullptr || existing->layer != record->layer ||
            existing->id != record->id)
            continue;
        const int64_t end = entry->end != 0 ? entry->end : entry->start + existing->duration;
        // Only a fade whose time span contains the new start is taken over; one that has run out
        // by then, or starts later, is left alone and a separate entry is added.
        if (start < entry->start || start >= end) continue;
        // A second fade continues from where the first has got to instead of jumping.
        if (existing->fadesOpacity && record->fadesOpacity)
        {
            // If a fade from 1 to 0 has reached 0.5 and a new one goes to 1, the result runs from
            // 0.5 to 1 over the new duration; the new record's own from is ignored.
            existing->from = record->layer->opacity;
            existing->to = record->to;
        }
        else if (record->fadesOpacity)
        {
            existing->from = record->from;
            existing->to = record->to;
            existing->fadesOpacity = true;
        }
        if (record->movesFrame)
        {
            existing->movesFrame = true;
            existing->fromRect =
                record->layer->element != nullptr ? record->layer->element->GetFrame() : record->fromRect;
            existing->toRect = record->toRect;
        }
        entry->start = start;
        entry->end = start + duration;
        existing->duration = duration;
        // Removal adds up: once either fade asks for the layer to be removed or its element
        // deleted, the merged one does so at its end.
        existing->removeWhenDone = existing->removeWhenDone || record->removeWhenDone;
        existing->deleteElement = existing->deleteElement || record->deleteElement;
        result = entry.get();
        break;
    }
    bool first = false;
    if (result == nullptr)
    {
        auto entry = std::make_unique<timed_callback>();
        entry->callback = RunLayerFadeStep;
        entry->data = record.get();
        entry->start = start;
        entry->end = start + duration;
        entry->fade = std::move(record);
        result = entry.get();
        fTimed.push_back(std::move(entry));
        first = fTimed.size() == 1;
    }
    fTimedLock.Unlock();
    // The tick thread waits without a time limit only while nothing is queued, so only the entry
    // that ends the emptiness has to wake it.
    if (first) WakeTickThread();
    return result;
}

void UIWindowBase::AnimateLayer(layer_id id, int64_t start, int64_t duration, float from, float to,
                                bool removeWhenDone, bool deleteElement)
{
    AnimateLayer(id, start, duration, from, to, PRect(), PRect(), removeWhenDone, deleteElement);
}

void UIWindowBase::AnimateLayer(layer_id id, int64_t start, int64_t duration, float from, float to,
                                const PRect& fromRect, const PRect& toRect, bool removeWhenDone,
                                bool deleteElement)
{
    if (!LockWindow()) return;
    // An unknown id does nothing.
    if (layer_info* layer = FindLayer(id))
    {
        auto* fade = new layer_fade;
        // Both the pointer and the id are kept, because the step function needs the pair to
        // recognise a layer that has gone in the meantime.
        fade->layer = layer;
        fade->id = id;
        fade->window = this;
        fade->duration = duration;
        fade->fadesOpacity = true;
        fade->from = from;
        fade->to = to;
        fade->removeWhenDone = removeWhenDone;
        fade->deleteElement = deleteElement;
        fade->movesFrame = layer->element != nullptr && IsUsableRect(fromRect) && IsUsableRect(toRect);
        fade->fromRect = fromRect;
        fade->toRect = toRect;
        layer->animating = true;
        AddLayerFade(start, duration, fade);
    }
    UnlockWindow();
}

void UIWindowBase::FadeOutLayer(layer_id id, int64_t duration, float from)
{
    AnimateLayer(id, TickNow(), duration, from, 0, true, true);
}

// The 0.8 applies only to a layer at rest; when a fade of it is running, the merge starts from its
// current opacity. The layer is removed and its element deleted at the end.
void UIWindowBase::DismissLayer(layer_id id)
{
    AnimateLayer(id, TickNow(), kDismissMicros, 0.8f, 0, true, true);
}

// Marks the layer's fades without calling them again, so its opacity and frame stay where the last
// step left them.
void UIWindowBase::CancelLayerAnimations(layer_info* layer)
{
    if (layer == nullptr || !fTimedLock.Lock()) return;
    for (auto& entry : fTimed)
        if (entry->fade != nullptr && entry->fade->layer == layer) entry->removed = true;
    SweepTimedCallbacks();
    fTimedLock.Unlock();
}

void UIWindowBase::SweepTimedCallbacks()
{
    // During a pass an erase would free the record of the callback now running and shift the
    // indexes of the loop. The outermost pass sweeps when it ends.
    if (fTimedPassDepth > 0) return;
    std::erase_if(fTimed, [](const std::unique_ptr<timed_callback>& entry) { return entry->removed; });
}

void UIWindowBase::FlashRect(const PRect& rect)
{
    // Written as a negated comparison so that a NaN size is refused as well as zero and negative
    // ones.
    if (!rect.IsValid() || !(rect.Width() > 0) || !(rect.Height() > 0)) return;
    auto* flash = new UIBackground(kFlashColor, 0);
    flash->ResizeTo(rect.Width(), rect.Height(), false);
    PPoint where = rect.LeftTop();
    const layer_id id = AddLayer(flash, where, 0.5f, kFlashFlags, 0, false);
    // Without a layer nobody else owns the element, so it is deleted here; otherwise the fade
    // below deletes it when it ends.
    if (id == 0)
    {
        delete flash;
        return;
    }
    AnimateLayer(id, TickNow(), kFlashMicros, 0.5f, 0, true, true);
}

// Callbacks run with the window lock and fTimedLock held, so they may change layers directly, but
// a slow one holds up other threads that need either lock.
void UIWindowBase::RunTimedCallbacks(int64_t now)
{
    if (!LockWindow()) return;
    if (!fTimedLock.Lock())
    {
        UnlockWindow();
        return;
    }
    ++fTimedPassDepth;
    // Entries added by a callback join at the end and are reached in this same pass.
    for (size_t i = 0; i < fTimed.size(); ++i)
    {
        // The index and the entry's own address survive a callback that adds entries, while an
        // iterator or a reference into the vector might not.
        timed_callback* entry = fTimed[i].get();
        if (entry->removed || now < entry->start) continue;
        const bool atEnd = entry->end != 0 && now >= entry->end;
        // Elapsed time never passes the duration: with start 1000 and end 1500, a tick at 1520
        // reports 500, and that is the entry's last call whatever it returns.
        const int64_t elapsed = atEnd ? entry->end - entry->start : now - entry->start;
        const bool more = entry->function ? entry->function(elapsed) : entry->callback(entry->data, elapsed);
        if (atEnd || !more) entry->removed = true;
    }
    --fTimedPassDepth;
    SweepTimedCallbacks();
    fTimedLock.Unlock();
    UnlockWindow();
}

// False means the window is no longer usable and makes the tick loop end its thread. The window
// lock is taken again inside RunTimedCallbacks, so it has to nest on one thread.
bool UIWindowBase::RunTick()
{
    Context::BusScope bus(Bus());
    if (!IsValid() || !LockWindow()) return false;
    RunTimedCallbacks(TickNow());
    UnlockWindow();
    return true;
}

int32_t UIWindowBase::CountTimedCallbacks()
{
    if (!fTimedLock.Lock()) return 0;
    int32_t count = 0;
    for (const auto& entry : fTimed)
        if (!entry->removed) ++count;
    fTimedLock.Unlock();
    return count;
}

void UIWindowBase::TickLoop()
{
    tTickingWindow = this;
    bool haveDeadline = false;
    int64_t deadline = 0;
    for (;;)
    {
        {
            std::unique_lock lock(fTickMutex);
            if (fStopTick) return;
        }
        bool empty = true;
        if (fTimedLock.Lock())
        {
            // CountTimedCallbacks locks again while the lock is held here, which relies on
            // fTimedLock nesting on one thread.
            empty = CountTimedCallbacks() == 0;
            fTimedLock.Unlock();
        }
        if (empty)
        {
            std::unique_lock lock(fTickMutex);
            fTickWake.wait(lock, [this] { return fStopTick || fTickWakeSignalled; });
            // Cleared only here. A wake that came while callbacks were queued stays set and costs
            // one extra pass the next time the list is empty.
            fTickWakeSignalled = false;
            if (fStopTick) return;
            // The old deadline dates from before the wait; keeping it would make the first tick
            // count as late.
            haveDeadline = false;
        }
        if (!haveDeadline)
        {
            deadline = TickNow();
            haveDeadline = true;
        }
        if (!RunTick()) return;
        deadline += kTickMicros;
        const int64_t now = TickNow();
        // A late tick is followed by one soon after, never by a burst that catches up.
        if (now > deadline) deadline = now + kLateTickMicros;
        // The upper bound keeps a clock that was set back from stretching the sleep beyond one
        // tick.
        const int64_t sleepMillis = std::clamp<int64_t>((deadline - now) / 1000, 0, kTickMicros / 1000);
        std::unique_lock lock(fTickMutex);
        // Only a stop cuts this sleep short; a callback added now waits for the next tick.
        fTickWake.wait_for(lock, std::chrono::milliseconds(sleepMillis), [this] { return fStopTick; });
    }
}

// Join waits for a pass in progress, so the caller must not hold a lock that the pass still needs.
// Without a started thread, as with manual ticks, only the flag is set.
void UIWindowBase::StopTickThread()
{
    {
        std::lock_guard lock(fTickMutex);
        fStopTick = true;
    }
    fTickWake.notify_all();
    if (!fTickThread.joinable()) return;
    // A callback that quits the window runs on the tick thread itself, which then ends on its own.
    if (fTickThread.get_id() == std::this_thread::get_id())
        fTickThread.detach();
    else
        fTickThread.join();
}
