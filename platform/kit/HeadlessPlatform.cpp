#include "platform/kit/HeadlessPlatform.h"

#include "framework/PDrawSurface.h"
#include "platform/kit/PlatformWindowEvents.h"
#include "platform/kit/WindowSurface.h"
#include "platform/os/OsThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

struct HeadlessPlatform::window_record
{
    PString title;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    float limits[4] = {-1, -1, -1, -1};
    bool shown = false;
    WindowSurface surface;
    // A resize's reservation of the surface, done when the surface is next asked for.
    bool reservePending = false;
    // What presenting has shown: a copy of the surface's presented areas, the window's size.
    std::vector<uint32_t> screen;
    std::vector<uint32_t> spare;
    int32_t screenWidth = 0;
    PRect requested;
    int32_t frameRequests = 0;
    int32_t presented = 0;
    kit_cursor cursor = 0;
    PlatformWindowEvents* events = nullptr;
    bool textInput = false;
    bool alwaysOnTop = false;
    bool keyboardFocus = false;
    // Shown last by ShowWindowWithoutKeys.
    bool shownWithoutKeys = false;
    int32_t focusRequests = 0;
    // When the window was made, raised or shown from hidden, as a desktop puts such a window on top.
    uint64_t raisedAt = 0;

    // The shown copy keeps what overlaps the old size. Its memory is kept from one size to the next (in
    // spare), since a user's drag resizes many times a second. Until something is presented the copy is
    // all black and takes no memory, and the surface is reserved for the new size only when next asked for:
    // many windows (a program's hidden ones, a fuzz target's one per input) are made and laid out but
    // never drawn.
    void Resize(int32_t w, int32_t h)
    {
        width = std::clamp(w, 0, PDrawSurface::kMaxDimension);
        height = std::clamp(h, 0, PDrawSurface::kMaxDimension);
        reservePending = true;
        if (screen.empty())
        {
            screenWidth = width;
            return;
        }
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        // With room to spare when it must grow: the next sizes of the drag fit then.
        if (spare.capacity() < count) spare.reserve(count + count / 2);
        spare.assign(count, 0);
        const int32_t oldHeight = screenWidth > 0 ? static_cast<int32_t>(screen.size() / screenWidth) : 0;
        for (int32_t row = 0; row < std::min(height, oldHeight); ++row)
            std::copy_n(screen.data() + static_cast<size_t>(row) * screenWidth, std::min(width, screenWidth),
                        spare.data() + static_cast<size_t>(row) * width);
        screen.swap(spare);
        screenWidth = width;
    }

    // The surface, with the reservation the last resize left to do done first, as if done then.
    WindowSurface& DrawnSurface()
    {
        if (reservePending) surface.Reserve(width, height);
        reservePending = false;
        return surface;
    }

    // The shown copy's memory, black, before the first present.
    void MakeScreen()
    {
        if (!screen.empty()) return;
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        // A window of no pixels has nothing to clear (and a buffer of none may have no memory at all).
        // A spare of any size that holds as many: each fuzz input's window resizes to sizes of its own.
        if (count > 0 && spare.capacity() >= count)
        {
            screen.swap(spare);
            screen.resize(count);
            // One clearing call, not a loop of stores that the fuzz build would trace one by one.
            std::memset(screen.data(), 0, count * sizeof(uint32_t));
        }
        else
            screen.assign(count, 0);
    }
};

HeadlessPlatform::HeadlessPlatform() : fMainThread(vq::os::OsThread::CurrentThreadId()) {}

HeadlessPlatform::~HeadlessPlatform()
{
    EndUsers();
}

HeadlessPlatform::window_record* HeadlessPlatform::Find(kit_window window)
{
    auto found = fWindows.find(window);
    return found == fWindows.end() ? nullptr : found->second.get();
}

kit_window HeadlessPlatform::CreateWindow(const kit_window_spec& spec)
{
    std::lock_guard lock(fMutex);
    auto record = std::make_unique<window_record>();
    record->title = spec.title;
    record->x = std::max(spec.x, 0);
    record->y = std::max(spec.y, 0);
    record->Resize(spec.width, spec.height);
    record->surface.Recycle(std::move(fSpareSurface));
    record->spare = std::move(fSpareScreen);
    record->raisedAt = ++fRaises;
    const kit_window id = fNextWindow++;
    fWindows[id] = std::move(record);
    fInput.Track(id);
    return id;
}

