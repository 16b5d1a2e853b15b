#pragma once

#include <cstdint>
#include <span>

// The published basic-pitch model as the program carries it: the ONNX bytes of the feature stage (up to its
// spectrum in decibels, see HarmonicFeatureModel) and of the four convolution networks, built into the
// library from data/models/basic-pitch so that transcription needs no file.
struct BasicPitchModel
{
    std::span<const uint8_t> features;
    std::span<const uint8_t> networks;
};

const BasicPitchModel& BuiltInBasicPitchModel();
