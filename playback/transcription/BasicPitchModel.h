#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The published basic-pitch model as the program carries it: the feature stage's ONNX bytes and the four
// network texts, built into the library from data/models/basic-pitch so that transcription needs no file.
struct BasicPitchModel
{
    std::span<const uint8_t> features;
    std::string_view contour;
    std::string_view note;
    std::string_view onset1;
    std::string_view onset2;
};

const BasicPitchModel& BuiltInBasicPitchModel();
