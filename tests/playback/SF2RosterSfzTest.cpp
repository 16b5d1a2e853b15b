#include "playback/SF2Roster.h"

#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// What the test instruments were asked to do, kept outside them so that it outlives an unloaded one.
struct InstrumentLog
{
    std::vector<std::string> calls;
    bool destroyed = false;
};

// An SFZ instrument that plays a constant level while any note is held.
class LevelInstrument : public SfzInstrument
{
public:
    LevelInstrument(std::shared_ptr<InstrumentLog> log, float level) : fLog(std::move(log)), fLevel(level) {}
    ~LevelInstrument() override { fLog->destroyed = true; }

    void NoteOn(int32_t note, int32_t velocity) override
    {
        Add("on " + std::to_string(note) + " " + std::to_string(velocity));
        ++fHeld;
    }
    void NoteOff(int32_t note) override
    {
        Add("off " + std::to_string(note));
        if (fHeld > 0) --fHeld;
    }
    void ControlChange(int32_t controller, int32_t value) override
    {
        Add("cc " + std::to_string(controller) + " " + std::to_string(value));
    }
    void PitchBend(int32_t value) override { Add("bend " + std::to_string(value)); }
    void ChannelAftertouch(int32_t value) override { Add("chanaft " + std::to_string(value)); }
    void PolyAftertouch(int32_t key, int32_t value) override
    {
        Add("polyaft " + std::to_string(key) + " " + std::to_string(value));
    }
    void SetGain(float gain) override { Add("gain " + std::to_string(int(gain * 100))); }
    void AllNotesOff() override
    {
        Add("notes off");
        fHeld = 0;
    }
    void AllSoundOff() override
    {
        Add("sound off");
        fHeld = 0;
    }
    void Render(float* left, float* right, int32_t frames) override
    {
        for (int32_t i = 0; i < frames; ++i)
            left[i] = right[i] = fHeld > 0 ? fLevel : 0.0f;
    }

private:
    void Add(std::string call) { fLog->calls.push_back(std::move(call)); }
    std::shared_ptr<InstrumentLog> fLog;
    float fLevel;
    int32_t fHeld = 0;
};

class TestSfzLoader : public SfzInstrumentLoader
{
public:
    Result Load(const std::string& path, int32_t sampleRate, float gain,
                const std::function<void(float)>&) override
    {
        rates.push_back(sampleRate);
        gains.push_back(gain);
        if (during) during(path);
        if (path.find("broken") != std::string::npos) return {nullptr, "line 3: unknown header <regoin>"};
        auto log = std::make_shared<InstrumentLog>();
        logs[path] = log;
        return {std::make_unique<LevelInstrument>(log, 0.25f), {}};
    }
    std::map<std::string, std::shared_ptr<InstrumentLog>> logs;
    std::vector<int32_t> rates;
    std::vector<float> gains;
    std::function<void(const std::string&)> during; // runs inside each load, as the player's progress does
};

struct SfzRoster
{
    SfzRoster() { roster.SetSfzLoader(&loader); }
    ~SfzRoster() { roster.SetSfzLoader(nullptr); }

    void Render(int32_t frames = 256) { RenderFrames(roster, frames, 128); }
    std::vector<std::string>& Calls(const std::string& path) { return loader.logs.at(path)->calls; }

    TestSfzLoader loader;
    SF2Roster roster{0.5f, false, false, nullptr, 48000};
};