void HeadlessPlatform::DestroyWindow(kit_window window)
{
    std::lock_guard lock(fMutex);
    if (window_record* record = Find(window))
    {
        fSpareSurface = record->surface.TakeHeap();
        fSpareScreen = record->screen.empty() ? std::move(record->spare) : std::move(record->screen);
    }
    fWindows.erase(window);
    fInput.Forget(window);
    // A desktop ends a grab whose window goes.
    if (fGrab == window) fGrab = 0;
}

bool HeadlessPlatform::HasWindow(kit_window window)
{
    std::lock_guard lock(fMutex);
    return Find(window) != nullptr;
}

void HeadlessPlatform::SetWindowTitle(kit_window window, const char* title)
{
    std::lock_guard lock(fMutex);
    if (window_record* record = Find(window)) record->title.SetTo(title, -1);
}

PString HeadlessPlatform::GetWindowTitle(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr ? record->title : PString();
}

void HeadlessPlatform::SetWindowPosition(kit_window window, int32_t x, int32_t y)
{
    std::lock_guard lock(fMutex);
    if (window_record* record = Find(window))
    {
        record->x = x;
        record->y = y;
    }
}

void HeadlessPlatform::SetWindowSize(kit_window window, int32_t width, int32_t height)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    if (record == nullptr) return;
    // A user could not make the window smaller or larger than its limits either.
    if (record->limits[0] >= 0) width = std::max(width, static_cast<int32_t>(record->limits[0]));
    if (record->limits[1] >= 0) width = std::min(width, static_cast<int32_t>(record->limits[1]));
    if (record->limits[2] >= 0) height = std::max(height, static_cast<int32_t>(record->limits[2]));
    if (record->limits[3] >= 0) height = std::min(height, static_cast<int32_t>(record->limits[3]));
    if (width != record->width || height != record->height) record->Resize(width, height);
}

bool HeadlessPlatform::GetWindowFrame(kit_window window, PRect* frame)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    if (record == nullptr) return false;
    if (frame != nullptr)
        *frame = PRect(static_cast<float>(record->x), static_cast<float>(record->y),
                       static_cast<float>(record->x + record->width),
                       static_cast<float>(record->y + record->height));
    return true;
}

void HeadlessPlatform::SetWindowSizeLimits(kit_window window, float minWidth, float maxWidth, float minHeight,
                                           float maxHeight)
{
    std::lock_guard lock(fMutex);
    if (window_record* record = Find(window))
    {
        record->limits[0] = minWidth;
        record->limits[1] = maxWidth;
        record->limits[2] = minHeight;
        record->limits[3] = maxHeight;
    }
}

void HeadlessPlatform::GetWindowSizeLimits(kit_window window, float* minWidth, float* maxWidth,
                                           float* minHeight, float* maxHeight)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    const float none[4] = {-1, -1, -1, -1};
    const float* limits = record != nullptr ? record->limits : none;
    if (minWidth != nullptr) *minWidth = limits[0];
    if (maxWidth != nullptr) *maxWidth = limits[1];
    if (minHeight != nullptr) *minHeight = limits[2];
    if (maxHeight != nullptr) *maxHeight = limits[3];
}

void HeadlessPlatform::ShowWindow(kit_window window, bool shown)
{
    std::lock_guard lock(fMutex);
    if (window_record* record = Find(window))
    {
        if (shown && !record->shown) record->raisedAt = ++fRaises;
        record->shown = shown;
        if (shown) record->shownWithoutKeys = false;
    }
}

void HeadlessPlatform::ShowWindowWithoutKeys(kit_window window)
{
    std::lock_guard lock(fMutex);
    if (window_record* record = Find(window))
    {
        if (!record->shown) record->raisedAt = ++fRaises;
        record->shown = true;
        record->shownWithoutKeys = true;
    }
}

bool HeadlessPlatform::ShownWithoutKeys(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr && record->shownWithoutKeys;
}

bool HeadlessPlatform::IsWindowShown(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr && record->shown;
}

void HeadlessPlatform::RaiseWindow(kit_window window)
{
    std::lock_guard lock(fMutex);
    if (window_record* record = Find(window)) record->raisedAt = ++fRaises;
}

