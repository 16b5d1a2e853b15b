#pragma once

#include "framework/PBuffer.h"
#include "model/phrase/PhraseNoteList.h"
#include "tests/support/NoteListFields.h"
#include "tests/support/WrittenBytes.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace rhythm_lab_test
{
using ::Lengths;
using ::Levels;
using ::Starts;
using Bytes = std::vector<uint8_t>;

// Little-endian pieces for fixtures written from the chunk layouts.
inline Bytes I32(int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The data in a heap block of exactly its size, so a sanitizer build reports any read past it.
struct ExactCopy
{
    explicit ExactCopy(const Bytes& bytes, size_t size)
        : block(std::make_unique<uint8_t[]>(size == 0 ? 1 : size)), length(size)
    {
        if (size > 0) std::memcpy(block.get(), bytes.data(), size);
    }
    PBuffer View() const { return PBuffer::Borrow(block.get(), static_cast<int32_t>(length)); }

    std::unique_ptr<uint8_t[]> block;
    size_t length;
};

// Starts of the events, in list order.
inline std::vector<float> Weights(const PhraseNoteList& list)
{
    std::vector<float> weights;
    for (const PhraseNoteEvent& event : list.events)
        weights.push_back(event.expr);
    return weights;
}

} // namespace rhythm_lab_test