TEST(SF2RosterSfz, InstrumentsTakeIdsFromTheirOwnRangeAndFailWithTheirReason)
{
    SfzRoster s;
    EXPECT_EQ(s.roster.Load("/sfz/a.sfz"), sound_font_id::kFirstSfzId);
    EXPECT_EQ(s.roster.Load("/sfz/B.SFZ"), sound_font_id::kFirstSfzId + 1);
    EXPECT_EQ(s.roster.Load("/sfz/a.sfz"), sound_font_id::kFirstSfzId);
    EXPECT_EQ(s.loader.rates, (std::vector<int32_t>{48000, 48000}));

    EXPECT_EQ(s.roster.Load("/sfz/broken.sfz"), -1);
    EXPECT_NE(s.roster.LastError().find("/sfz/broken.sfz"), std::string::npos);
    EXPECT_NE(s.roster.LastError().find("unknown header <regoin>"), std::string::npos);

    SF2Roster bare(0.5f, false, false, nullptr, 48000);
    bare.SetSfzLoader(nullptr);
    EXPECT_EQ(bare.Load("/sfz/a.sfz"), -1);
    EXPECT_NE(bare.LastError().find("no SFZ player"), std::string::npos);
}

TEST(SF2RosterSfz, QueuedEventsReachTheSlotsInstrument)
{
    SfzRoster s;
    const int32_t id = s.roster.Load("/sfz/a.sfz");
    s.roster.SetChannelProgram(id, 0, 0, 5);
    const struct
    {
        uint8_t status, data1, data2;
        const char* expected;
    } rows[] = {
        {0x90, 60, 100, "on 60 100"},     {0x90, 60, 0, "off 60"},     {0x80, 61, 64, "off 61"},
        {0xB0, 7, 90, "cc 7 90"},         {0xB0, 120, 0, "sound off"}, {0xE0, 0x00, 0x40, "bend 8192"},
        {0xE0, 0x7F, 0x7F, "bend 16383"}, {0xD0, 70, 0, "chanaft 70"}, {0xA0, 60, 10, "polyaft 60 10"},
    };
    for (const auto& row : rows)
        s.roster.QueueEvent(0, row.status, 5, row.data1, row.data2);
    s.roster.QueueEvent(0, 0xB0, 5, 123, 0);
    s.roster.QueueEvent(0, 0xC0, 5, 3, 0); // consumed without effect
    s.Render();
    std::vector<std::string> expected;
    for (const auto& row : rows)
        expected.emplace_back(row.expected);
    expected.emplace_back("notes off");
    expected.emplace_back("sound off");
    EXPECT_EQ(s.Calls("/sfz/a.sfz"), expected);
}

TEST(SF2RosterSfz, AnOccupiedSlotKeepsItsInstrumentAndAnSf2ProgramEmptiesIt)
{
    SfzRoster s;
    const int32_t a = s.roster.Load("/sfz/a.sfz");
    const int32_t b = s.roster.Load("/sfz/b.sfz");
    s.roster.SetChannelProgram(a, 0, 0, 2);
    s.roster.SetChannelProgram(b, 0, 0, 2);
    s.roster.QueueEvent(0, 0x90, 2, 60, 100);
    s.Render();
    EXPECT_EQ(s.Calls("/sfz/a.sfz"), (std::vector<std::string>{"on 60 100"}));
    EXPECT_TRUE(s.Calls("/sfz/b.sfz").empty());

    const int32_t font = s.roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0);
    s.roster.SetChannelProgram(font, 0, 0, 2);
    s.roster.QueueEvent(s.roster.Frame(), 0x90, 2, 62, 100);
    s.Render();
    EXPECT_EQ(s.Calls("/sfz/a.sfz").size(), 1u) << "the channel plays on FluidSynth now";
    s.roster.SetChannelProgram(b, 0, 0, 2);
    s.roster.QueueEvent(s.roster.Frame(), 0x90, 2, 64, 100);
    s.Render();
    EXPECT_EQ(s.Calls("/sfz/b.sfz"), (std::vector<std::string>{"on 64 100"}));
}

