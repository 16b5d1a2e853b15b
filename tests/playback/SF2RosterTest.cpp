#include "playback/SF2Roster.h"

#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/song/Track.h"
#include "model/song/TrackSoundOutput.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{

std::unique_ptr<SF2Roster> MakeRoster(int32_t rate = 48000)
{
    // Without reverb and chorus a silenced channel is silent at once, which the tests rely on.
    return std::make_unique<SF2Roster>(0.5f, false, false, nullptr, rate);
}

void QueueNote(SF2Roster& roster, int64_t frame, uint8_t channel, uint8_t note, uint8_t velocity = 100)
{
    ASSERT_TRUE(roster.QueueEvent(frame, 0x90, channel, note, velocity));
}

TEST(SF2Roster, SamePathSharesOneFontUntilEveryReferenceIsGone)
{
    auto roster = MakeRoster();
    const int32_t first = roster->Load(kGeneralMidiFont.c_str());
    ASSERT_EQ(first, 1) << roster->LastError();
    EXPECT_EQ(roster->Load(kGeneralMidiFont.c_str()), first);
    EXPECT_EQ(roster->References(first), 2);
    EXPECT_TRUE(roster->AddReference(first));
    EXPECT_FALSE(roster->AddReference(first + 100));
    roster->Unload(first);
    roster->Unload(first);
    EXPECT_EQ(roster->References(first), 1);
    roster->Unload(first);
    EXPECT_EQ(roster->References(first), 0);
    roster->Unload(first); // not loaded any more: nothing happens

    // A fresh load gets the synthesiser's next font id, as FluidSynth numbers its fonts.
    EXPECT_EQ(roster->Load(kGeneralMidiFont.c_str()), 2);
}

// FluidSynth may prepare a font's samples in an OpenMP team as wide as the machine, whose threads then spin
// for more work: a load keeps to the thread that asks for it, so the process has no more threads after it.
TEST(SF2Roster, LoadingAFontStartsNoThreads)
{
    const auto threads = []
    {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator{});
    };
    auto roster = MakeRoster();
    // A thread of its own: the team size is each calling thread's setting.
    std::thread loading(
        [&]
        {
            const auto before = threads();
            const int32_t font = roster->Load(kGeneralMidiFont.c_str());
            EXPECT_GT(font, 0);
            EXPECT_EQ(threads(), before);
            roster->Unload(font);
        });
    loading.join();
}

TEST(SF2Roster, HostileFontsFailWithTheirReasonWhileTheOthersKeepPlaying)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // The first 300 kB of a real font: its header promises chunks the file no longer holds.
    {
        std::ifstream in(kGeneralMidiFont, std::ios::binary);
        std::vector<char> head(300000);
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream out(folder / "truncated.sf2", std::ios::binary);
        out.write(head.data(), in.gcount());
    }
    WriteTextFile(folder / "notes.sf2", "These are not the samples you are looking for.\n");
    // A RIFF header with nothing behind it.
    WriteTextFile(folder / "empty-riff.sf2", std::string("RIFF\x04\x00\x00\x00sfbk", 12));

    auto roster = MakeRoster();
    const int32_t good = roster->Load(kGeneralMidiFont.c_str());
    ASSERT_GT(good, 0);
    roster->SetChannelProgram(good, 0, 0, 0);

    struct Case
    {
        const char* label;
        std::string path;
    };
    const Case cases[] = {
        {"truncated font", folder / "truncated.sf2"},
        {"text file named .sf2", folder / "notes.sf2"},
        {"bare RIFF header", folder / "empty-riff.sf2"},
        {"missing file", folder / "missing.sf2"},
        {"folder", folder.Path()},
    };
    uint8_t channel = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(roster->Load(c.path.c_str()), -1);
        const std::string error = roster->LastError();
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_GT(error.size(), c.path.size() + 30) << "the message gives a reason: " << error;
        EXPECT_TRUE(roster->HasFailed(c.path));
        // The track of the failed font never gets a program: its channel stays silent.
        QueueNote(*roster, 0, channel++, 60);
    }
    EXPECT_EQ(roster->FailedFonts().size(), std::size(cases));

    QueueNote(*roster, 0, 0, 60);
    RenderFrames(*roster, 4800, 480);
    EXPECT_GT(roster->ChannelPeak(0, 0), 0.01f) << "the good font plays";
    for (uint8_t c = 1; c < channel; ++c)
        EXPECT_EQ(roster->ChannelPeak(c, 0), 0.0f) << "channel " << int(c);
}

