#pragma once

#include "platform/sfz/SfzCurves.h"
#include "platform/sfz/SfzEffects.h"
#include "platform/sfz/SfzRegion.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bounds that keep a damaged or hostile instrument from taking the program down: includes that nest or fan
// out without end, #define values that double on every line, files of gigabytes.
inline constexpr int32_t kSfzMaxIncludeDepth = 16;
inline constexpr int32_t kSfzMaxIncludedFiles = 512;
inline constexpr int64_t kSfzMaxFileBytes = int64_t(8) << 20;
inline constexpr int64_t kSfzMaxTotalBytes = int64_t(64) << 20;
inline constexpr size_t kSfzMaxLineLength = size_t(64) << 10;
inline constexpr size_t kSfzMaxRegions = 100000;
// Each effect runs plug-in instances of their own memory (a reverb's takes megabytes): a bus holds no more.
inline constexpr int32_t kSfzMaxBusEffects = 8;

struct SfzParseResult
{
    // Every <region> in file order, its sample path made absolute (relative paths start at the folder of the
    // file that was opened, after <control>'s default_path, whichever file names them).
    std::vector<SfzRegion> regions;
    // The <curve> headers with a curve_index, in file order.
    std::vector<SfzCurveDefinition> curves;
    // The <effect> headers the player plays, in file order: the effects of one bus play in that order.
    std::vector<SfzEffectSettings> effects;
    // directtomain and fx1tomain … fx4tomain, from whichever <effect> header gives them (the last one).
    SfzBusLevels busLevels;
    // The controllers' values before any is received, from <control>'s set_ccN; -1 where none is set.
    std::array<int32_t, 128> controllerDefaults;
    // Opcodes and headers this player does not know, each named once; they do not stop the load.
    std::vector<std::string> warnings;
    // Empty on success; else "file:line: what is wrong", or "path: why it cannot be read".
    std::string error;
};

// Reads the instrument text of path with the files it includes (#include paths are relative to the file
// that names them) and the $variables of its #define lines.
SfzParseResult ParseSfzFile(const std::string& path);