bool HeadlessPlatform::GetWindowStackingOrder(std::vector<kit_window>* bottomToTop)
{
    if (bottomToTop == nullptr) return false;
    std::lock_guard lock(fMutex);
    bottomToTop->clear();
    for (const auto& [window, record] : fWindows)
        bottomToTop->push_back(window);
    // Windows kept on top stay above all the others, as a window manager keeps them.
    std::sort(bottomToTop->begin(), bottomToTop->end(),
              [this](kit_window a, kit_window b)
              {
                  const window_record& first = *fWindows.at(a);
                  const window_record& second = *fWindows.at(b);
                  if (first.alwaysOnTop != second.alwaysOnTop) return second.alwaysOnTop;
                  return first.raisedAt < second.raisedAt;
              });
    return true;
}

void HeadlessPlatform::RequestKeyboardFocus(kit_window window)
{
    std::lock_guard lock(fMutex);
    if (window_record* record = Find(window)) ++record->focusRequests;
}

int32_t HeadlessPlatform::CountKeyboardFocusRequests(kit_window window)
{
    std::lock_guard lock(fMutex);
    const window_record* record = Find(window);
    return record != nullptr ? record->focusRequests : 0;
}

void HeadlessPlatform::SetWindowAlwaysOnTop(kit_window window, bool onTop)
{
    std::lock_guard lock(fMutex);
    if (window_record* record = Find(window)) record->alwaysOnTop = onTop;
}

bool HeadlessPlatform::IsWindowAlwaysOnTop(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr && record->alwaysOnTop;
}

bool HeadlessPlatform::HasKeyboardFocus(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr && record->keyboardFocus;
}

bool HeadlessPlatform::GrabPointer(kit_window window)
{
    std::lock_guard lock(fMutex);
    if (Find(window) == nullptr || (fGrab != 0 && fGrab != window)) return false;
    fGrab = window;
    ++fGrabsTaken;
    return true;
}

void HeadlessPlatform::ReleasePointer(kit_window window)
{
    std::lock_guard lock(fMutex);
    if (fGrab == window) fGrab = 0;
}

kit_window HeadlessPlatform::PointerGrabWindow()
{
    std::lock_guard lock(fMutex);
    return fGrab;
}

int32_t HeadlessPlatform::CountPointerGrabs()
{
    std::lock_guard lock(fMutex);
    return fGrabsTaken;
}

PPoint HeadlessPlatform::MaximumWindowSize()
{
    std::lock_guard lock(fMutex);
    return fMaximumWindowSize;
}

void HeadlessPlatform::SetMaximumWindowSize(PPoint size)
{
    std::lock_guard lock(fMutex);
    fMaximumWindowSize = size;
}

window_frame_extents HeadlessPlatform::WindowFrameExtents(kit_window window)
{
    std::lock_guard lock(fMutex);
    return Find(window) != nullptr ? fFrameExtents : window_frame_extents{};
}

void HeadlessPlatform::SetFrameExtents(window_frame_extents extents)
{
    std::lock_guard lock(fMutex);
    fFrameExtents = extents;
}

PDrawSurface* HeadlessPlatform::GetWindowSurface(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr ? record->DrawnSurface().Surface() : nullptr;
}

bool HeadlessPlatform::ResizeWindowSurface(kit_window window, int32_t width, int32_t height)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr && record->DrawnSurface().Reserve(width, height);
}

void HeadlessPlatform::RequestFrame(kit_window window, const PRect& rect)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    if (record == nullptr || !rect.IsValid()) return;
    ++record->frameRequests;
    if (!record->requested.IsValid())
        record->requested = rect;
    else
        record->requested = PRect(
            std::min(record->requested.left, rect.left), std::min(record->requested.top, rect.top),
            std::max(record->requested.right, rect.right), std::max(record->requested.bottom, rect.bottom));
}

PRect HeadlessPlatform::TakeRequestedFrame(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    if (record == nullptr) return PRect();
    const PRect taken = record->requested;
    record->requested = PRect();
    return taken;
}

int32_t HeadlessPlatform::CountFrameRequests(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr ? record->frameRequests : 0;
}