TEST(SF2Roster, PipesAndDevicesAreRefusedWithoutBlocking)
{
    ScratchFolder folder;
    HostileFiles hostile(folder.Path());
    ASSERT_TRUE(hostile.Ok());
    auto roster = MakeRoster();
    for (const HostileFiles::Target& target : hostile.Targets())
    {
        SCOPED_TRACE(target.name);
        int32_t id = 0;
        EXPECT_TRUE(hostile.FinishesWithin([&] { id = roster->Load(target.path.c_str()); }));
        EXPECT_EQ(id, -1);
    }
}

TEST(SF2Roster, AFontThatLoadsLaterLeavesTheFailedList)
{
    ScratchFolder folder;
    const std::string path = folder / "later.sf2";
    auto roster = MakeRoster();
    EXPECT_EQ(roster->Load(path.c_str()), -1);
    EXPECT_TRUE(roster->HasFailed(path));
    std::filesystem::copy_file(kGeneralMidiFont, path);
    EXPECT_GT(roster->Load(path.c_str()), 0);
    EXPECT_FALSE(roster->HasFailed(path));
}

TEST(SF2Roster, SettingsListsFillMissingNamesAndInfos)
{
    PMessage settings;
    for (const char* path : {"/fonts/a.sf2", "/fonts/B.sf2", "/fonts/c.sfz"})
        settings.AddString("path", path);
    settings.AddString("name", "A");
    settings.AddString("name", "B");
    settings.AddString("info", "first");
    settings.AddString("info", "second");

    SF2Roster roster(0.5f, false, false, &settings, 48000);
    EXPECT_EQ(roster.Names(), (std::vector<std::string>{"A", "B", "<unnamed>"}));
    EXPECT_EQ(roster.Infos(), (std::vector<std::string>{"first", "second", "<no info>"}));

    roster.RemoveSoundfont("/FONTS/b.SF2");
    PMessage saved;
    roster.SaveSettings(saved);
    EXPECT_STREQ(saved.GetString("path", 0), "/fonts/a.sf2");
    EXPECT_STREQ(saved.GetString("path", 1), "/fonts/c.sfz");
    EXPECT_STREQ(saved.GetString("name", 1), "<unnamed>");
    EXPECT_STREQ(saved.GetString("info", 1), "<no info>");
    EXPECT_EQ(saved.GetString("path", 2), nullptr);
}

// Notes are due at output frames and start with the 64-frame step that follows, whatever block size the
// device uses.
TEST(SF2Roster, QueuedNotesStartWithinOneStepOfTheirFrame)
{
    struct Case
    {
        int32_t rate;
        int32_t block;
    };
    const Case cases[] = {{44100, 64}, {44100, 480}, {44100, 512}, {44100, 2048},
                          {48000, 64}, {48000, 480}, {48000, 512}, {48000, 2048}};
    // Far enough apart that each note has died away before the next.
    const int64_t onsets[] = {6000, 12000, 24001, 36031};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + ", block " + std::to_string(c.block));
        auto roster = MakeRoster(c.rate);
        const int32_t font = roster->Load(kGeneralMidiFont.c_str());
        ASSERT_GT(font, 0);
        // Percussion: a rim shot on the drum bank starts hard and dies quickly.
        roster->SetChannelProgram(font, 0, 128, 9);
        for (int64_t onset : onsets)
        {
            QueueNote(*roster, onset, 9, 37, 127);
            // All sound off: no tail reaches the next onset.
            ASSERT_TRUE(roster->QueueEvent(onset + 1000, 0xB0, 9, 120, 0));
        }
        // A reference hit on a step boundary gives the sample's own lead-in before it crosses the threshold.
        QueueNote(*roster, 0, 9, 37, 127);
        ASSERT_TRUE(roster->QueueEvent(1000, 0xB0, 9, 120, 0));
        const SynthOutput audio = RenderFrames(*roster, 48000, c.block);
        const int64_t leadIn = FirstOnset(audio);
        ASSERT_GE(leadIn, 0);
        ASSERT_LT(leadIn, 32);
        for (int64_t onset : onsets)
        {
            const int64_t heard = FirstOnset(audio, static_cast<size_t>(onset - 90)) - leadIn;
            EXPECT_GE(heard, onset);
            EXPECT_LT(heard, onset + SF2Roster::kStepFrames);
        }
        EXPECT_EQ(roster->Frame(), 48000);
    }
}

