/*
 * Keeps one current cursor shape for the whole program and has a window show it. SetTo saves the
 * old shape in the window, records the new one, gets a cursor handle from CursorFor and sends it
 * to the window's UI thread; Restore runs SetTo again with the saved shape. System shapes come
 * straight from the platform. Image shapes go through GetImage, ReadTarga and CreateFromBitmap and
 * then stay in a cache that a mutex guards.
 */
#include "ui/toolkit/UICursor.h"

#include "platform/kit/Platform.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>

std::span<const uint8_t> GetEmbeddedCursorImage(int index);

namespace
{
struct image_shape
{
    CursorShape shape;
    int imageIndex;
    int hotX;
    int hotY;
};

// The image indices run from 0 without gaps because GetDragArrowImage takes the table's size, now
// 11, as the arrow's index. A new row therefore needs its picture placed before the arrow. Hot
// spots count from the top left, so the pencil's 0, 30 lies near the bottom left corner of its 32
// x 32 picture.
constexpr image_shape kImageShapes[] = {
    {CURSOR_PENCIL, 0, 0, 30},
    {CURSOR_GRAB, 1, 16, 16},
    {CURSOR_ERASER, 2, 8, 24},
    {CURSOR_SCISSORS, 3, 16, 8},
    {CURSOR_GLUE, 4, 4, 4},
    {CURSOR_PLAY, 5, 16, 16},
    {CURSOR_RESIZE_GEAR, 6, 16, 16},
    {CURSOR_RESIZE_BAR, 7, 16, 16},
    {CURSOR_RESIZE_ZIGZAG, 8, 16, 16},
    {CURSOR_CAESURA, 9, 0, 30},
    {CURSOR_RESIZE_DESTRUCTIVE, 10, 16, 16},
};

const image_shape* FindImageShape(CursorShape shape)
{
    for (const image_shape& entry : kImageShapes)
        if (entry.shape == shape) return &entry;
    return nullptr;
}

std::atomic<int32_t> gCurrentShape{CURSOR_ARROW};

// Cursors made for a platform live as long as the process; a new platform (tests make several, a host's
// plug-in module makes one per run of its instances) gets its own, even one made at a freed one's address.
std::mutex gCacheMutex;
uint64_t gCachePlatform = 0; // the Serial() of the platform the cursors were made for
// Indexed by shape value, so CURSOR_RESIZE_DESTRUCTIVE must stay the highest shape; 0 marks a slot
// with no cursor yet.
kit_cursor gCache[CURSOR_RESIZE_DESTRUCTIVE + 1] = {};

kit_cursor CursorFor(Platform* platform, CursorShape shape)
{
    switch (shape)
    {
    case CURSOR_ARROW:
        return platform->GetSystemCursor(SystemCursor::Arrow);
    case CURSOR_SIZE_WE:
        return platform->GetSystemCursor(SystemCursor::SizeWE);
    case CURSOR_SIZE_NS:
        return platform->GetSystemCursor(SystemCursor::SizeNS);
    case CURSOR_SIZE_ALL:
        return platform->GetSystemCursor(SystemCursor::SizeAll);
    case CURSOR_WAIT:
        return platform->GetSystemCursor(SystemCursor::Wait);
    default:
        break;
    }
    const image_shape* entry = FindImageShape(shape);
    if (entry == nullptr) return 0;
    std::lock_guard lock(gCacheMutex);
    // Handles belong to the platform that made them, so a new serial empties the slots before one
    // is read.
    if (gCachePlatform != platform->Serial())
    {
        gCachePlatform = platform->Serial();
        std::fill(std::begin(gCache), std::end(gCache), 0);
    }
    // A result of 0 is not treated as cached, so the next call for the shape tries again.
    if (gCache[shape] == 0)
    {
        cursor_image image;
        if (!UICursor::GetImage(shape, &image)) return 0;
        const std::vector<uint32_t> pixels = UICursor::CreateFromBitmap(image);
        gCache[shape] =
            platform->CreateCursor(pixels.data(), image.width, image.height, entry->hotX, entry->hotY);
    }
    return gCache[shape];
}
} // namespace

