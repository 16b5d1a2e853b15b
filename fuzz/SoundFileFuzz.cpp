// Any bytes as a WAV (first byte even) or AIFF/AIFC file (odd) through our own chunk reader: open, read every
// frame, the texts, the description and the sampler loop. A file that opens is written again in its own
// format and read back, which must give the same frames. Opened for updating, a file is either refused and
// left byte for byte, or gets a text and a frame added (second bit of the first byte clear) or its first
// frame written over in place (set), and reads back so.
#include "fileio/AIFFFile.h"
#include "fileio/SoundFile.h"
#include "fileio/WAVFile.h"

#include "FuzzFiles.h"
#include "framework/FourCC.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Update(int32_t kind, bool overFirstFrame, const uint8_t* data, size_t size)
{
    const std::string path = fuzz_files::PathOf("update");
    fuzz_files::WriteFile(path, data, size);
    int64_t stored = 0;
    {
        SoundFile file(path.c_str(), kind, sound_file_mode::kUpdate);
        if (file.GetError() != 0)
        {
            if (file.SetText(FourCC("INAM"), "refused") == 0) std::abort();
            file.Close();
            if (FileBytes(path) != std::vector<uint8_t>(data, data + size)) std::abort();
            return;
        }
        stored = file.GetFrameCount();
        const std::vector<uint8_t> frame(static_cast<size_t>(file.GetFormat()->BytesPerFrame()), 0x5A);
        if (overFirstFrame)
        {
            if ((stored > 0 && file.WriteFrames(frame.data(), 1) != 0) || file.Close() != 0) std::abort();
            SoundFile back(path.c_str(), kind, sound_file_mode::kUpdate);
            if (back.GetError() != 0 || back.GetFrameCount() != stored) std::abort();
            return;
        }
        if (file.SetText(FourCC("INAM"), "updated") != 0 ||
            file.SetWritePosition(static_cast<int32_t>(stored)) != 0 ||
            file.WriteFrames(frame.data(), 1) != 0 || file.Close() != 0)
            std::abort();
    }
    SoundFile back(path.c_str(), kind, sound_file_mode::kRead);
    if (back.GetError() != 0 || back.GetFrameCount() != stored + 1) std::abort();
    // The first title among the texts is the one written (a chunk of that id elsewhere in the file may come
    // before it for GetText).
    const uint32_t titleId = kind == sound_file_kind::kWAV ? FourCC("INAM") : FourCC("NAME");
    const char* title = nullptr;
    uint32_t id = 0;
    for (int32_t i = 0; title == nullptr; ++i)
    {
        const char* text = back.GetTextAt(i, &id);
        if (text == nullptr) std::abort();
        if (id == titleId) title = text;
    }
    if (std::strcmp(title, "updated") != 0) std::abort();
    // Updated again, the file is whole as its own chunks describe it.
    SoundFile again(path.c_str(), kind, sound_file_mode::kUpdate);
    if (again.GetError() != 0) std::abort();
}

} // namespace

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

    Update(kind, (data[0] & 2) != 0, data + 1, size - 1);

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