// Steps without a queued event between them are rendered together in large blocks; the samples must be those
// of the same song rendered one 64-frame step per block, bit for bit, whatever the block and the effects.
TEST(SF2Roster, AnyBlockSizeRendersTheSameSamplesAsSingleSteps)
{
    auto render = [](bool effects, int32_t block)
    {
        SF2Roster roster(0.5f, effects, effects, nullptr, 48000);
        const int32_t font = roster.Load(kGeneralMidiFont.c_str());
        EXPECT_GT(font, 0);
        roster.SetChannelProgram(font, 0, 0, 0);
        roster.SetChannelProgram(font, 40, 0, 1);
        roster.SetChannelProgram(font, 0, 128, 9);
        // Events on a step's first frame (alone, and with one due just before it), its last, inside long runs
        // and close together; a pitch bend, a controller, a note off and a channel silenced while it sounds.
        const struct
        {
            int64_t frame;
            uint8_t status, channel, data1, data2;
        } events[] = {
            {0, 0x90, 0, 60, 100},     {63, 0x90, 1, 67, 90},     {64, 0x90, 9, 36, 127},
            {65, 0xE0, 1, 0, 80},      {1000, 0xB0, 0, 7, 60},    {4799, 0x80, 0, 60, 0},
            {4800, 0x90, 0, 64, 110},  {4801, 0x90, 9, 38, 100},  {9000, 0xB0, 1, 120, 0},
            {12800, 0x90, 9, 42, 100}, {20000, 0x90, 1, 72, 100}, {20031, 0x90, 0, 48, 100},
            {30000, 0x80, 1, 72, 0},   {38400, 0x80, 0, 48, 0},
        };
        for (const auto& event : events)
            EXPECT_TRUE(
                roster.QueueEvent(event.frame, event.status, event.channel, event.data1, event.data2));
        return RenderFrames(roster, 48000, block);
    };
    for (const bool effects : {false, true})
    {
        const SynthOutput steps = render(effects, SF2Roster::kStepFrames);
        float loudest = 0.0f;
        for (const float sample : steps.left)
            loudest = std::max(loudest, std::fabs(sample));
        ASSERT_GT(loudest, 0.01f);
        for (const int32_t block : {100, 480, 2048, 4800, 48000})
        {
            SCOPED_TRACE(std::string(effects ? "wet" : "dry") + ", block " + std::to_string(block));
            const SynthOutput blocks = render(effects, block);
            EXPECT_TRUE(
                std::memcmp(blocks.left.data(), steps.left.data(), steps.left.size() * sizeof(float)) == 0);
            EXPECT_TRUE(std::memcmp(blocks.right.data(), steps.right.data(),
                                    steps.right.size() * sizeof(float)) == 0);
        }
    }
}

