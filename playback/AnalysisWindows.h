#pragma once

#include <cstdint>

// Symmetric analysis windows of n weights (the first and last at the ends of the curve). A one-point window
// is the single weight 1; n ≤ 0 writes nothing.
void MakeBlackmanHarrisWindow(float* weights, int32_t n);
void MakeBlackmanWindow(float* weights, int32_t n);
void MakeHammingWindow(float* weights, int32_t n);
void MakeHannWindow(float* weights, int32_t n);
void MakeTriangularWindow(float* weights, int32_t n);
void MakeRectangularWindow(float* weights, int32_t n);
