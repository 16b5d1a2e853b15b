#include "framework/BuiltInImage.h"

#include "framework/PDrawSurface.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace
{

struct ImageCache
{
    std::mutex lock;
    std::map<const uint8_t*, std::unique_ptr<PDrawSurface>> surfaces;
};

ImageCache& Cache()
{
    static ImageCache cache;
    return cache;
}

} // namespace

const PDrawSurface* GetImageSurface(const image* image)
{
    constexpr size_t kHeader = 18;
    if (image == nullptr || image->bytes == nullptr || image->size < kHeader) return nullptr;
    const uint8_t* header = image->bytes;
    const int32_t width = header[12] | header[13] << 8;
    const int32_t height = header[14] | header[15] << 8;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (image->size - kHeader < bytes) return nullptr;
    const uint8_t* pixels = header + kHeader;

    ImageCache& cache = Cache();
    std::lock_guard guard(cache.lock);
    auto& entry = cache.surfaces[pixels];
    if (!entry)
    {
        // The pixel bytes follow an 18-byte header, so they are not aligned for 32-bit reads: the surface
        // keeps an aligned copy of its own.
        auto surface = std::make_unique<PDrawSurface>();
        if (!surface->InitFromRect({0.0f, 0.0f, float(width), float(height)})) return nullptr;
        if (bytes > 0) std::memcpy(surface->Pixels(), pixels, bytes);
        entry = std::move(surface);
    }
    return entry.get();
}