TEST(SF2Roster, PreparingTheFirstBlockChangesNoSample)
{
    enum class Prepare
    {
        Never,
        BeforeTheFont,
        AfterThePrograms,
    };
    // A second preparation after the first block must do nothing: a run rendered then would move the
    // sounding notes on and show in the comparison.
    auto render = [](bool effects, Prepare prepare)
    {
        SF2Roster roster(0.5f, effects, effects, nullptr, 48000);
        if (prepare == Prepare::BeforeTheFont) roster.PrepareRendering();
        const int32_t font = roster.Load(kGeneralMidiFont.c_str());
        EXPECT_GT(font, 0);
        roster.SetChannelProgram(font, 0, 0, 0);
        roster.SetChannelProgram(font, 48, 0, 1);
        roster.SetChannelProgram(font, 0, 128, 9);
        if (prepare == Prepare::AfterThePrograms) roster.PrepareRendering();
        for (const uint8_t note : {60, 64, 67})
            QueueNote(roster, 0, 0, note);
        QueueNote(roster, 0, 1, 55, 90);
        QueueNote(roster, 10, 9, 36, 127);
        QueueNote(roster, 3000, 1, 62, 90);
        EXPECT_TRUE(roster.QueueEvent(6000, 0x80, 0, 64, 0));
        SynthOutput first = RenderFrames(roster, SF2Roster::kStepFrames, SF2Roster::kStepFrames);
        if (prepare != Prepare::Never) roster.PrepareRendering();
        const SynthOutput rest = RenderFrames(roster, 24000, SF2Roster::kStepFrames);
        first.left.insert(first.left.end(), rest.left.begin(), rest.left.end());
        first.right.insert(first.right.end(), rest.right.begin(), rest.right.end());
        return first;
    };
    for (const bool effects : {false, true})
    {
        const SynthOutput unprepared = render(effects, Prepare::Never);
        float loudest = 0.0f;
        for (size_t i = 0; i < SF2Roster::kStepFrames; ++i)
            loudest = std::max(loudest, std::fabs(unprepared.left[i]));
        ASSERT_GT(loudest, 0.0f) << "the first block sounds";
        for (const Prepare prepare : {Prepare::BeforeTheFont, Prepare::AfterThePrograms})
        {
            SCOPED_TRACE(std::string(effects ? "wet" : "dry") + ", prepared " +
                         (prepare == Prepare::BeforeTheFont ? "before the font" : "after the programs"));
            const SynthOutput prepared = render(effects, prepare);
            ASSERT_EQ(prepared.left.size(), unprepared.left.size());
            EXPECT_TRUE(std::memcmp(prepared.left.data(), unprepared.left.data(),
                                    unprepared.left.size() * sizeof(float)) == 0);
            EXPECT_TRUE(std::memcmp(prepared.right.data(), unprepared.right.data(),
                                    unprepared.right.size() * sizeof(float)) == 0);
        }
    }
}

// The strongest lag of the autocorrelation in a window: the period of a held tone.
double PeriodOf(const std::vector<float>& samples, size_t from, size_t length, int32_t minLag, int32_t maxLag)
{
    double best = -1.0;
    int32_t bestLag = 0;
    for (int32_t lag = minLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = from; i < from + length; ++i)
            sum += static_cast<double>(samples[i]) * samples[i + static_cast<size_t>(lag)];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

TEST(SF2Roster, ARefusedRateRendersAtTheNearestAllowedRateAndIsResampled)
{
    auto roster = MakeRoster(192000);
    EXPECT_EQ(roster->SampleRate(), 192000);
    EXPECT_EQ(roster->SynthSampleRate(), 96000);
    const int32_t font = roster->Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0);
    roster->SetChannelProgram(font, 73, 0, 0); // flute: close to a sine
    QueueNote(*roster, 0, 0, 69, 110);         // A4, 440 Hz
    const SynthOutput audio = RenderFrames(*roster, 96000, 512);
    // At 192 kHz a 440 Hz period is 436.4 frames.
    const double period = PeriodOf(audio.left, 40000, 4000, 300, 600);
    EXPECT_NEAR(period, 192000.0 / 440.0, 192000.0 / 440.0 * 0.03);

    // Back to a rate FluidSynth accepts: no resampling any more.
    roster->SetSampleRate(48000);
    EXPECT_EQ(roster->SynthSampleRate(), 48000);
    // The synthesiser's voices are made anew for the new rate.
    QueueNote(*roster, roster->Frame(), 0, 69, 110);
    const SynthOutput after = RenderFrames(*roster, 24000, 512);
    const double period48 = PeriodOf(after.left, 4000, 2000, 80, 150);
    EXPECT_NEAR(period48, 48000.0 / 440.0, 48000.0 / 440.0 * 0.03);
}

// The process-wide roster is the tracks' sound output from its start to its end: a sound-font track's volume
// becomes its channel's gain, and once the roster is gone a track only keeps the value.
TEST(SF2Roster, TheProcessWideRosterTakesTheTracksGains)
{
    SF2Roster* roster = SF2Roster::Get(0.5f, false, false, nullptr, 48000);
    ASSERT_NE(roster, nullptr);
    EXPECT_EQ(GetTrackSoundOutput(), roster);
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    track.instrument.kind = InstrumentKind::kSoundFont;
    track.channel = 5;
    track.SetVolume(0.25f);
    EXPECT_FLOAT_EQ(roster->ChannelGain(5), 0.25f);
    EXPECT_FLOAT_EQ(roster->ChannelGain(4), 1.0f);

    SF2Roster::DestroyInstance();
    EXPECT_EQ(GetTrackSoundOutput(), nullptr);
    track.SetVolume(2.0f);
    EXPECT_FLOAT_EQ(track.volume, 2.0f);
}

