/*
 * Checks the conversion between song positions in ticks and the texts of the musical, clock, SMPTE
 * and sample formats, in both directions. MakeSong builds a small song with a tempo map, a
 * SongPositionContext joins it with a playback speed and a sample rate, and tables of cases run
 * through FormatSongPosition and ParseSongPosition. A quarter note is 256 ticks, so at 120 BPM one
 * second is 512 ticks. Later tests cover out-of-range input, a context without a song, the format
 * menus and the forms that find the open editor themselves. The last one compares clock texts with
 * times computed by mido from an exported MIDI file.
 */
#include "editor/timeline/TimeFormat.h"

#include "editor/TESKEditor.h"

#include "framework/LocaleFreeNumbers.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/ScratchFolder.h"
#include "ui/controls/UIUniversalControllerT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace time_format_test
{

namespace
{
using namespace time_format;

// At 120 BPM a quarter note lasts 24000 samples at this rate, so 30720 ticks, which are 120
// quarter notes, read as 2880000 samples.
constexpr int32_t kTestRate = 48000;

// One chord slot of the test song. Its length is in ticks: 1024 is a bar of 4/4, 768 a bar of 3/4
// or 6/8.
struct SlotSpec
{
    int32_t length;
    float tempo;             // 0: inherit
    TimeSignature signature; // 0/0: inherit
};

// A composition of one part and one line of chord slots, its tempo map built at 48 kHz.
std::unique_ptr<Song> MakeSong(TimeSignature signature, float tempo, const std::vector<SlotSpec>& slots,
                               int32_t countIn = 0)
{
    auto song = std::make_unique<Song>();
    // Set before UpdateStructure below, so that the rate is in place when the structure is worked
    // out.
    song->outputSampleRate = kTestRate;
    SongFragment* root = song->rootFragment;
    root->tempo = tempo;
    root->signature = signature;
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (const SlotSpec& spec : slots)
    {
        auto* slot = new SongFragment;
        slot->length = spec.length;
        slot->tempo = spec.tempo;
        slot->signature = spec.signature;
        line->AddChild(slot);
    }
    // The tree has to be complete by now: slots added after UpdateStructure would not be part of
    // what it computed.
    song->SetStructureChanged(false);
    song->UpdateStructure();
    // The count-in is a length in ticks at the front of the song, not an extra slot. Callers make
    // the slots long enough to contain it.
    song->countIn = countIn;
    return song;
}

// Returning a std::string copies the text out of the local buffer before that buffer goes out of
// scope.
std::string Format(int position, int format, const SongPositionContext& context)
{
    char text[kSongPositionTextSize];
    return FormatSongPosition(text, position, format, context);
}

struct FormatCase
{
    const char* label;
    int format;
    int position;
    const char* text;
};

// Position 0, then the places the musical texts must get right, in 4/4 at 120 BPM without count-in.
constexpr FormatCase kFourFourCases[] = {
    {"start beats.hundredths", kBeatsHundredths, 0, "1.00"},
    {"start beats.ticks", kBeatsTicks, 0, "1.000"},
    {"start beats.16ths", kBeatsSixteenths, 0, "1.01"},
    {"start bars.beats.hundredths", kBarsBeatsHundredths, 0, "1.1.00"},
    {"start bars.beats.ticks", kBarsBeatsTicks, 0, "1.1.000"},
    {"start bars.beats.16ths", kBarsBeatsSixteenths, 0, "1.01.01"},
    {"start bars.beats.16ths.ticks", kBarsBeatsSixteenthsTicks, 0, "1.01.01.00"},
    {"start mm:ss.hundredths", kMinutesSecondsHundredths, 0, "0:00.00"},
    {"start mm:ss.thousandths", kMinutesSecondsThousandths, 0, "0:00.000"},
    {"start hh:mm:ss.hundredths", kHoursHundredths, 0, "00:00:00.00"},
    {"start hh:mm:ss.thousandths", kHoursThousandths, 0, "00:00:00.000"},
    {"start smpte 24", kSMPTE24, 0, "00:00:00:00"},
    {"start smpte 25", kSMPTE25, 0, "00:00:00:00"},
    {"start smpte 29.97", kSMPTE2997, 0, "00:00:00:00"},
    {"start smpte 30", kSMPTE30, 0, "00:00:00:00"},
    {"start samples", kSamples, 0, "0"},
    {"1440 bars.beats.ticks", kBarsBeatsTicks, 1440, "2.2.160"},
    {"1440 bars.beats.16ths.ticks", kBarsBeatsSixteenthsTicks, 1440, "2.02.03.32"},
    {"1440 bars.beats.hundredths", kBarsBeatsHundredths, 1440, "2.2.62"},
    {"1440 beats.ticks", kBeatsTicks, 1440, "6.160"},
    {"1440 beats.hundredths", kBeatsHundredths, 1440, "6.62"},
    {"1440 bars.beats.16ths", kBarsBeatsSixteenths, 1440, "2.02.03"},
    {"one minute mm:ss", kMinutesSecondsHundredths, 30720, "1:00.00"},
    {"one minute hh:mm:ss", kHoursHundredths, 30720, "00:01:00.00"},
    {"one minute smpte 25", kSMPTE25, 30720, "00:01:00:00"},
    // A minute of 30 frames numbered drop-frame skips the numbers 00 and 01.
    {"one minute smpte 29.97", kSMPTE2997, 30720, "00:01:00:02"},
    {"one minute samples", kSamples, 30720, "2880000"},
    {"1.5 s smpte 24", kSMPTE24, 768, "00:00:01:12"},
    {"90.5 s mm:ss.thousandths", kMinutesSecondsThousandths, 46336, "1:30.500"},
    {"90.5 s hh:mm:ss.thousandths", kHoursThousandths, 46336, "00:01:30.500"},
    {"75 minutes are not wrapped", kMinutesSecondsHundredths, 75 * 60 * 2 * 256, "75:00.00"},
    {"75 minutes with hours", kHoursHundredths, 75 * 60 * 2 * 256, "01:15:00.00"},
    {"code 15", 15, 1440, "???"},
    {"code 14", 14, 1440, "???"},
    {"code 22", 22, 1440, "???"},
    {"negative code", -1, 1440, "???"},
};

TEST(TimeFormat, FormatsEachCodeInFourFour)
{
    // A single slot of four bars. Some cases lie far behind its end, such as 75 minutes, so the
    // tempo has to carry on past the last slot.
    const auto song = MakeSong(TimeSignature::FourFour(), 120.0f, {{4096, 0, {}}});
    const SongPositionContext context{song.get(), 1, kTestRate};
    for (const FormatCase& c : kFourFourCases)
        EXPECT_EQ(Format(c.position, c.format, context), c.text) << c.label;
}

TEST(TimeFormat, SixEightCountsEighthBeats)
{
    // In 6/8 a beat is an eighth of 128 ticks and a bar is 768. Position 200 is one beat and 72
    // ticks, so beat 2 with 072 left, and those 72 are one sixteenth of 64 and 8 ticks.
    const auto song = MakeSong(TimeSignature(6, 8), 120.0f, {{768 * 4, 0, {}}});
    const SongPositionContext context{song.get(), 1, kTestRate};
    EXPECT_EQ(Format(200, kBarsBeatsTicks, context), "1.2.072");
    EXPECT_EQ(Format(200, kBarsBeatsSixteenthsTicks, context), "1.02.02.08");
    EXPECT_EQ(Format(200, kBeatsSixteenths, context), "2.02");
    EXPECT_EQ(Format(768 + 128, kBarsBeatsTicks, context), "2.2.000");
}

// Positions inside the count-in are negative: one beat before its end at 120 BPM is half a second early.
TEST(TimeFormat, CountInPositionsReadNegative)
{
    // The first slot is as long as the count-in, so the music proper starts at tick 1024 with the
    // second slot.
    const auto song = MakeSong(TimeSignature::FourFour(), 120.0f, {{1024, 0, {}}, {4096, 0, {}}}, 1024);
    const SongPositionContext context{song.get(), 1, kTestRate};
    const int beatBefore = 1024 - 256;
    EXPECT_EQ(Format(beatBefore, kMinutesSecondsHundredths, context), "-0:00.50");
    EXPECT_EQ(Format(beatBefore, kHoursThousandths, context), "-00:00:00.500");
    EXPECT_EQ(Format(beatBefore, kSamples, context), "-24000");
    // Half a second is 12.5 frames at 25 per second, and the fraction is dropped rather than
    // rounded up.
    EXPECT_EQ(Format(beatBefore, kSMPTE25, context), "-00:00:00:12");
    // Musical texts carry no minus sign here: the bar before bar 1 is bar 0, and its last beat is
    // beat 4.
    EXPECT_EQ(Format(beatBefore, kBarsBeatsHundredths, context), "0.4.00");
    // Counted in beats alone, the beat before beat 1 is beat 0.
    EXPECT_EQ(Format(beatBefore, kBeatsTicks, context), "0.000");
    EXPECT_EQ(Format(1024, kBarsBeatsTicks, context), "1.1.000");
    EXPECT_EQ(Format(1024, kMinutesSecondsHundredths, context), "0:00.00");
}

// Only the SMPTE texts follow the playback speed.
TEST(TimeFormat, PlaybackSpeedScalesOnlyTimecode)
{
    const auto song = MakeSong(TimeSignature::FourFour(), 120.0f, {{4096, 0, {}}});
    struct SpeedCase
    {
        // Positive speeds multiply the time and negative ones divide it: the one minute at tick
        // 30720 becomes two minutes at 2, but 30 seconds at -2 and 20 seconds at -3.
        int32_t speed;
        const char* smpte25;
        const char* smpte30;
    };
    constexpr SpeedCase kCases[] = {
        {1, "00:01:00:00", "00:01:00:00"},  {2, "00:02:00:00", "00:02:00:00"},
        {4, "00:04:00:00", "00:04:00:00"},  {-2, "00:00:30:00", "00:00:30:00"},
        {-3, "00:00:20:00", "00:00:20:00"},
    };
    for (const SpeedCase& c : kCases)
    {
        const SongPositionContext context{song.get(), c.speed, kTestRate};
        EXPECT_EQ(Format(30720, kSMPTE25, context), c.smpte25) << c.speed;
        EXPECT_EQ(Format(30720, kSMPTE30, context), c.smpte30) << c.speed;
        // The clock and sample texts must come out the same at all five speeds.
        EXPECT_EQ(Format(30720, kMinutesSecondsHundredths, context), "1:00.00") << c.speed;
        EXPECT_EQ(Format(30720, kSamples, context), "2880000") << c.speed;
    }
}

// A typed text and the tick position it must give, with no count-in and 4/4 at 120 BPM.
struct ParseCase
{
    const char* label;
    int format;
    const char* text;
    int ticks;
};

constexpr ParseCase kParseCases[] = {
    {"bar beat ticks", kBarsBeatsTicks, "3.2.120", 2424},
    {"ticks held below a beat", kBarsBeatsTicks, "1.1.500", 255},
    {"a bar alone", kBarsBeatsTicks, "5", 4096},
    {"sixteenths and ticks held", kBarsBeatsSixteenthsTicks, "1.1.9.99", 255},
    {"16ths.ticks", kBarsBeatsSixteenthsTicks, "2.02.03.32", 1440},
    {"hundredths", kBarsBeatsHundredths, "2.3.50", 1664},
    {"hundredths held", kBarsBeatsHundredths, "1.1.250", 253},
    {"beat zero reads as beat one", kBarsBeatsTicks, "2.0.010", 1034},
    {"beats.ticks", kBeatsTicks, "6.160", 1440},
    {"beats.hundredths", kBeatsHundredths, "2.5", 384},
    {"beats.16ths", kBeatsSixteenths, "2.02", 320},
    {"bars.beats.16ths", kBarsBeatsSixteenths, "1.2.03", 384},
    {"minus sign is skipped", kMinutesSecondsHundredths, "-1:30.50", 46336},
    {"mm:ss.hundredths", kMinutesSecondsHundredths, "1:30.50", 46336},
    {"mm:ss.thousandths", kMinutesSecondsThousandths, "0:01.500", 768},
    {"hh:mm:ss.hundredths", kHoursHundredths, "00:01:00.00", 30720},
    {"hh:mm:ss.thousandths", kHoursThousandths, "00:00:02.000", 1024},
    {"smpte 24", kSMPTE24, "00:00:01:12", 768},
    {"smpte 25", kSMPTE25, "00:01:00:00", 30720},
    {"smpte 30 frames", kSMPTE30, "00:00:00:15", 256},
    {"smpte 29.97 reads plain frames", kSMPTE2997, "00:00:00:15", 256},
    {"samples", kSamples, "48000", 512},
    {"empty text reads bar 0", kBarsBeatsTicks, "", -1024},
    {"no digits", kMinutesSecondsHundredths, "abc", 0},
    {"unknown code", 15, "1.2.3", 0},
};

TEST(TimeFormat, ParsesTypedPositions)
{
    const auto song = MakeSong(TimeSignature::FourFour(), 120.0f, {{4096, 0, {}}});
    const SongPositionContext context{song.get(), 1, kTestRate};
    for (const ParseCase& c : kParseCases)
        EXPECT_EQ(ParseSongPosition(c.text, c.format, context), c.ticks) << c.label;
}

// The parser uses the signature of the whole song and adds the count-in back.
TEST(TimeFormat, ParseUsesBaseSignatureAndCountIn)
{
    const auto sixEight = MakeSong(TimeSignature(6, 8), 120.0f, {{768 * 4, 0, {}}});
    // One bar of 768, one eighth beat of 128 and 10 ticks.
    EXPECT_EQ(ParseSongPosition("2.2.010", kBarsBeatsTicks, {sixEight.get(), 1, kTestRate}), 768 + 128 + 10);
    const auto counted = MakeSong(TimeSignature::FourFour(), 120.0f, {{1024, 0, {}}, {4096, 0, {}}}, 1024);
    const SongPositionContext context{counted.get(), 1, kTestRate};
    // Bar 1 begins after the count-in, so the typed start of the song is tick 1024 and not 0.
    EXPECT_EQ(ParseSongPosition("1.1.000", kBarsBeatsTicks, context), 1024);
    // Clock times also count from the end of the count-in; half a second at 120 BPM is 256 ticks.
    EXPECT_EQ(ParseSongPosition("0:00.50", kMinutesSecondsHundredths, context), 1024 + 256);
}

// What the formatter writes the parser reads back, in every musical format that keeps whole ticks.
TEST(TimeFormat, MusicalTextsRoundTrip)
{
    // The count-in of 768 ticks is one bar of 3/4, so the first position tested reads as bar 1,
    // beat 1.
    const auto song = MakeSong(TimeSignature(3, 4), 120.0f, {{768 * 8, 0, {}}}, 768);
    const SongPositionContext context{song.get(), 1, kTestRate};
    // The step is odd, so the 104 positions visited all fall at different offsets within a beat of
    // 256 ticks, not just on round sixteenths.
    for (int position = 768; position < 768 * 6; position += 37)
        for (int format : {kBeatsTicks, kBarsBeatsTicks, kBarsBeatsSixteenthsTicks})
            EXPECT_EQ(ParseSongPosition(Format(position, format, context).c_str(), format, context), position)
                << format << " at " << position;
}

// Numbers of any size and odd text never overflow: results are held at the 32-bit ends.
TEST(TimeFormat, HugeTypedValuesAreHeld)
{
    const auto song = MakeSong(TimeSignature::FourFour(), 120.0f, {{4096, 0, {}}});
    const SongPositionContext context{song.get(), 1, kTestRate};
    // The bar number has too many digits even for 64 bits, so it must be held while the digits are
    // read, not just when the ticks are summed.
    EXPECT_EQ(ParseSongPosition("99999999999999999999.4.255", kBarsBeatsTicks, context), INT32_MAX);
    EXPECT_EQ(ParseSongPosition("1e40", kBeatsHundredths, context), INT32_MAX);
    EXPECT_EQ(ParseSongPosition("-1e40", kBeatsHundredths, context), INT32_MIN);
    // Converting a NaN to an integer is undefined in C++, so the parser has to catch it before the
    // cast.
    EXPECT_EQ(ParseSongPosition("nan", kBeatsHundredths, context), 0);
    // A null pointer reads like empty text, as bar 0.
    EXPECT_EQ(ParseSongPosition(nullptr, kBarsBeatsTicks, context), -1024);
    // Just the sign is checked: a sum that wrapped round could turn up negative.
    EXPECT_GT(ParseSongPosition("9999999999:59:59.999", kHoursThousandths, context), 0);
    // The largest positions still print within the buffer.
    char text[kSongPositionTextSize];
    // The range also takes in codes without a format, such as 14 and 15, whose placeholder text
    // has to fit as well.
    for (int format = 0; format <= 21; ++format)
    {
        // Strictly less than the buffer size leaves room for the terminating zero.
        EXPECT_LT(std::strlen(FormatSongPosition(text, INT32_MAX, format, context)),
                  static_cast<size_t>(kSongPositionTextSize));
        // The lowest value needs the most care: its negation does not fit in 32 bits, and the text
        // may need room for a minus sign.
        EXPECT_LT(std::strlen(FormatSongPosition(text, INT32_MIN, format, context)),
                  static_cast<size_t>(kSongPositionTextSize));
    }
}

TEST(TimeFormat, NoSongReadsAsEmptyFourFour)
{
    // A default context has no song and so no tempo map. Musical texts still work, in 4/4, while
    // clock times come out as zero in both directions.
    const SongPositionContext context{};
    EXPECT_EQ(Format(1440, kBarsBeatsTicks, context), "2.2.160");
    EXPECT_EQ(Format(1440, kMinutesSecondsHundredths, context), "0:00.00");
    EXPECT_EQ(ParseSongPosition("3.2.120", kBarsBeatsTicks, context), 2424);
    EXPECT_EQ(ParseSongPosition("1:00.00", kMinutesSecondsHundredths, context), 0);
}

TEST(TimeFormat, MenuListsAndControllerValues)
{
    // A value that is no format code, so the lookups that fail below can show that they leave the
    // caller's variable alone.
    int code = -7;
    EXPECT_EQ(GetPrimaryTimeFormat(2, &code).View(), "Beats.16ths");
    EXPECT_EQ(code, kBeatsSixteenths);
    EXPECT_EQ(GetSecondaryTimeFormat(8, &code).View(), "Samples");
    EXPECT_EQ(code, kSamples);
    code = -7;
    // Indexes count from 0 and the lists hold 7 musical and 9 other formats, so 7 and 9 are the
    // first ones past their ends.
    EXPECT_TRUE(GetPrimaryTimeFormat(7, &code).IsEmpty());
    EXPECT_TRUE(GetSecondaryTimeFormat(9, &code).IsEmpty());
    EXPECT_TRUE(GetPrimaryTimeFormat(-1, &code).IsEmpty());
    EXPECT_EQ(code, -7);

    UIUniversalControllerT<int> controller(0, 0);
    AddTimeFormatValues(&controller);
    // The controller offers both lists together, 7 + 9 = 16.
    ASSERT_EQ(controller.CountChoices(), 16);
}

// The editor-bound forms read the editor's song, speed and cursor.
TEST(TimeFormat, EditorPositionAndCurrentSong)
{
    // Without an editor the position reads as 0 instead of failing.
    EXPECT_EQ(GetTimelinePosition(), 0);
    ResetTimelinePosition(); // no editor: nothing happens
    {
        // The functions below take no editor; they find this one while it exists. The inner block
        // ends its life before the last check.
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        const auto song = MakeSong(TimeSignature(3, 4), 120.0f, {{768 * 4, 0, {}}});
        editor.SetSong(song.get());
        editor.GetSongViewPort().SetTimelinePosition(900);
        EXPECT_EQ(GetTimelinePosition(), 900);
        char text[kSongPositionTextSize];
        // In 3/4 a bar is 768 ticks, so 900 is bar 2, beat 1 and 132 ticks.
        EXPECT_STREQ(FormatSongPosition(text, 900, kBarsBeatsTicks), "2.1.132");
        EXPECT_EQ(ParseSongPosition("2.1.132", kBarsBeatsTicks), 900);
        editor.GetTransportPort().SetSpeed(2);
        EXPECT_EQ(CurrentSongPositionContext().playbackSpeed, 2);
        ResetTimelinePosition();
        EXPECT_EQ(GetTimelinePosition(), 0);
        // The song is declared after the editor and so destroyed first; letting go of it here
        // keeps the editor from holding a dangling pointer.
        editor.SetSong(nullptr);
    }
    EXPECT_EQ(GetTimelinePosition(), 0);
}

// Clock texts over a song whose tempo changes, against mido's own tick-to-second arithmetic on the same song
// exported as a MIDI file.
TEST(TimeFormat, ClockTextsAgreeWithMidoOverTempoChanges)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // Four tempos and a change of signature. By hand, tick 2048 comes after a bar at 120 BPM (2 s)
    // and a bar at 90 BPM (2.667 s), so at about 4.667 s.
    const auto song = MakeSong(TimeSignature::FourFour(), 120.0f,
                               {{1024, 0, {}},
                                {1024, 90.0f, {}},
                                {768, 0, TimeSignature(3, 4)},
                                {2048, 140.0f, {}},
                                {1024, 60.0f, {}}});
    const std::string path = scratch / "tempo.mid";
    ASSERT_EQ(song->ExportMIDI(path.c_str(), 0, 0, true), 0);

    // Song ticks divisible by 8 land on whole file ticks (96 a quarter note).
    const std::vector<int> positions{0,    512,  1024, 1536, 2048, 2560, 2816,
                                     3200, 4096, 4864, 5120, 5888, 9600};
    // The script adds up the delta times of the first track to place each tempo change, starting
    // from MIDI's default of 500000 microseconds a quarter note, then sums the seconds of the
    // stretches before each asked tick. The factor 3 / 8 turns song ticks into file ticks: 1024
    // becomes 384, four quarter notes of 96.
    std::string script = "import sys, mido\nf = mido.MidiFile(sys.argv[1])\n"
                         "tempos = [(0, 500000)]\nnow = 0\n"
                         "for m in f.tracks[0]:\n"
                         "    now += m.time\n"
                         "    if m.type == 'set_tempo': tempos.append((now, m.tempo))\n"
                         "tempos.sort()\n"
                         "def seconds(tick):\n"
                         "    s = 0.0\n"
                         "    for i, (t, tempo) in enumerate(tempos):\n"
                         "        end = tempos[i + 1][0] if i + 1 < len(tempos) else tick\n"
                         "        if t >= tick: break\n"
                         "        s += mido.tick2second(min(end, tick) - t, f.ticks_per_beat, tempo)\n"
                         "    return s\n"
                         "for a in sys.argv[2:]: print(repr(seconds(int(a) * 3 // 8)))\n";
    const std::string scriptPath = scratch / "seconds.py";
    std::FILE* file = std::fopen(scriptPath.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(script.c_str(), file);
    // Closing flushes the script to disk before Python opens it.
    std::fclose(file);
    // The quotes keep a path with spaces together as one shell argument.
    std::string command = "/usr/bin/python3 '" + scriptPath + "' '" + path + "'";
    for (int position : positions)
        command += " " + std::to_string(position);
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<double> expected;
    double value = 0;
    const locale_free::NumericScope numbers; // the test reads and writes numbers with a dot too
    // Reading stops at the end of the output or at the first thing that is not a number, so a
    // script that fails shows up as a wrong count below.
    while (std::fscanf(pipe, "%lf", &value) == 1)
        expected.push_back(value);
    ::pclose(pipe);
    // The loop below indexes both vectors together, so a short result must end the test here.
    ASSERT_EQ(expected.size(), positions.size());

    const SongPositionContext context{song.get(), 1, kTestRate};
    // The changes really reach the map: two bars at 120 BPM would be four seconds.
    EXPECT_NE(Format(2048, kHoursThousandths, context), "00:00:04.000");
    for (size_t i = 0; i < positions.size(); ++i)
    {
        SCOPED_TRACE(positions[i]);
        long long h = 0, m = 0, s = 0, ms = 0;
        // %lld reads decimal digits, so zero-padded fields such as 08 are not taken as octal.
        ASSERT_EQ(std::sscanf(Format(positions[i], kHoursThousandths, context).c_str(), "%lld:%lld:%lld.%lld",
                              &h, &m, &s, &ms),
                  4);
        const double ours = static_cast<double>(((h * 60 + m) * 60 + s) * 1000 + ms);
        // The text holds whole milliseconds, so it may differ from the exact time by up to one.
        EXPECT_NEAR(ours, expected[i] * 1000.0, 1.0);
        const long long samples = std::stoll(Format(positions[i], kSamples, context));
        EXPECT_NEAR(static_cast<double>(samples), expected[i] * kTestRate, 2.0);
        long long minutes = 0, seconds = 0, hundredths = 0;
        ASSERT_EQ(std::sscanf(Format(positions[i], kMinutesSecondsHundredths, context).c_str(),
                              "%lld:%lld.%lld", &minutes, &seconds, &hundredths),
                  3);
        EXPECT_NEAR(static_cast<double>((minutes * 60 + seconds) * 100 + hundredths), expected[i] * 100.0,
                    1.0);
        // Typing the text back lands within a millisecond's worth of ticks.
        const int back = ParseSongPosition(Format(positions[i], kHoursThousandths, context).c_str(),
                                           kHoursThousandths, context);
        // At the fastest tempo here, 140 BPM, a tick still lasts about 1.67 ms, so the part of a
        // millisecond lost in the text moves the result by one tick at most.
        EXPECT_NEAR(back, positions[i], 1);
    }
}
} // namespace
} // namespace time_format_test