void HeadlessPlatform::PresentRects(kit_window window, const PRect* rects, int32_t count)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    if (record == nullptr || rects == nullptr) return;
    record->presented += std::max(count, 0);
    record->MakeScreen();
    const uint32_t* pixels = record->DrawnSurface().Pixels();
    const int32_t surfaceWidth = record->surface.AllocatedWidth();
    const int32_t right = std::min(record->width, surfaceWidth);
    const int32_t bottom = std::min(record->height, record->surface.AllocatedHeight());
    for (int32_t i = 0; i < count && pixels != nullptr; ++i)
    {
        const int32_t left = std::max(static_cast<int32_t>(std::floor(rects[i].left)), 0);
        const int32_t top = std::max(static_cast<int32_t>(std::floor(rects[i].top)), 0);
        const int32_t r = std::min(static_cast<int32_t>(std::ceil(rects[i].right)), right);
        const int32_t b = std::min(static_cast<int32_t>(std::ceil(rects[i].bottom)), bottom);
        // A row at a time: a copy the library does whole, not pixel by pixel.
        for (int32_t y = top; y < b && left < r; ++y)
            std::copy_n(pixels + static_cast<size_t>(y) * surfaceWidth + left, r - left,
                        record->screen.data() + static_cast<size_t>(y) * record->screenWidth + left);
    }
}

bool HeadlessPlatform::ReadPresentedPixel(kit_window window, int32_t x, int32_t y, uint32_t* argb)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    if (record == nullptr || x < 0 || y < 0 || x >= record->width || y >= record->height) return false;
    // Nothing presented yet: black, as the window's first copy is.
    if (argb != nullptr)
        *argb = record->screen.empty() ? 0 : record->screen[static_cast<size_t>(y) * record->screenWidth + x];
    return true;
}

int32_t HeadlessPlatform::CountPresented(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr ? record->presented : 0;
}

bool HeadlessPlatform::GetMouseState(kit_window window, PPoint* where, uint32_t* buttons)
{
    return fInput.GetPointer(window, where, buttons);
}

bool HeadlessPlatform::GetScreenMouseState(kit_window window, PPoint* where, uint32_t* buttons)
{
    return fInput.GetScreenPointer(window, where, buttons);
}

void HeadlessPlatform::SetMouseState(kit_window window, PPoint where, uint32_t buttons)
{
    {
        std::lock_guard lock(fMutex);
        if (window_record* record = Find(window))
            fInput.SetOrigin(window, PPoint(static_cast<float>(record->x), static_cast<float>(record->y)));
    }
    fInput.SetPointerState(window, where, buttons);
}

uint32_t HeadlessPlatform::GetModifiers()
{
    return fInput.Modifiers();
}

void HeadlessPlatform::SetModifiers(uint32_t mask)
{
    fInput.SetModifiers(mask);
}

void HeadlessPlatform::SetWindowEvents(kit_window window, PlatformWindowEvents* events)
{
    std::unique_lock lock(fMutex);
    window_record* record = Find(window);
    if (record == nullptr) return;
    PlatformWindowEvents* old = std::exchange(record->events, events);
    // The old receiver's window may be freed once this returns.
    if (old != events) fDeliveries.WaitForOtherThreads(lock, old);
}