// A track's pitch-bend range reaches its channel through the event queue: a full bend upwards then raises a
// flute's A4 by an octave (12 semitones) instead of the default 2, and only on that channel.
TEST(SF2Roster, APitchBendRangeIsHeardOnItsChannel)
{
    auto roster = MakeRoster();
    const int32_t font = roster->Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0);
    TrackSoundOutput& output = *roster;
    for (const int32_t range : {12, 2})
    {
        SCOPED_TRACE(range);
        roster->SetChannelProgram(font, 73, 0, 0); // flute: close to a sine
        output.SetChannelPitchBendRange(0, range);
        const int64_t start = roster->Frame();
        ASSERT_TRUE(roster->QueueEvent(start, 0xE0, 0, 0x7F, 0x7F));
        QueueNote(*roster, start, 0, 69, 110);
        const SynthOutput audio = RenderFrames(*roster, 24000, 512);
        const double hertz = 440.0 * std::pow(2.0, range * (8191.0 / 8192.0) / 12.0);
        const double period = 48000.0 / hertz;
        // Lags around the expected period only: a multiple of it would match as well.
        EXPECT_NEAR(PeriodOf(audio.left, 4000, 2000, static_cast<int32_t>(period * 0.7),
                             static_cast<int32_t>(period * 1.3)),
                    period, period * 0.03);
        roster->ResetChannel(0);
        RenderFrames(*roster, 512, 512);
    }
}

TEST(SF2Roster, ChannelGainsAndResetSilenceOneChannel)
{
    auto roster = MakeRoster();
    const int32_t font = roster->Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0);
    for (int32_t c = 0; c < 3; ++c)
        roster->SetChannelProgram(font, 48, 0, c); // strings: they hold
    roster->SetChannelGain(1, 0.0f);
    for (uint8_t c = 0; c < 3; ++c)
        QueueNote(*roster, 0, c, 60);
    RenderFrames(*roster, 9600, 480);
    EXPECT_GT(roster->ChannelPeak(0, 0), 0.01f);
    EXPECT_EQ(roster->ChannelPeak(1, 0), 0.0f) << "gain 0";
    EXPECT_GT(roster->ChannelPeak(2, 0), 0.01f);

    roster->ResetChannel(2);
    RenderFrames(*roster, 128, 128);
    for (int i = 0; i < 200; ++i)
        roster->DecayPeaks();
    RenderFrames(*roster, 4800, 480);
    EXPECT_GT(roster->ChannelPeak(0, 0), 0.01f) << "the other channel holds its note";
    EXPECT_LT(roster->ChannelPeak(2, 0), 1e-6f) << "the reset channel is silent";
}

// A new gain reaches FluidSynth at the next block, the held note included: -36 dB is about 0.0158 of the
// level.
TEST(SF2Roster, ANewGainReachesTheSoundingNotes)
{
    auto roster = MakeRoster();
    const int32_t font = roster->Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0);
    roster->SetChannelProgram(font, 19, 0, 0); // church organ: it holds at one level
    QueueNote(*roster, 0, 0, 60);
    RenderFrames(*roster, 24000, 480);
    const float before = PeakOf(RenderFrames(*roster, 9600, 480).left);
    ASSERT_GT(before, 0.01f);
    roster->SetGain(0.5f * 0.0158489f);
    EXPECT_NEAR(roster->Gain(), 0.5f * 0.0158489f, 1e-6f);
    RenderFrames(*roster, 4800, 480);
    const float after = PeakOf(RenderFrames(*roster, 9600, 480).left);
    EXPECT_NEAR(after / before, 0.0158f, 0.004f);
    // A gain that is no number is silence rather than noise.
    roster->SetGain(std::nanf(""));
    EXPECT_EQ(roster->Gain(), 0.0f);
}

TEST(SF2Roster, AMissingProgramLeavesTheChannelsPresetAndChannelsBeyond63AreIgnored)
{
    auto roster = MakeRoster();
    const int32_t font = roster->Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0);
    roster->SetChannelProgram(font, 0, 0, 0);
    roster->SetChannelProgram(font, 5, 77, 0); // no bank 77: the piano stays
    roster->SetChannelProgram(font, 0, 0, 64);
    QueueNote(*roster, 0, 0, 60);
    ASSERT_TRUE(roster->QueueEvent(0, 0x90, 64, 60, 100));
    const SynthOutput audio = RenderFrames(*roster, 4800, 480);
    EXPECT_GT(PeakOf(audio.left), 0.01f);
}

