#include "platform/kit/WindowSurface.h"

#include <algorithm>
#include <new>

bool WindowSurface::Reserve(int32_t width, int32_t height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width <= fWidth && height <= fHeight) return true;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
    if (width > PDrawSurface::kMaxDimension || height > PDrawSurface::kMaxDimension || bytes > kMaxBytes)
    {
        Release();
        return false;
    }
    std::vector<uint32_t> grown;
    try
    {
        grown.assign(bytes / 4, 0);
    }
    catch (const std::bad_alloc&)
    {
        Release();
        return false;
    }
    const int32_t keepW = std::min(width, fWidth);
    const int32_t keepH = std::min(height, fHeight);
    for (int32_t row = 0; row < keepH; ++row)
        std::copy_n(fPixels.data() + static_cast<size_t>(row) * static_cast<size_t>(fWidth), keepW,
                    grown.data() + static_cast<size_t>(row) * static_cast<size_t>(width));
    fPixels = std::move(grown);
    fWidth = width;
    fHeight = height;
    fSurface.InitWithPixels(PRect(0, 0, static_cast<float>(width), static_cast<float>(height)),
                            fPixels.empty() ? nullptr : fPixels.data());
    return true;
}

void WindowSurface::Release()
{
    std::vector<uint32_t>().swap(fPixels);
    fWidth = 0;
    fHeight = 0;
    fSurface.InitWithPixels(PRect(0, 0, 0, 0), nullptr);
}

PString WindowSurface::FailureText(int32_t width, int32_t height)
{
    const double bytes =
        static_cast<double>(std::max(width, 0)) * static_cast<double>(std::max(height, 0)) * 4.0;
    return PString::Format("Window surface allocation failed for size %d*%d (%.2f MB)", width, height,
                           bytes / 1048576.0);
}
