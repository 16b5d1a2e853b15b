// Any bytes as a partial list: the first byte picks the name (".csv", ".txt" or ".dat") and, for texts,
// whether the frame-format heading goes first, so that mutations reach the frame lines. The import answers 0
// or -1 with a message, and never makes more points than the file has bytes.
#include "standalone/sampling/PartialImport.h"

#include "FuzzFiles.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16)) return 0;
    static const char* const kNames[] = {"input.csv", "input.txt", "input.dat", "input.TXT"};
    const std::string path = fuzz_files::PathOf(kNames[data[0] & 3]);
    std::string text;
    if ((data[0] & 4) != 0)
        text =
            "par-text-frame-format\npoint-type index frequency amplitude\npartials-count 1\nframe-count 1\n"
            "frame-data\n";
    text.append(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz_files::WriteFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());

    TArray<time_frame> frames;
    PString error;
    const int32_t result = ImportPartials(path.c_str(), frames, error);
    if (result != 0 && result != -1) std::abort();
    if (result == -1 && error.IsEmpty()) std::abort();
    if (result == 0 && !error.IsEmpty()) std::abort();
    size_t points = 0;
    for (const time_frame& frame : frames)
        points += static_cast<size_t>(frame.points.CountItems());
    if (points > text.size() || static_cast<size_t>(frames.CountItems()) > text.size() + 1) std::abort();
    return 0;
}
