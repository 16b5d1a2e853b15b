// Any bytes as a WAV (first byte even) or AIFF/AIFC file (odd) through our own chunk reader: open, read every
// frame, the texts, the description and the sampler loop. A file that opens is written again in its own
// format and read back, which must give the same frames.
#include "fileio/AIFFFile.h"
#include "fileio/SoundFile.h"
#include "fileio/WAVFile.h"

#include "FuzzFiles.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 18)) return 0;
    const int32_t kind = (data[0] & 1) == 0 ? sound_file_kind::kWAV : sound_file_kind::kAIFF;
    const std::string path = fuzz_files::PathOf("input");
    fuzz_files::WriteFile(path, data + 1, size - 1);

    PString text;
    uint32_t loopStart = 0, loopEnd = 0;
    if (ReadWAVSampleLoop(path.c_str(), loopStart, loopEnd) && loopStart >= loopEnd) std::abort();
    const bool described = kind == sound_file_kind::kWAV ? DescribeWAVFile(path.c_str(), text)
                                                         : DescribeAIFFFile(path.c_str(), text);

    SoundFile file(path.c_str(), kind, sound_file_mode::kRead);
    for (int32_t i = 0; i < 4; ++i)
    {
        uint32_t id = 0;
        if (const char* entry = file.GetTextAt(i, &id)) (void)std::strlen(entry);
    }
    const SoundFormat* format = file.GetFormat();
    if (file.GetError() != 0 || format == nullptr) return 0;
    if (!described) std::abort();
    const int32_t bytesPerFrame = format->BytesPerFrame();
    if (bytesPerFrame <= 0) std::abort();
    std::vector<uint8_t> frames;
    std::vector<uint8_t> block(static_cast<size_t>(bytesPerFrame) * 64);
    for (;;)
    {
        int32_t count = 64;
        if (file.ReadFrames(block.data(), &count) != 0) break;
        if (count <= 0 || count > 64) std::abort();
        frames.insert(frames.end(), block.begin(),
                      block.begin() + static_cast<ptrdiff_t>(count) * bytesPerFrame);
        if (frames.size() > size) std::abort(); // never more than the file held
    }
    // AIFF frames come back as stored and go out from host order, so only WAV round-trips byte for byte.
    if (kind != sound_file_kind::kWAV || frames.empty()) return 0;
    const std::string copy = fuzz_files::PathOf("copy.wav");
    {
        SoundFile out(copy.c_str(), kind, sound_file_mode::kCreate);
        if (out.SetFormat(*format) != 0) std::abort();
        if (out.WriteFrames(frames.data(), static_cast<int32_t>(frames.size() / bytesPerFrame)) != 0)
            std::abort();
    }
    SoundFile back(copy.c_str(), kind, sound_file_mode::kRead);
    if (back.GetError() != 0) std::abort();
    std::vector<uint8_t> again(frames.size() + static_cast<size_t>(bytesPerFrame));
    int32_t count = static_cast<int32_t>(frames.size() / bytesPerFrame) + 1;
    if (back.ReadFrames(again.data(), &count) != 0 ||
        static_cast<size_t>(count) * bytesPerFrame != frames.size())
        std::abort();
    if (std::memcmp(again.data(), frames.data(), frames.size()) != 0) std::abort();
    return 0;
}