void HeadlessPlatform::Inject(const kit_event& event)
{
    PlatformWindowEvents* receiver = nullptr;
    bool heard = false;
    {
        std::lock_guard lock(fMutex);
        window_record* record = Find(event.window);
        if (record != nullptr)
        {
            heard = true;
            // A user's resize reaches the record first, as a real window has its new size before it says
            // so.
            if (event.type == KitEventType::Resized)
            {
                if (event.width == record->width && event.height == record->height) return;
                record->Resize(event.width, event.height);
            }
            if (event.type == KitEventType::FocusChanged) record->keyboardFocus = event.focused;
            fInput.SetOrigin(event.window,
                             PPoint(static_cast<float>(record->x), static_cast<float>(record->y)));
            if (!fFilter)
            {
                receiver = record->events;
                fDeliveries.Begin(receiver);
            }
        }
    }
    if (heard && fFilter)
    {
        DeliverKitEvent(event, fInput, nullptr);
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
    if (!heard)
    {
        AnswerFilesDrag(event, nullptr);
        return;
    }
    DeliverKitEvent(event, fInput, receiver);
    AnswerFilesDrag(event, receiver);
    fDeliveries.End(fMutex, receiver);
}

int32_t HeadlessPlatform::RunFrames()
{
    std::vector<kit_window> due;
    {
        std::lock_guard lock(fMutex);
        for (auto& [id, record] : fWindows)
            if (record->requested.IsValid())
            {
                record->requested = PRect();
                if (record->events != nullptr) due.push_back(id);
            }
    }
    int32_t ran = 0;
    for (const kit_window window : due)
    {
        // Asked at each turn: an earlier window's frame may have closed this one, and its receiver with it.
        PlatformWindowEvents* events = nullptr;
        {
            std::lock_guard lock(fMutex);
            if (window_record* record = Find(window)) events = record->events;
            fDeliveries.Begin(events);
        }
        if (events == nullptr) continue;
        events->OnFrame();
        fDeliveries.End(fMutex, events);
        ++ran;
    }
    return ran;
}

int32_t HeadlessPlatform::ShowMessageBox(MessageBoxIcon icon, MessageBoxButtons buttons, const char* caption,
                                         const char* text)
{
    std::lock_guard lock(fMutex);
    message_box_record box;
    box.icon = icon;
    box.buttons = buttons;
    box.caption.SetTo(caption != nullptr ? caption : "", -1);
    box.text.SetTo(text != nullptr ? text : "", -1);
    fBoxes.push_back(std::move(box));
    if (fAnswers.empty()) return -1;
    const int32_t answer = fAnswers.front();
    fAnswers.pop_front();
    return answer;
}

void HeadlessPlatform::AnswerMessageBoxes(std::vector<int32_t> answers)
{
    std::lock_guard lock(fMutex);
    fAnswers.assign(answers.begin(), answers.end());
}

std::vector<HeadlessPlatform::message_box_record> HeadlessPlatform::ShownMessageBoxes()
{
    std::lock_guard lock(fMutex);
    return fBoxes;
}

void HeadlessPlatform::SetClipboardText(const char* text)
{
    std::lock_guard lock(fMutex);
    fClipboard.SetTo(text != nullptr ? text : "", -1);
}

PString HeadlessPlatform::GetClipboardText()
{
    std::lock_guard lock(fMutex);
    return fClipboard;
}

void HeadlessPlatform::StartTextInput(kit_window window)
{
    std::lock_guard lock(fMutex);
    if (window_record* record = Find(window)) record->textInput = true;
}

void HeadlessPlatform::StopTextInput(kit_window window)
{
    std::lock_guard lock(fMutex);
    if (window_record* record = Find(window)) record->textInput = false;
}

bool HeadlessPlatform::IsTextInputOn(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr && record->textInput;
}

kit_cursor HeadlessPlatform::GetSystemCursor(SystemCursor kind)
{
    std::lock_guard lock(fMutex);
    for (size_t i = 0; i < fCursors.size(); ++i)
        if (fCursors[i].isSystem && fCursors[i].system == kind) return static_cast<kit_cursor>(i + 1);
    cursor_image image;
    image.isSystem = true;
    image.system = kind;
    fCursors.push_back(std::move(image));
    return static_cast<kit_cursor>(fCursors.size());
}

kit_cursor HeadlessPlatform::CreateCursor(const uint32_t* pixels, int32_t width, int32_t height, int32_t hotX,
                                          int32_t hotY)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || width > 256 || height > 256) return 0;
    std::lock_guard lock(fMutex);
    cursor_image image;
    image.pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    image.width = width;
    image.height = height;
    image.hotX = hotX;
    image.hotY = hotY;
    fCursors.push_back(std::move(image));
    return static_cast<kit_cursor>(fCursors.size());
}

bool HeadlessPlatform::GetCursorImage(kit_cursor cursor, cursor_image* out)
{
    std::lock_guard lock(fMutex);
    if (cursor == 0 || cursor > fCursors.size()) return false;
    if (out != nullptr) *out = fCursors[cursor - 1];
    return true;
}

void HeadlessPlatform::SetCursor(kit_window window, kit_cursor cursor)
{
    std::lock_guard lock(fMutex);
    if (window_record* record = Find(window)) record->cursor = cursor;
}

kit_cursor HeadlessPlatform::CreateTranslucentCursor(const uint32_t* pixels, int32_t width, int32_t height,
                                                     int32_t hotX, int32_t hotY)
{
    const kit_cursor cursor = CreateCursor(pixels, width, height, hotX, hotY);
    std::lock_guard lock(fMutex);
    if (cursor != 0) fCursors[cursor - 1].translucent = true;
    return cursor;
}

void HeadlessPlatform::DestroyCursor(kit_cursor cursor)
{
    std::lock_guard lock(fMutex);
    if (cursor == 0 || cursor > fCursors.size() || fCursors[cursor - 1].isSystem) return;
    cursor_image& image = fCursors[cursor - 1];
    image.pixels.clear();
    image.pixels.shrink_to_fit();
    image.destroyed = true;
    for (auto& [id, record] : fWindows)
        if (record->cursor == cursor) record->cursor = 0;
}

