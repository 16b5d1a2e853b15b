#include "theory/ScaleLibrary.h"

#include <atomic>

namespace
{
std::atomic<ScaleLibrary*> gScaleLibrary{nullptr};
}

ScaleLibrary* GetScaleLibrary()
{
    return gScaleLibrary.load(std::memory_order_acquire);
}

void SetScaleLibrary(ScaleLibrary* library)
{
    gScaleLibrary.store(library, std::memory_order_release);
}
