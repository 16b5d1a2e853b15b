#pragma once

#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cstddef>

// Walks over the phrases of a large track (rendering them, letting go of them) wait on memory: each phrase
// and each of its note lists is a block of its own, far from the others and long out of the cache. These ask
// for the lines a walk reads a few phrases ahead, so that they arrive while the phrase before is worked on.
namespace phrase_prefetch
{
constexpr size_t kLineBytes = 64;
// A longer list's later notes are asked for by the hardware as the walk reads on.
constexpr size_t kMostListBytes = 4096;

inline void Lines(const void* at, size_t bytes)
{
    const auto* first = static_cast<const char*>(at);
    for (size_t offset = 0; offset < bytes; offset += kLineBytes)
        __builtin_prefetch(first + offset);
}

// The instance's own block, with the allocator's header of the block behind it (letting go of the instance
// reads it).
inline void Instance(const PhraseInstance* phrase)
{
    if (phrase != nullptr) Lines(phrase, sizeof(PhraseInstance) + kLineBytes);
}

// A list's first notes, with the line before them (the array's own header and the allocator's) and the one
// after the last (the next block's header).
inline void Notes(const PhraseNoteList& list)
{
    const PhraseNoteEvent* events = list.events.begin();
    if (events == nullptr) return;
    const size_t bytes = sizeof(PhraseNoteEvent) * static_cast<size_t>(list.events.Capacity());
    Lines(reinterpret_cast<const char*>(events) - kLineBytes,
          2 * kLineBytes + std::min(bytes, kMostListBytes));
}
} // namespace phrase_prefetch