kit_cursor HeadlessPlatform::CursorOf(kit_window window)
{
    std::lock_guard lock(fMutex);
    window_record* record = Find(window);
    return record != nullptr ? record->cursor : 0;
}

bool HeadlessPlatform::IsMainThread()
{
    return vq::os::OsThread::CurrentThreadId() == fMainThread;
}

void HeadlessPlatform::RunOnMainThread(std::function<void()> function)
{
    if (!function) return;
    if (IsMainThread())
    {
        function();
        return;
    }
    {
        std::lock_guard lock(fMutex);
        fJobs.push_back(std::move(function));
    }
    fArrived.notify_all();
}

void HeadlessPlatform::Post(const kit_event& event)
{
    {
        std::lock_guard lock(fMutex);
        fPosted.push_back(event);
    }
    fArrived.notify_all();
}

int32_t HeadlessPlatform::DeliverPostedEvents()
{
    int32_t count = 0;
    for (;;)
    {
        kit_event event;
        {
            std::lock_guard lock(fMutex);
            if (fPosted.empty()) break;
            event = std::move(fPosted.front());
            fPosted.pop_front();
        }
        Inject(event);
        ++count;
    }
    return count;
}

void HeadlessPlatform::PumpPendingEvents()
{
    if (!IsMainThread()) return;
    for (int handled = 0; handled < kPendingEventLimit; ++handled)
    {
        kit_event event;
        {
            std::lock_guard lock(fMutex);
            if (fPosted.empty() || fPosted.front().type == KitEventType::MouseDown) break;
            event = std::move(fPosted.front());
            fPosted.pop_front();
        }
        if (event.type == KitEventType::MouseMoved)
        {
            {
                std::lock_guard lock(fMutex);
                if (window_record* record = Find(event.window))
                    fInput.SetOrigin(event.window,
                                     PPoint(static_cast<float>(record->x), static_cast<float>(record->y)));
            }
            fInput.SetPointer(event.window, event.where);
        }
        else
        {
            Inject(event);
            // As on screen: what follows a release waits for the loop outside.
            if (event.type == KitEventType::MouseUp) break;
        }
    }
    RunMainThreadJobs();
}

void HeadlessPlatform::Run()
{
    for (;;)
    {
        {
            std::unique_lock lock(fMutex);
            fArrived.wait(lock, [this] { return fQuit || !fJobs.empty() || !fPosted.empty(); });
            if (fQuit)
            {
                fQuit = false;
                return;
            }
        }
        RunMainThreadJobs();
        DeliverPostedEvents();
        RunFrames();
    }
}

void HeadlessPlatform::RunNestedLoop(const std::function<bool(const kit_event&)>& filter,
                                     const std::function<bool()>& done)
{
    if (!IsMainThread() || !done) return;
    std::function<bool(const kit_event&)> outer = std::exchange(fFilter, filter);
    while (!done())
    {
        {
            std::unique_lock lock(fMutex);
            const bool arrived = fArrived.wait_for(
                lock, std::chrono::milliseconds(kNestedIdleLimitMs),
                [this] { return fQuit || fNestedWake || !fJobs.empty() || !fPosted.empty(); });
            fNestedWake = false;
            // The quit stays set for the loop outside.
            if (fQuit || !arrived) break;
        }
        RunMainThreadJobs();
        // One event at a time: what arrives after the loop is done belongs to the loop outside.
        while (!done())
        {
            kit_event event;
            {
                std::lock_guard lock(fMutex);
                if (fPosted.empty()) break;
                event = std::move(fPosted.front());
                fPosted.pop_front();
            }
            Inject(event);
        }
        RunFrames();
    }
    fFilter = std::move(outer);
}

void HeadlessPlatform::WakeNestedLoop()
{
    {
        std::lock_guard lock(fMutex);
        fNestedWake = true;
    }
    fArrived.notify_all();
}

int32_t HeadlessPlatform::CountPostedEvents()
{
    std::lock_guard lock(fMutex);
    return static_cast<int32_t>(fPosted.size());
}

void HeadlessPlatform::Quit()
{
    {
        std::lock_guard lock(fMutex);
        fQuit = true;
    }
    fArrived.notify_all();
}

int32_t HeadlessPlatform::RunMainThreadJobs()
{
    int32_t count = 0;
    for (;;)
    {
        std::function<void()> job;
        {
            std::lock_guard lock(fMutex);
            if (fJobs.empty()) break;
            job = std::move(fJobs.front());
            fJobs.pop_front();
        }
        job();
        ++count;
    }
    return count;
}