TEST(SF2RosterSfz, TheSlotsSoundIsMixedAndMetered)
{
    SfzRoster s;
    const int32_t a = s.roster.Load("/sfz/a.sfz");
    s.roster.SetChannelProgram(a, 0, 0, 7);
    s.roster.QueueEvent(64, 0x90, 7, 60, 100);
    const SynthOutput audio = RenderFrames(s.roster, 256, 100);
    EXPECT_EQ(audio.left[63], 0.0f);
    EXPECT_FLOAT_EQ(audio.left[64], 0.25f);
    EXPECT_FLOAT_EQ(audio.right[255], 0.25f);
    EXPECT_FLOAT_EQ(s.roster.ChannelPeak(7, 1), 0.25f);
    EXPECT_FLOAT_EQ(s.roster.MasterPeak(0), 0.25f);

    s.roster.SetChannelGain(7, 0.5f);
    s.roster.ResetChannel(7);
    s.roster.QueueEvent(s.roster.Frame(), 0x90, 7, 61, 100);
    const SynthOutput after = RenderFrames(s.roster, 128, 128);
    EXPECT_FLOAT_EQ(after.left[100], 0.125f);
    EXPECT_EQ(s.Calls("/sfz/a.sfz").at(1), "sound off") << "a reset stops an SFZ slot's voices";
    EXPECT_EQ(s.Calls("/sfz/a.sfz").at(2), "cc 121 0") << "and puts its controllers back";
}

// The SFZ player starts and ends notes at any frame: events due inside a 64-frame step play at their own
// frame, also where a step straddles two blocks, and events of one frame play in their order.
TEST(SF2RosterSfz, EventsInsideAStepPlayAtTheirOwnFrame)
{
    SfzRoster s;
    const int32_t a = s.roster.Load("/sfz/a.sfz");
    s.roster.SetChannelProgram(a, 0, 0, 7);
    const struct
    {
        int64_t frame;
        uint8_t status;
        uint8_t note;
    } events[] = {
        {37, 0x90, 60},  {90, 0x80, 60},  {91, 0x90, 61},  {200, 0x80, 61},
        {300, 0x90, 62}, {301, 0x80, 62}, {420, 0x90, 63}, {420, 0x80, 63},
    };
    for (const auto& event : events)
        s.roster.QueueEvent(event.frame, event.status, 7, event.note, 100);
    const SynthOutput audio = RenderFrames(s.roster, 512, 100);
    auto held = [](int64_t frame)
    { return (frame >= 37 && frame < 90) || (frame >= 91 && frame < 200) || frame == 300; };
    int32_t wrong = 0;
    int64_t firstWrong = -1;
    for (int64_t i = 0; i < 512; ++i)
    {
        const float expected = held(i) ? 0.25f : 0.0f;
        if (audio.left[static_cast<size_t>(i)] == expected && audio.right[static_cast<size_t>(i)] == expected)
            continue;
        if (wrong++ == 0) firstWrong = i;
    }
    EXPECT_EQ(wrong, 0) << "first at frame " << firstWrong;
    EXPECT_EQ(s.Calls("/sfz/a.sfz").size(), std::size(events));
}

TEST(SF2RosterSfz, UnloadingAnInstrumentEmptiesEverySlotThatHoldsIt)
{
    SfzRoster s;
    const int32_t a = s.roster.Load("/sfz/a.sfz");
    for (int32_t c : {1, 2, 40})
        s.roster.SetChannelProgram(a, 0, 0, c);
    s.Render();
    auto log = s.loader.logs.at("/sfz/a.sfz");
    s.roster.Unload(a);
    EXPECT_FALSE(log->destroyed) << "the render thread may still be playing it";
    s.Render();
    s.roster.Reclaim();
    EXPECT_TRUE(log->destroyed);

    // The slots are free again for another instrument.
    const int32_t b = s.roster.Load("/sfz/b.sfz");
    s.roster.SetChannelProgram(b, 0, 0, 40);
    s.roster.QueueEvent(s.roster.Frame(), 0x90, 40, 70, 1);
    s.Render();
    EXPECT_EQ(s.Calls("/sfz/b.sfz"), (std::vector<std::string>{"on 70 1"}));
}

