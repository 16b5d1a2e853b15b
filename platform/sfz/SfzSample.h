#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Frames of one sample file as floats, one array per channel (the right one empty for a mono file), each
// followed by kSfzSampleGuard zero frames so that interpolation may read past the last frame.
struct SfzSample
{
    std::string path;
    std::vector<float> left;
    std::vector<float> right;
    int64_t frames = 0;
    int32_t rate = 44100;
    // The first loop of the file's "smpl" chunk; loopEnd is the loop's last frame.
    bool hasLoop = false;
    int64_t loopStart = 0;
    int64_t loopEnd = 0;
};

inline constexpr int64_t kSfzSampleGuard = 4;
// No one sample file may hold more frames than this (about 25 minutes at 96 kHz).
inline constexpr int64_t kSfzMaxSampleFrames = int64_t(1) << 27;

// Reads the file through libsndfile. Files of more than two channels keep their first two. False with the
// reason in error (naming the path) when the file is missing, not a regular file or not a sound file.
bool LoadSfzSample(const std::string& path, SfzSample* sample, std::string* error);