bool UICursor::ReadTarga(std::span<const uint8_t> data, cursor_image* out)
{
    if (data.size() < 18 || out == nullptr) return false;
    const int32_t width = data[12] | (data[13] << 8);
    const int32_t height = data[14] | (data[15] << 8);
    if (width <= 0 || height <= 0 || width > 256 || height > 256) return false;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The 18-byte header and four bytes a pixel must fit: a 32 x 32 picture needs 18 + 4096 = 4114
    // bytes.
    if (data.size() < 18 + count * 4) return false;
    out->width = width;
    out->height = height;
    out->pixels.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* p = data.data() + 18 + i * 4;
        // The bytes are stored blue, green, red, alpha, so joining them low byte first gives
        // 0xAARRGGBB whatever the machine's byte order.
        out->pixels[i] = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    return true;
}

bool UICursor::GetImage(CursorShape shape, cursor_image* out)
{
    const image_shape* entry = FindImageShape(shape);
    if (entry == nullptr || out == nullptr) return false;
    if (!ReadTarga(GetEmbeddedCursorImage(entry->imageIndex), out)) return false;
    out->hotSpot = PPoint(static_cast<float>(entry->hotX), static_cast<float>(entry->hotY));
    return true;
}

bool UICursor::GetDragArrowImage(cursor_image* out)
{
    // The arrow follows the image shapes in the embedded table.
    constexpr int kDragArrowIndex = static_cast<int>(std::size(kImageShapes));
    if (out == nullptr || !ReadTarga(GetEmbeddedCursorImage(kDragArrowIndex), out)) return false;
    out->hotSpot = PPoint(0, 0);
    return true;
}

std::vector<uint32_t> UICursor::CreateFromBitmap(const cursor_image& image)
{
    std::vector<uint32_t> pixels(image.pixels.size());
    // A value above 0xFFFFFF has an alpha byte other than 0: 0x01123456 becomes 0xFF123456, while
    // 0x00123456 becomes 0.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = image.pixels[i] > 0xFFFFFF ? (0xFF000000 | (image.pixels[i] & 0xFFFFFF)) : 0;
    return pixels;
}

CursorShape UICursor::CurrentShape()
{
    return static_cast<CursorShape>(gCurrentShape.load(std::memory_order_acquire));
}

void UICursor::SetTo(CursorShape shape, UIElementWindow* window)
{
    // The old shape must be saved before the store below replaces it.
    if (window != nullptr) window->fRememberedCursor.store(gCurrentShape.load(std::memory_order_acquire));
    gCurrentShape.store(shape, std::memory_order_release);
    // Without a window there is nothing to show the cursor in: the shape is only recorded.
    if (window == nullptr) return;
    Platform* platform = window->GetPlatform();
    const kit_window native = window->GetNativeWindow();
    if (platform == nullptr || native == 0) return;
    // The shape is recorded by now even if nothing gets shown. The range check also guards the
    // cache index, since Restore casts a plain integer to a shape.
    if (shape == CURSOR_NONE || shape < 0 || shape > CURSOR_RESIZE_DESTRUCTIVE) return;
    const kit_cursor cursor = CursorFor(platform, shape);
    if (cursor == 0) return;
    window->RunOnUIThread([platform, native, cursor] { platform->SetCursor(native, cursor); });
}

// The saved shape is read as SetTo's argument before SetTo overwrites it, which makes the swap
// work: with grab current and arrow saved, arrow becomes current and grab is saved. The task holds
// a bare pointer, so the window must outlive it.
void UICursor::Restore(UIElementWindow* window)
{
    if (window == nullptr) return;
    window->RunOnUIThread([window]
                          { SetTo(static_cast<CursorShape>(window->fRememberedCursor.load()), window); });
}
