// A program chosen in the track inspector's "Program:" menu as the host hears it: a MIDI instrument track
// holding one long note plays through the hub, its MIDI output is written to a file as a host records it,
// and the fluidsynth program renders that file with the General MIDI font the system ships. A church organ
// chosen in the menu sustains the note at its level; without a program (never chosen, or taken back with
// "none") the font's piano plays it and it dies away.
#include "editor/TESKEditor.h"
#include "editor/inspectors/track/UITrackInspector.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace track_program_heard_test
{
namespace
{
using namespace hub_test;
using test_support::RunProgram;

constexpr int32_t kRate = 48000;
constexpr int64_t kSongFrames = 4 * kRate; // two bars of 4/4 at 120
constexpr int32_t kChurchOrgan = 19;

// The channel messages the host received, as a one-track MIDI file at 120 BPM with 480 ticks a quarter
// (960 ticks a second: a tick every 50 frames).
bool WriteHostRecording(const std::vector<SentEvent>& events, const std::string& path)
{
    std::vector<uint8_t> body;
    const auto variable = [&body](uint32_t value)
    {
        uint8_t bytes[5];
        int count = 0;
        do
        {
            bytes[count++] = static_cast<uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count-- > 0)
            body.push_back(static_cast<uint8_t>(bytes[count] | (count > 0 ? 0x80 : 0)));
    };
    body.insert(body.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}); // 500,000 µs a quarter
    int64_t lastTick = 0;
    for (const SentEvent& e : events)
    {
        if (e.status < 0x80 || e.status >= 0xF0) continue;
        const int64_t tick = e.frame / 50;
        variable(static_cast<uint32_t>(tick - lastTick));
        lastTick = tick;
        body.push_back(e.status);
        body.push_back(e.data1);
        const uint8_t kind = e.status & 0xF0;
        if (kind != 0xC0 && kind != 0xD0) body.push_back(e.data2);
    }
    variable(static_cast<uint32_t>(kSongFrames / 50 - lastTick));
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    std::ofstream out(path, std::ios::binary);
    const auto big = [&out](uint32_t value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    out.write("MThd", 4);
    big(6, 4);
    big(0, 2);
    big(1, 2);
    big(480, 2);
    out.write("MTrk", 4);
    big(static_cast<uint32_t>(body.size()), 4);
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    return out.good();
}

bool ReadLeft(const std::string& path, std::vector<float>& left)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return false;
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    left.clear();
    for (sf_count_t i = 0; i < read; ++i)
        left.push_back(interleaved[static_cast<size_t>(i * info.channels)]);
    return info.samplerate == kRate;
}

double Rms(const std::vector<float>& samples, double fromSeconds, double toSeconds)
{
    const auto from = static_cast<size_t>(fromSeconds * kRate);
    const auto to = std::min(samples.size(), static_cast<size_t>(toSeconds * kRate));
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

class TrackProgramHeardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access("/usr/bin/fluidsynth", X_OK) != 0)
            GTEST_SKIP() << "the fluidsynth program is not installed";
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        ASSERT_TRUE(scratch.Ok());
        // A MIDI instrument: its notes and its program go to the host, not to a synthesiser of ours.
        track = AddNoteTrack(*song, InstrumentKind::kMIDI, 0, {{0, 1900, 60}});
        editor.SetSong(song.get());
        inspector = new UITrackInspector(editor.GetBusContext(), &editor);
        inspector->ShowTrack(track);
    }
    void TearDown() override
    {
        if (inspector != nullptr) inspector->Release();
        editor.SetSong(nullptr);
    }

    // The song played through the hub from its start, as the host received it.
    std::vector<SentEvent> Play()
    {
        RTSongRendererHandler hub(nullptr, kRate);
        hub.SetInternalClock(true);
        auto* renderer = new RTSongRenderer(song.get(), false, false);
        hub.AddRenderer(renderer, this);
        renderer->Prepare(0, 0, -1, false);
        HostRun run(hub);
        run.withAudio = false;
        run.Run(kSongFrames, 512);
        hub.RemoveAllRenderers();
        return run.events;
    }

    // The recording rendered by the fluidsynth program: the left channel.
    std::vector<float> Heard(const std::vector<SentEvent>& events, const std::string& name)
    {
        std::vector<float> left;
        const std::string midi = scratch / (name + ".mid");
        const std::string wav = scratch / (name + ".wav");
        EXPECT_TRUE(WriteHostRecording(events, midi));
        EXPECT_EQ(RunProgram({"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.5", "-r", "48000",
                              "-O", "float", "-T", "wav", "-F", wav, kGeneralMidiFont, midi}),
                  0);
        EXPECT_TRUE(ReadLeft(wav, left)) << wav;
        return left;
    }

    ScratchFolder scratch;
    std::unique_ptr<Song> song = MakeSong(2);
    Track* track = nullptr;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    UITrackInspector* inspector = nullptr;
};

TEST_F(TrackProgramHeardTest, AChosenProgramIsWhatTheHostsSynthesiserPlays)
{
    const struct
    {
        const char* label;
        std::vector<uint32_t> menu; // the program menu's messages, in order
        int32_t program;            // the track's program after them (0: none)
        bool organ;
    } cases[] = {
        {"no program chosen", {}, 0, false},
        {"Church Organ chosen", {FourCC("GM!!")}, kChurchOrgan + 1, true},
        {"Church Organ, then none", {FourCC("GM!!"), FourCC("GMNo")}, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        track->program = 0;
        for (uint32_t code : c.menu)
        {
            PMessage message(code);
            message.AddInt32("preset", kChurchOrgan);
            inspector->MessageReceived(&message);
        }
        ASSERT_EQ(track->program, c.program);

        const std::vector<SentEvent> events = Play();
        // The program change leads the song, before its note.
        std::vector<std::pair<uint8_t, uint8_t>> leading;
        for (const SentEvent& e : events)
            if ((e.status & 0xF0) == 0xC0 || (e.status & 0xF0) == 0x90)
                leading.emplace_back(e.status, e.data1);
        ASSERT_FALSE(leading.empty());
        if (c.organ)
        {
            ASSERT_GE(leading.size(), 2u);
            EXPECT_EQ(leading[0], (std::pair<uint8_t, uint8_t>{0xC0, kChurchOrgan}));
            EXPECT_EQ(leading[1], (std::pair<uint8_t, uint8_t>{0x90, 60}));
        }
        else
        {
            EXPECT_EQ(leading[0], (std::pair<uint8_t, uint8_t>{0x90, 60})) << "no program change is sent";
        }

        // The note sounds 3.7 s; an organ holds its level to the end, a piano has long died away by then.
        const std::vector<float> heard = Heard(events, std::to_string(&c - cases));
        const double early = Rms(heard, 0.2, 0.7);
        const double late = Rms(heard, 3.0, 3.5);
        ASSERT_GT(early, 1e-3) << "nothing is heard";
        if (c.organ)
            EXPECT_GT(late, 0.5 * early) << "the organ's note fades: " << late << " after " << early;
        else
            EXPECT_LT(late, 0.25 * early) << "the piano's note holds: " << late << " after " << early;
    }
}

} // namespace
} // namespace track_program_heard_test