TEST(SF2Roster, UnloadingAPlayingFontSilencesItsChannelsAndFreesIt)
{
    auto roster = MakeRoster();
    const int32_t font = roster->Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0);
    roster->SetChannelProgram(font, 48, 0, 3);
    QueueNote(*roster, 0, 3, 64);
    const SynthOutput before = RenderFrames(*roster, 4800, 480);
    EXPECT_GT(PeakOf(before.left), 0.01f);

    roster->Unload(font);
    const SynthOutput after = RenderFrames(*roster, 4800, 480);
    EXPECT_LT(PeakOf(after.left, 64), 1e-6f);
    roster->Reclaim();
    // Notes for the channel now find no program.
    QueueNote(*roster, roster->Frame(), 3, 64);
    const SynthOutput later = RenderFrames(*roster, 4800, 480);
    EXPECT_LT(PeakOf(later.left), 1e-6f);
}

// The synthesiser a font loads on is ended after the load, and another is made for the free: the font loaded
// again after that (its samples read anew) plays as the first load did.
TEST(SF2Roster, AFontFreedAndLoadedAgainPlaysAgain)
{
    auto roster = MakeRoster();
    const int32_t first = roster->Load(kGeneralMidiFont.c_str());
    ASSERT_GT(first, 0);
    roster->SetChannelProgram(first, 0, 0, 0);
    QueueNote(*roster, 0, 0, 60);
    const float heard = PeakOf(RenderFrames(*roster, 4800, 480).left);
    EXPECT_GT(heard, 0.01f);
    roster->Unload(first);
    RenderFrames(*roster, 480, 480); // the render thread lets the font go
    roster->Reclaim();

    const int32_t again = roster->Load(kGeneralMidiFont.c_str());
    ASSERT_GT(again, 0) << roster->LastError();
    EXPECT_NE(again, first);
    roster->SetChannelProgram(again, 0, 0, 0);
    QueueNote(*roster, roster->Frame(), 0, 60);
    EXPECT_NEAR(PeakOf(RenderFrames(*roster, 4800, 480).left), heard, 0.1f * heard);
}

// A copy of a preset takes its own counted reference, so the copy keeps playing after the original goes.
TEST(SF2Roster, APresetCopyKeepsTheFontAfterTheOriginalGoes)
{
    auto roster = MakeRoster();
    SetSoundFontRoster(roster.get());
    int32_t font = -1;
    {
        Instrument copy;
        {
            Instrument source;
            source.kind = InstrumentKind::kSoundFont;
            source.file = kGeneralMidiFont.c_str();
            source.program = 0;
            source.bankMSB = 0;
            Instrument original;
            original.CopyFrom(&source);
            font = original.fontId;
            ASSERT_GT(font, 0);
            copy = original;
            EXPECT_EQ(roster->References(font), 2);
        }
        EXPECT_EQ(roster->References(font), 1);
        roster->SetChannelProgram(copy.fontId, 0, 0, 0);
        QueueNote(*roster, 0, 0, 60);
        EXPECT_GT(PeakOf(RenderFrames(*roster, 4800, 480).left), 0.01f);
    }
    EXPECT_EQ(roster->References(font), 0);
    SetSoundFontRoster(nullptr);
}

} // namespace

TEST(SF2Roster, APresetThatNamesNoBankPlaysFromTheMelodicBank)
{
    // A library line without "_bank" gives the preset the bank -1: it plays as bank 0 would, not silence.
    auto roster = MakeRoster();
    const int32_t font = roster->Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0);
    roster->SetChannelProgram(font, 115, -1, 0);
    roster->SetChannelProgram(font, 115, 0, 1);
    QueueNote(*roster, 0, 0, 60);
    QueueNote(*roster, 0, 1, 60);
    RenderFrames(*roster, 9600, 480);
    EXPECT_GT(roster->ChannelPeak(0, 0), 0.01f);
    EXPECT_NEAR(roster->ChannelPeak(0, 0), roster->ChannelPeak(1, 0), 1e-4f) << "the same preset";
}
