// What the targets that go through the real load paths share: those loaders take a path, so the bytes are
// written to a file first, in a scratch folder of this process (in memory under /dev/shm where there is one).
#pragma once

#include "framework/PBuffer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz_files
{

inline const std::string& ScratchFolder()
{
    static const std::string folder = []
    {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? "/dev/shm"
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "vq-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        // Left behind only when a crash ends the process.
        static const std::string removed = pattern;
        std::atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(removed, ignored);
            });
        return pattern;
    }();
    return folder;
}

// A path inside the scratch folder; name may hold sub-folders, which are made.
inline std::string PathOf(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(ScratchFolder()) / name;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    return path.string();
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
}

// The bytes as they stand, or packed into one compressed block with this marker, as the first input byte
// chooses (bit 0). Mutations of the packed form seldom still inflate, so the packed path is reached with any
// content by packing here; the file is still read whole through the loader's own unpacking.
inline void WriteMaybePacked(const std::string& path, const uint8_t* data, size_t size, uint32_t marker)
{
    if (size == 0)
    {
        WriteFile(path, data, 0);
        return;
    }
    if ((data[0] & 1) == 0)
    {
        WriteFile(path, data + 1, size - 1);
        return;
    }
    PBuffer raw;
    raw.AddBytes(data + 1, static_cast<int32_t>(size - 1));
    PBuffer block;
    if (raw.Compress(&block, marker) != 0) std::abort();
    WriteFile(path, block.Data(), static_cast<size_t>(block.Length()));
}

// Removes everything in the scratch folder, so that no file of one input is seen by the next.
inline void ClearScratchFolder()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(ScratchFolder(), error))
        std::filesystem::remove_all(entry.path(), error);
}

} // namespace fuzz_files