TEST(SF2RosterSfz, ARateChangeLoadsEveryInstrumentAgainForItsSlots)
{
    SfzRoster s;
    const int32_t a = s.roster.Load("/sfz/a.sfz");
    s.roster.SetChannelProgram(a, 0, 0, 3);
    s.Render();
    auto before = s.loader.logs.at("/sfz/a.sfz");
    s.roster.SetSampleRate(44100);
    EXPECT_EQ(s.loader.rates, (std::vector<int32_t>{48000, 44100}));
    EXPECT_FALSE(before->destroyed) << "the render thread may still be playing the old one";
    s.roster.QueueEvent(s.roster.Frame(), 0x90, 3, 62, 90);
    s.Render();
    s.roster.Reclaim();
    EXPECT_TRUE(before->destroyed);
    EXPECT_EQ(s.Calls("/sfz/a.sfz"), (std::vector<std::string>{"on 62 90"})) << "the slot plays the new one";
    EXPECT_TRUE(std::find(before->calls.begin(), before->calls.end(), "on 62 90") == before->calls.end());

    // The same rate again loads nothing.
    s.roster.SetSampleRate(44100);
    EXPECT_EQ(s.loader.rates.size(), 2u);
}

// An instrument's samples load while the roster answers other threads: the load's progress draws the waiting
// window, whose frame takes the song's locks, which a render holds while it asks the roster. What another
// thread changes meanwhile holds: a new rate loads the file again for it, a new gain reaches the instrument
// and a load of the same file that finished first is shared.
TEST(SF2RosterSfz, TheRosterAnswersOtherThreadsWhileAnInstrumentLoads)
{
    SfzRoster s;
    std::function<void()> meanwhile;
    std::future<void> other;
    bool started = false; // set before the other thread starts, which reads it in its own loads
    bool answered = false;
    s.loader.during = [&](const std::string& path)
    {
        if (path != "/sfz/slow.sfz" || started) return;
        started = true;
        other = std::async(std::launch::async, meanwhile);
        answered = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    };
    auto load = [&](std::function<void()> work)
    {
        meanwhile = std::move(work);
        started = answered = false;
        const int32_t id = s.roster.Load("/sfz/slow.sfz");
        other.get();
        EXPECT_TRUE(answered) << "the roster stayed locked through the load";
        return id;
    };

    const int32_t first = load(
        [&]
        {
            s.roster.SetSampleRate(44100);
            EXPECT_GT(s.roster.Load("/sfz/other.sfz"), 0);
        });
    EXPECT_GT(first, 0);
    EXPECT_EQ(s.loader.rates, (std::vector<int32_t>{48000, 44100, 44100}));
    s.roster.Unload(first);

    const int32_t second = load([&] { s.roster.SetGain(0.25f); });
    EXPECT_GT(second, 0);
    EXPECT_EQ(s.loader.gains.back(), 0.5f);
    EXPECT_EQ(s.Calls("/sfz/slow.sfz"), (std::vector<std::string>{"gain 25"}));
    s.roster.Unload(second);

    int32_t shared = -1;
    const size_t loads = s.loader.rates.size();
    const int32_t third = load([&] { shared = s.roster.Load("/sfz/slow.sfz"); });
    EXPECT_EQ(third, shared);
    EXPECT_EQ(s.loader.rates.size(), loads + 2) << "both loads read the file; one instrument is kept";
    EXPECT_EQ(s.roster.References(third), 2) << "the font holds both loads' references";
}

} // namespace

// The roster's gain goes to every loaded instrument at once.
TEST(SF2RosterSfz, TheGainReachesEveryLoadedInstrument)
{
    SfzRoster sfz;
    ASSERT_GT(sfz.roster.Load("/a.sfz"), 0);
    ASSERT_GT(sfz.roster.Load("/b.sfz"), 0);
    sfz.roster.SetGain(0.25f);
    EXPECT_EQ(sfz.Calls("/a.sfz").back(), "gain 25");
    EXPECT_EQ(sfz.Calls("/b.sfz").back(), "gain 25");
}
