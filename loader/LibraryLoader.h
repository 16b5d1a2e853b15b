#pragma once

#include <cstdint>
#include <functional>

class VariationDB;

// The start-up log: kind 0 starts a new line with the text, kind 1 closes the current line as successful and
// appends the text, kind 2 is a warning on a line of its own.
using LibraryLogCallback = std::function<void(const char* text, int32_t kind)>;
// The splash screen's progress: title, detail and summary; "-" leaves that part as it is.
using SplashProgressCallback =
    std::function<void(const char* title, const char* detail, const char* summary)>;
// A preference of the program, or fallback when it is not set.
using PreferenceReader = std::function<int32_t(const char* key, int32_t fallback)>;

namespace library_log_kind
{
inline constexpr int32_t kStart = 0;
inline constexpr int32_t kDone = 1;
inline constexpr int32_t kWarning = 2;
} // namespace library_log_kind

// The debug log (in the data folder's logs) that names each library file a database could not read, with
// why, one line a file.
inline constexpr const char* kLibraryLoadLogName = "libraries.log";

// Builds every database of the program from the data folder (a path without a trailing '/'), in a fixed
// order, reporting each step on the log and the splash screen; each database then answers through its
// process-wide getter (GetChordDB, GetScaleDB, …). Runs on the caller's thread and starts no thread. Any
// callback may be empty; without a preference reader every preference has its default. Once per start:
// UnloadAllLibraries comes before a second call.
void LoadAllLibraries(const char* dataFolder, const LibraryLogCallback& log,
                      const SplashProgressCallback& splash = {}, const PreferenceReader& preference = {});

// Deletes the databases LoadAllLibraries made (their destructors write changed records) and the rhythm
// generator list, clearing their getters, all but the song-template, idea and chord-voicing databases, which
// stay until the process ends. A second call deletes nothing.
void UnloadAllLibraries();

// The variation library LoadAllLibraries made; null before and after.
VariationDB* GetVariationDB();
