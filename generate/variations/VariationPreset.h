#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class PBuffer;
class PhraseController;
class VariationDB;

// A variation chain as a preset stores it: the tag 'VaPr' (int32, little-endian), a version byte (1), an
// int32 count and that many controllers in their "ctrl" chunk, in chain order, each with its muted state.
// Phrases and tracks store their chains alike.
namespace variation_preset
{
constexpr uint32_t kTag = 0x56615072; // 'VaPr'
constexpr uint8_t kVersion = 1;
// Tag and version: a buffer that ends here is an empty chain.
constexpr int32_t kHeaderSize = 5;
// An empty chain as written.
constexpr int32_t kEmptySize = 9;
} // namespace variation_preset

// Appends the chain to out.
void WriteVariationPreset(PBuffer* out, const std::vector<PhraseController*>& chain);
void WriteVariationPreset(PBuffer* out, const std::vector<std::unique_ptr<PhraseController>>& chain);

// Reads a chain from in's read position: each controller is a copy of the library's variation of its stored
// name with the stored values read over it, its sliders' values brought into their ranges. 0 with the
// controllers appended to out; -1 for a buffer that ends before the version, a wrong tag or version, a count
// the data cannot hold, a variation the library does not know or a controller that cannot be read, and out is
// left as it was.
int32_t ReadVariationPreset(PBuffer* in, const VariationDB& library,
                            std::vector<std::unique_ptr<PhraseController>>* out);
