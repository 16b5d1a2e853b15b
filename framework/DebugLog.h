#pragma once

#include "framework/PString.h"

#include <cstdint>

// Diagnostic lines for logs that the user or a developer reads later (the assistant's chat logs).
//
// target: 1 = the log file only, 2 or more = the file and stderr, 0 or less = stderr only.
// timeMode: 0 or less = no prefix, 1 = seconds since the first timed line ("%.4f "), 2 or more = microseconds
// since then ("%llu ").
// A line break is added unless the format ends with '\r' or '\n'. A line is cut at kDebugLineSize − 1 bytes.
// A file name without a folder part goes into the logs folder of the data folder (made private on first use);
// one with a folder part is used as it is. Each call opens, appends to and closes the file. Calls from
// several threads are serialised.
[[gnu::format(printf, 4, 5)]] void DebugPrint(int32_t target, const char* file, int8_t timeMode,
                                              const char* format, ...);

// Whether the lines meant for stderr go there (on at the start). The fuzz targets that load damaged libraries
// turn it off: a line per skipped record would fill their logs with gigabytes, where libFuzzer's own lines
// and the sanitizers' reports (which do not pass here) are what the logs are for. Lines for a log file still
// go to the file.
void SetDebugPrintToStderr(bool on);

// The folder of the data folder whose logs folder takes the bare file names (a data folder beside the
// program); empty: the platform's data folder, as at the start.
void SetDebugLogDataFolder(const char* folder);

// Deletes the log file that DebugPrint would write for file; a missing file is not an error.
void DeleteDebugLog(const char* file);

// The path DebugPrint writes for file.
PString DebugLogPath(const char* file);

inline constexpr int32_t kDebugLineSize = 0x28000;

// Forgets the time origin of the timed prefixes, so that the next timed line counts from zero again. Tests
// only: the program never resets it.
void ResetDebugTimeOrigin();

// Measures how long an operation takes. The label describes it as a format with one "%llu" (for example
// "find unique name took %llu"); nothing prints it by itself.
class PStopwatch
{
public:
    explicit PStopwatch(const char* label = nullptr);

    // Time() becomes the microseconds since construction.
    void Stop();

    // Before Stop: the start on a monotonic clock; after: the elapsed microseconds.
    int64_t Time() const { return fTime; }
    const PString& Label() const { return fLabel; }

private:
    PString fLabel;
    int64_t fTime;
};
