#pragma once

#include <cstdint>
#include <random>
#include <vector>

// Softmax over the positions whose mask value exceeds 0.5; the others, and everything when nothing is
// allowed, become 0.
void MaskedSoftmax(std::vector<float>& values, const std::vector<float>& mask);

// Draws one id from probabilities after the top-k and top-p filters (0 or at least the size, and 0 or at
// least 1, switch them off). The draw takes exactly two outputs of rng and builds its 53-bit fraction itself,
// so a seed gives the same ids with every standard library.
int64_t SampleToken(const std::vector<float>& probabilities, float topP, int32_t topK, std::mt19937& rng);
