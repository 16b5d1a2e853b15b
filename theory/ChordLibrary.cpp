#include "theory/ChordLibrary.h"

#include <atomic>

namespace
{
std::atomic<ChordLibrary*> gChordLibrary{nullptr};
}

ChordLibrary* GetChordLibrary()
{
    return gChordLibrary.load(std::memory_order_acquire);
}

void SetChordLibrary(ChordLibrary* library)
{
    gChordLibrary.store(library, std::memory_order_release);
}
