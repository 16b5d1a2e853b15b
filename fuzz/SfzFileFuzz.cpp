// Any bytes as an .sfz instrument beside a small looped sample, loaded as the sound-font roster loads one and
// played. A refused file must say why and name itself; a loaded one must play finite samples.
#include "fuzz/FuzzFiles.h"

#include "platform/sfz/SfzPlayer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sndfile.h>
#include <string>
#include <vector>

namespace
{

// "tone.wav" in the scratch folder: 0.05 s of a 440 Hz sine at 22,050 Hz with a loop in its "smpl" chunk.
void WriteTone(const std::string& path)
{
    constexpr int kRate = 22050;
    constexpr int kFrames = 1102;
    std::vector<float> frames(kFrames);
    for (int i = 0; i < kFrames; ++i)
        frames[i] = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 * i / kRate));
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) std::abort();
    SF_INSTRUMENT instrument{};
    instrument.basenote = 69;
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    instrument.loops[0].start = 100;
    instrument.loops[0].end = 1000;
    sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof(instrument));
    if (sf_writef_float(file, frames.data(), kFrames) != kFrames) std::abort();
    sf_close(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    static const bool toneWritten = []
    {
        WriteTone(fuzz_files::PathOf("tone.wav"));
        return true;
    }();
    (void)toneWritten;
    static const std::string path = fuzz_files::PathOf("Input.sfz");
    fuzz_files::WriteFile(path, data, size);

    SfzPlayer player(48000, 16);
    if (!player.Load(path))
    {
        if (player.LastError().find(fuzz_files::ScratchFolder()) != 0) std::abort();
        return 0;
    }
    if (player.RegionCount() == 0) std::abort();

    float left[512];
    float right[512];
    const auto renderFinite = [&](int32_t frames)
    {
        player.Render(left, right, frames);
        for (int32_t i = 0; i < frames; ++i)
            if (!std::isfinite(left[i]) || !std::isfinite(right[i])) std::abort();
    };
    player.ControlChange(64, 127);
    for (int32_t key : {0, 36, 60, 69, 127})
    {
        player.NoteOn(key, 1 + key % 127);
        renderFinite(512);
    }
    player.PitchBend(16383);
    player.ChannelAftertouch(127);
    player.PolyAftertouch(69, 100);
    player.ControlChange(10, 0);
    // Controllers that regions modulate or choose by, and a key that may switch between them.
    for (int32_t controller : {1, 7, 11, 74})
        player.ControlChange(controller, controller * 5 % 128);
    player.NoteOn(25, 90);
    player.NoteOn(69, 90);
    renderFinite(256);
    for (int32_t key : {0, 36, 60, 69, 127})
        player.NoteOff(key);
    renderFinite(100);
    player.ControlChange(64, 0);
    renderFinite(512);
    player.PitchBend(0);
    player.ControlChange(123, 0);
    renderFinite(37);
    return 0;
}
