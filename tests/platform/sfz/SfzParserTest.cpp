#include "platform/sfz/SfzParser.h"

#include "tests/support/HostileFiles.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>

namespace
{

// Writes each file (name relative to the folder, sub-folders made) and parses the first name given.
SfzParseResult ParseFiles(const ScratchFolder& folder, const std::map<std::string, std::string>& files,
                          const std::string& top)
{
    for (const auto& [name, text] : files)
    {
        std::filesystem::create_directories(std::filesystem::path(folder / name).parent_path());
        WriteTextFile(folder / name, text);
    }
    return ParseSfzFile(folder / top);
}

TEST(SfzParser, RegionsInheritFromGlobalMasterAndGroupUntilTheNextHeaderOfTheirLevel)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const SfzParseResult result = ParseFiles(folder, {{"a.sfz", R"(
<global> volume=-6 ampeg_release=0.5
<group> lokey=10 hikey=20 tune=5
<region> sample=one.wav tune=-5
<region> sample=two.wav
<group> pan=30
<region> sample=three.wav
<global> amplitude=50
<region> sample=four.wav
<master> transpose=2
<group> hikey=99
<region> sample=five.wav
)"}},
                                             "a.sfz");
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.regions.size(), 5u);
    const auto& r = result.regions;
    EXPECT_EQ(r[0].volume, -6);
    EXPECT_EQ(r[0].ampeg.times.release, 0.5);
    EXPECT_EQ(r[0].tune, -5); // the region's own value wins
    EXPECT_EQ(r[0].lokey, 10);
    EXPECT_EQ(r[1].tune, 5);
    EXPECT_EQ(r[1].hikey, 20);
    // A new group forgets the old group's opcodes but keeps the global ones.
    EXPECT_EQ(r[2].lokey, 0);
    EXPECT_EQ(r[2].pan, 30);
    EXPECT_EQ(r[2].volume, -6);
    // A new global forgets everything below it.
    EXPECT_EQ(r[3].volume, 0);
    EXPECT_EQ(r[3].amplitude, 50);
    EXPECT_EQ(r[3].pan, 0);
    EXPECT_EQ(r[4].transpose, 2);
    EXPECT_EQ(r[4].hikey, 99);
    EXPECT_EQ(r[4].amplitude, 50);
    EXPECT_EQ(r[0].origin, folder / "a.sfz" + ":4");
    EXPECT_EQ(r[0].sample, folder / "one.wav");
}

TEST(SfzParser, DefinesIncludesCommentsAndSamplePathsMakeOneInstrument)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const SfzParseResult result =
        ParseFiles(folder,
                   {{"inst/main.sfz", R"(// a comment
<control> default_path=Samples\Piano/
#define $KEY 60
#define $LOUD $KEY  /* defined from another */
#include "parts/keys.sfz"
<region> sample=Low C.wav key=$KEY /* spread
  over lines */ volume=-3 <region> sample=/abs/x.wav lokey=c#4 hikey=$LOUD
)"},
                    {"inst/parts/keys.sfz", "#include \"../more/high.sfz\"\n"},
                    {"inst/more/high.sfz", "<region>sample=sub\\High C.wav key=72\n"}},
                   "inst/main.sfz");
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.regions.size(), 3u);
    // Samples are found from the folder of the file that was opened, whichever file names them.
    EXPECT_EQ(result.regions[0].sample, folder / "inst/Samples/Piano/sub/High C.wav");
    EXPECT_EQ(result.regions[0].origin, folder / "inst/more/high.sfz:1");
    EXPECT_EQ(result.regions[1].sample, folder / "inst/Samples/Piano/Low C.wav");
    EXPECT_EQ(result.regions[1].lokey, 60);
    EXPECT_EQ(result.regions[1].pitchKeycenter, 60);
    EXPECT_EQ(result.regions[1].volume, -3);
    EXPECT_EQ(result.regions[1].origin, folder / "inst/main.sfz:6");
    EXPECT_EQ(result.regions[2].sample, "/abs/x.wav");
    EXPECT_EQ(result.regions[2].lokey, 61);
    EXPECT_EQ(result.regions[2].hikey, 60);
}

TEST(SfzParser, KeysAreNumbersOrNoteNames)
{
    constexpr int32_t kNone = -2;
    const struct
    {
        const char* text;
        int32_t key;
    } cases[] = {{"60", 60},     {"c4", 60},    {"C4", 60},   {"c#4", 61},     {"db4", 61},
                 {"eb5", 75},    {"a-1", 9},    {"g9", 127},  {"-1", -1},      {"g#9", kNone},
                 {"128", kNone}, {"h3", kNone}, {"c", kNone}, {"60.5", kNone}, {"", kNone}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseSfzKey(c.text).value_or(kNone), c.key) << c.text;
}

TEST(SfzParser, RefusesBrokenHostileAndForeignFilesWithTheReason)
{
    const struct
    {
        const char* label;
        std::map<std::string, std::string> files; // parsed from "a.sfz"
        std::string error;                        // the end of the error text, after the folder
    } cases[] = {
        {"file missing", {{"other.sfz", ""}}, "a.sfz: cannot be read: could not be opened"},
        {"empty file", {{"a.sfz", ""}}, "a.sfz: holds no <region>; it is not an SFZ instrument"},
        {"plain text",
         {{"a.sfz", "Shopping list\nmilk=2\n"}},
         "a.sfz:1: unexpected text \"Shopping list\"; it is not an SFZ instrument"},
        {"binary",
         {{"a.sfz", std::string("<region>\0sample=x", 17)}},
         "a.sfz: is not a text file; it is not an SFZ instrument"},
        {"opcode before any header",
         {{"a.sfz", "sample=x.wav\n"}},
         "a.sfz:1: opcode sample stands before any header; it is not an SFZ instrument"},
        {"region without sample", {{"a.sfz", "<region> key=60\n"}}, "a.sfz:1: <region> names no sample"},
        {"unclosed header",
         {{"a.sfz", "<region sample=x.wav\n"}},
         "a.sfz:1: header <region sample=x.wav has no closing '>'"},
        {"huge number",
         {{"a.sfz", "<region> sample=x.wav\nampeg_release=1e300\n"}},
         "a.sfz:2: value 1e300 of ampeg_release is out of range (0 to 100)"},
        {"long number",
         {{"a.sfz", "<region> sample=x.wav offset=" + std::string(5000, '9') + "\n"}},
         "a.sfz:1: value " + std::string(40, '9') + "... of offset is not a number"},
        {"not a number",
         {{"a.sfz", "<region> sample=x.wav volume=loud\n"}},
         "a.sfz:1: value loud of volume is not a number"},
        {"infinity",
         {{"a.sfz", "<region> sample=x.wav tune=inf\n"}},
         "a.sfz:1: value inf of tune is not a number"},
        {"hex float",
         {{"a.sfz", "<region> sample=x.wav tune=0x10\n"}},
         "a.sfz:1: value 0x10 of tune is not a number"},
        {"key out of range",
         {{"a.sfz", "<region> sample=x.wav hikey=200\n"}},
         "a.sfz:1: value 200 of hikey is not a key from -1 to 127 or a note name"},
        {"unknown loop mode",
         {{"a.sfz", "<region> sample=x.wav loop_mode=sometimes\n"}},
         "a.sfz:1: value sometimes of loop_mode is not known"},
        {"sample names nothing", {{"a.sfz", "<region> sample= key=60\n"}}, "a.sfz:1: sample= names no file"},
        {"include loop",
         {{"a.sfz", "<region> sample=x.wav\n#include \"b.sfz\"\n"}, {"b.sfz", "#include \"a.sfz\"\n"}},
         "b.sfz:1: include loop: "},
        {"include of itself", {{"a.sfz", "#include \"./a.sfz\"\n"}}, "a.sfz:1: include loop: "},
        {"include missing", {{"a.sfz", "#include \"gone.sfz\"\n"}}, "a.sfz:1: "},
        {"include without quotes",
         {{"a.sfz", "#include gone.sfz\n"}},
         "a.sfz:1: #include needs a file name in double quotes"},
        {"cutoff out of range",
         {{"a.sfz", "<region> sample=x.wav cutoff=-5\n"}},
         "a.sfz:1: value -5 of cutoff is out of range (0 to 100000)"},
        {"controller depth not a number",
         {{"a.sfz", "<region> sample=x.wav cutoff_oncc74=bright\n"}},
         "a.sfz:1: value bright of cutoff_oncc74 is not a number"},
        {"equaliser controller depth out of range",
         {{"a.sfz", "<region> sample=x.wav eq1_gaincc1=30\n"}},
         "a.sfz:1: value 30 of eq1_gaincc1 is out of range (-96 to 24)"},
        {"width out of range",
         {{"a.sfz", "<region> sample=x.wav width=150\n"}},
         "a.sfz:1: value 150 of width is out of range (-100 to 100)"},
        {"LFO smoothing out of range",
         {{"a.sfz", "<region> sample=x.wav lfo1_pitch_oncc1=100 lfo1_pitch_smoothcc1=-5\n"}},
         "a.sfz:1: value -5 of lfo1_pitch_smoothcc1 is out of range (0 to 10000)"},
        {"envelope time out of range",
         {{"a.sfz", "<region> sample=x.wav pitcheg_decay=1000\n"}},
         "a.sfz:1: value 1000 of pitcheg_decay is out of range (0 to 100)"},
        {"unknown off mode",
         {{"a.sfz", "<region> sample=x.wav off_mode=slow\n"}},
         "a.sfz:1: value slow of off_mode is not known"},
        {"key switch not a key",
         {{"a.sfz", "<region> sample=x.wav sw_last=h2\n"}},
         "a.sfz:1: value h2 of sw_last is not a key from 0 to 127 or a note name"},
        {"curve number out of range",
         {{"a.sfz", "<curve> curve_index=256\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 256 of curve_index is not a curve number from 0 to 255"},
        {"curve point not a number",
         {{"a.sfz", "<curve> curve_index=7 v064=half\n<region> sample=x.wav\n"}},
         "a.sfz:1: value half of v064 is not a curve value"},
        {"controller default out of range",
         {{"a.sfz", "<control> set_cc1=128\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 128 of set_cc1 is not a controller value from 0 to 127"},
        {"define without name",
         {{"a.sfz", "#define KEY 60\n"}},
         "a.sfz:1: #define needs a $name and a value"},
        {"effect send above full",
         {{"a.sfz", "<region> sample=x.wav effect1=150\n"}},
         "a.sfz:1: value 150 of effect1 is out of range (0 to 100)"},
        {"effect send negative, given in a group",
         {{"a.sfz", "<group> effect4=-1\n<region> sample=x.wav\n"}},
         "a.sfz:1: value -1 of effect4 is out of range (0 to 100)"},
        {"effect send not a number",
         {{"a.sfz", "<region> sample=x.wav effect2=lots\n"}},
         "a.sfz:1: value lots of effect2 is not a number"},
        {"reverb level out of range",
         {{"a.sfz", "<effect> bus=fx1 type=fverb reverb_wet=101\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 101 of reverb_wet is out of range (0 to 100)"},
        // Bad values are refused whatever the type: they are as damaged under a type that plays dry.
        {"reverb size not a number under another type",
         {{"a.sfz", "<effect> type=chorus reverb_size=big\n<region> sample=x.wav\n"}},
         "a.sfz:1: value big of reverb_size is not a number"},
        {"reverb predelay negative",
         {{"a.sfz", "<effect> bus=fx2 type=fverb\nreverb_predelay=-3\n<region> sample=x.wav\n"}},
         "a.sfz:2: value -3 of reverb_predelay is out of range (0 to 10000)"},
        {"unknown bus",
         {{"a.sfz", "<effect> bus=fx5 type=fverb\n<region> sample=x.wav\n"}},
         "a.sfz:1: value fx5 of bus is not a bus (main, aux1 … aux8, fx1 … fx4, midi)"},
        {"bus with no number",
         {{"a.sfz", "<effect> bus=aux type=fverb\n<region> sample=x.wav\n"}},
         "a.sfz:1: value aux of bus is not a bus"},
        {"effect type empty",
         {{"a.sfz", "<effect> bus=fx1 type= reverb_wet=50\n<region> sample=x.wav\n"}},
         "a.sfz:1: type= names no effect"},
        {"bus level above full",
         {{"a.sfz", "<effect> directtomain=120\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 120 of directtomain is out of range (0 to 100)"},
        {"bus return negative",
         {{"a.sfz", "<effect> bus=fx3 type=fverb fx3tomain=-5\n<region> sample=x.wav\n"}},
         "a.sfz:1: value -5 of fx3tomain is out of range (0 to 100)"},
        {"echo past the longest",
         {{"a.sfz", "<effect> bus=fx1 type=delay delay_timel=12\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 12 of delay_timel is out of range (0 to 10)"},
        {"equaliser band of no shape",
         {{"a.sfz", "<effect> bus=fx1 type=eq eq_type=notch\n<region> sample=x.wav\n"}},
         "a.sfz:1: value notch of eq_type is not an equaliser band (peak, lshelf, hshelf)"},
        {"compressor ratio below one",
         {{"a.sfz", "<effect> bus=fx1 type=comp comp_ratio=0.5\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 0.5 of comp_ratio is out of range (1 to 100)"},
        {"width past a swap",
         {{"a.sfz", "<effect> bus=fx1 type=width width=150\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 150 of width is out of range (-100 to 100)"},
        {"compressor link neither on nor off",
         {{"a.sfz", "<effect> bus=fx1 type=comp comp_stlink=yes\n<region> sample=x.wav\n"}},
         "a.sfz:1: value yes of comp_stlink is not on or off"},
        {"phaser feedback past full",
         {{"a.sfz", "<effect> bus=fx1 type=phaser phaser_feedback=101\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 101 of phaser_feedback is out of range (0 to 100)"},
        {"phaser sweep faster than the plug-in",
         {{"a.sfz", "<effect> bus=fx1 type=phaser phaser_freq=200\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 200 of phaser_freq is out of range (0 to 100)"},
        {"phaser of no stages",
         {{"a.sfz", "<effect> bus=fx1 type=phaser phaser_stages=0\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 0 of phaser_stages is out of range (1 to 12)"},
        {"phaser of part of a stage",
         {{"a.sfz", "<effect> bus=fx1 type=phaser phaser_stages=2.5\n<region> sample=x.wav\n"}},
         "a.sfz:1: phaser_stages=2.5 is not a whole number of stages"},
        {"gate link neither on nor off",
         {{"a.sfz", "<effect> bus=fx1 type=gate gate_stlink=1\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 1 of gate_stlink is not on or off"},
        {"distortion tone negative",
         {{"a.sfz", "<effect> bus=fx1 type=disto disto_tone=-1\n<region> sample=x.wav\n"}},
         "a.sfz:1: value -1 of disto_tone is out of range (0 to 100)"},
        {"filter resonance past the region's",
         {{"a.sfz", "<effect> bus=fx1 type=filter filter_resonance=50\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 50 of filter_resonance is out of range (0 to 40)"},
        {"bit reduction past full",
         {{"a.sfz", "<effect> bus=fx1 type=lofi bitred=120\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 120 of bitred is out of range (0 to 100)"},
        {"gate threshold over full scale",
         {{"a.sfz", "<effect> bus=fx1 type=gate gate_threshold=6\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 6 of gate_threshold is out of range (-96 to 0)"},
        {"autopan phase past opposite",
         {{"a.sfz", "<effect> bus=fx1 type=apan apan_phase=270\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 270 of apan_phase is out of range (0 to 180)"},
        {"autopan wave of no number",
         {{"a.sfz", "<effect> bus=fx1 type=apan apan_waveform=2.5\n<region> sample=x.wav\n"}},
         "a.sfz:1: apan_waveform=2.5 is not a wave number"},
        {"autopan wave past the list",
         {{"a.sfz", "<effect> bus=fx1 type=apan apan_waveform=16\n<region> sample=x.wav\n"}},
         "a.sfz:1: value 16 of apan_waveform is out of range (0 to 15)"},
    };
    for (const auto& c : cases)
    {
        ScratchFolder folder;
        ASSERT_TRUE(folder.Ok());
        const SfzParseResult result = ParseFiles(folder, c.files, "a.sfz");
        EXPECT_TRUE(result.regions.empty()) << c.label;
        ASSERT_TRUE(result.error.starts_with(folder.Path() + "/")) << c.label << ": " << result.error;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.label << ": " << result.error;
    }
}

TEST(SfzParser, IncludesThatNestOrFanOutWithoutEndStopAtTheirLimits)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // A chain deeper than the limit: each file includes the next.
    std::map<std::string, std::string> chain;
    for (int i = 0; i <= kSfzMaxIncludeDepth + 1; ++i)
        chain["f" + std::to_string(i) + ".sfz"] = "#include \"f" + std::to_string(i + 1) + ".sfz\"\n";
    SfzParseResult result = ParseFiles(folder, chain, "f0.sfz");
    EXPECT_NE(result.error.find("includes nest deeper than 16 files"), std::string::npos) << result.error;

    // Each file includes the next one three times: 3^12 reads if nothing stopped it.
    std::map<std::string, std::string> fan;
    for (int i = 0; i < 12; ++i)
    {
        const std::string next = "#include \"g" + std::to_string(i + 1) + ".sfz\"\n";
        fan["g" + std::to_string(i) + ".sfz"] = next + next + next;
    }
    fan["g12.sfz"] = "<region> sample=x.wav\n";
    result = ParseFiles(folder, fan, "g0.sfz");
    EXPECT_NE(result.error.find("more than 512 files included"), std::string::npos) << result.error;

    // Each definition doubles the one before it.
    std::string bomb = "#define $A xx\n";
    for (int i = 0; i < 40; ++i)
        bomb += "#define $A $A$A\n";
    result = ParseFiles(folder, {{"bomb.sfz", bomb + "<region> sample=$A\n"}}, "bomb.sfz");
    EXPECT_NE(result.error.find("grows past 65536 characters"), std::string::npos) << result.error;
    EXPECT_TRUE(result.regions.empty());
}

TEST(SfzParser, UnknownOpcodesAndHeadersAreNamedOnceAndLeftOut)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const SfzParseResult result = ParseFiles(folder, {{"a.sfz", R"(
<control> set_cc1=64 set_cc300=5 note_offset=12
<effect> type=reverb
<curve> v000=0 v127=1
<region> sample=a.wav cutoff=500 fil_type=lpf_4p eq4_freq=800 cutoff3=300 amplitude_oncc200=10 eg1_pitch_smoothcc1=10
<region> sample=b.wav cutoff=800 fil_type=apf_1p eq4_freq=900
<region> sample=c.wav fil_type=apf_1p
)"}},
                                             "a.sfz");
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.regions.size(), 3u);
    const std::string path = folder / "a.sfz";
    EXPECT_EQ(
        result.warnings,
        (std::vector<std::string>{
            path + ":2: <control> opcode set_cc300 is not supported",
            path + ":2: <control> opcode note_offset is not supported",
            path + ":3: <effect> type=reverb is not played; its bus plays without it",
            path + ":4: <curve> has no curve_index; its points are left out",
            path + ":5: filter type lpf_4p is not built; the region plays through the nearest of its kind",
            path + ":5: opcode eq4_freq is not supported",
            path + ":5: opcode cutoff3 is not supported",
            path + ":5: opcode amplitude_oncc200 is not supported",
            path + ":5: opcode eg1_pitch_smoothcc1 is not supported",
            path + ":6: filter type apf_1p is not built; the region plays unfiltered",
        }));
    EXPECT_EQ(result.controllerDefaults[1], 64);
    EXPECT_EQ(result.regions[0].filter.type, SfzFilterType::LowPass2Pole);
    EXPECT_EQ(result.regions[1].filter.type, SfzFilterType::None);
    EXPECT_TRUE(result.regions[0].ccModulations.empty());

    // A header left out ends the region before it like any other.
    const SfzParseResult effect = ParseFiles(
        folder, {{"b.sfz", "<region> sample=a.wav <effect> bus=fx1 <region> sample=b.wav\n"}}, "b.sfz");
    ASSERT_EQ(effect.error, "");
    EXPECT_EQ(effect.regions.size(), 2u);
}

TEST(SfzParser, EffectHeadersSetUpEachBusesEffectsInOrderAndRegionsSendToThem)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const SfzParseResult result = ParseFiles(folder, {{"a.sfz", R"(
<effect> bus=fx1 type=fverb reverb_wet=80 reverb_dry=10 reverb_size=30 reverb_damp=70 reverb_tone=40
 reverb_input=90 reverb_type=hall
<group> effect2=25
<region> sample=a.wav effect1=100 effect3=0.5
<effect> type=fverb bus=fx2 fx2tomain=40 fx2tomix=10
<effect> bus=fx1 type=delay delay_timel=0.25 delay_timer=0.05 delay_feedback=30 delay_levelr=50
<effect> bus=fx3 type=fverb reverb_predelay=20
<effect> bus=fx4 type=static
<effect> bus=main type=fverb
<effect> bus=fx4
<effect> directtomain=70
<effect> bus=fx4 type=eq eq_freq=300 eq_bw=2 eq_gain=-6 eq_type=lshelf
<effect> bus=fx4 type=comp comp_attack=0.002 comp_release=0.3 comp_threshold=-12 comp_ratio=4 comp_gain=3
<region> sample=b.wav effect4=40
)"}},
                                             "a.sfz");
    ASSERT_EQ(result.error, "");
    const std::string path = folder / "a.sfz";
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{
                  path + ":3: <effect> opcode reverb_type is not supported",
                  path + ":6: <effect> opcode fx2tomix is not supported",
                  path + ":7: delay_timer=0.05 is shorter than the delay plays: it echoes after 0.1 s",
                  path + ":9: <effect> type=static is not played; its bus plays without it",
                  path + ":10: <effect> on bus main is not played: only fx1 … fx4 carry effects",
                  path + ":11: <effect> names no type; it is left out",
              }));
    // The effects in file order, a bus's second one after its first: a header's opcodes count whatever their
    // order or line. A header of bus levels only sets up no effect.
    ASSERT_EQ(result.effects.size(), 6u);
    const SfzEffectSettings& first = result.effects[0];
    EXPECT_EQ(first.bus, "fx1");
    EXPECT_EQ(first.origin, path + ":2");
    EXPECT_EQ(first.reverb.wet, 80);
    EXPECT_EQ(first.reverb.dry, 10);
    EXPECT_EQ(first.reverb.size, 30);
    EXPECT_EQ(first.reverb.damp, 70);
    EXPECT_EQ(first.reverb.tone, 40);
    EXPECT_EQ(first.reverb.input, 90);
    EXPECT_EQ(result.effects[1].bus, "fx2");
    EXPECT_EQ(result.effects[1].reverb.wet, SfzReverbSettings{}.wet);
    const SfzEffectSettings& delay = result.effects[2];
    EXPECT_EQ(delay.bus, "fx1");
    EXPECT_EQ(delay.delay.time, (std::array<double, 2>{0.25, 0.05}));
    EXPECT_EQ(delay.delay.feedback, 30);
    EXPECT_EQ(delay.delay.level, (std::array<double, 2>{100, 50}));
    EXPECT_EQ(result.effects[3].reverb.predelayMs, 20);
    const SfzEffectEqBand& band = result.effects[4].band;
    EXPECT_EQ(band.shape, SfzEffectEqBand::Shape::LowShelf);
    EXPECT_EQ(band.frequency, 300);
    EXPECT_EQ(band.bandwidth, 2);
    EXPECT_EQ(band.gainDb, -6);
    const SfzCompressorSettings& compressor = result.effects[5].compressor;
    EXPECT_EQ(compressor.attackSeconds, 0.002);
    EXPECT_EQ(compressor.releaseSeconds, 0.3);
    EXPECT_EQ(compressor.thresholdDb, -12);
    EXPECT_EQ(compressor.ratio, 4);
    EXPECT_EQ(compressor.gainDb, 3);
    // A bus holds up to kSfzMaxBusEffects effects: a file of thousands would take the memory of thousands of
    // reverbs.
    std::string many;
    for (int32_t i = 0; i < kSfzMaxBusEffects + 3; ++i)
        many += "<effect> bus=fx2 type=gain\n";
    const SfzParseResult crowded = ParseFiles(folder, {{"b.sfz", many + "<region> sample=a.wav\n"}}, "b.sfz");
    EXPECT_EQ(crowded.effects.size(), static_cast<size_t>(kSfzMaxBusEffects));
    EXPECT_EQ(crowded.warnings,
              (std::vector<std::string>{folder / "b.sfz:9: bus fx2 has 8 effects already; this "
                                                 "one and any after it are left out"}));

    // The levels belong to the instrument, whichever header gives them; the rest stay at full.
    EXPECT_EQ(result.busLevels.direct, 70);
    EXPECT_EQ(result.busLevels.returns, (std::array<double, 4>{100, 40, 100, 100}));

    // Sends are shares of the voice's output; a group's reaches every region under it, <effect> headers
    // between them or not.
    ASSERT_EQ(result.regions.size(), 2u);
    EXPECT_EQ(result.regions[0].effectSends, (std::array<float, 4>{1.0f, 0.25f, 0.005f, 0.0f}));
    EXPECT_EQ(result.regions[1].effectSends, (std::array<float, 4>{0.0f, 0.25f, 0.0f, 0.4f}));
}

TEST(SfzParser, ModulationOpcodesFillTheRegionAtEveryLevel)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const SfzParseResult result = ParseFiles(folder, {{"a.sfz", R"(
<curve> curve_index=9 v000=1 v064=0.25 v127=0
<global> amplitude_oncc11=100 fileg_attack=0.2 pitchlfo_freq=5 polyphony=3
<group> cutoff=2000 cutoff_curvecc74=9 group=4 off_mode=normal note_polyphony=2
<region> sample=a.wav cutoff_oncc74=1200 amplitude_oncc11=50 locc1=10 hicc1=20 fileg_depth=-600
 pitchlfo_depth=30 sw_last=c1 sw_lokey=24 sw_hikey=26 sw_default=25 sw_previous=60 off_time=0.2
<region> sample=b.wav polyphony=1 gain_oncc7=-6 tune_oncc1=100 fil_type=hpf_1p resonance=6
)"}},
                                             "a.sfz");
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.regions.size(), 2u);
    ASSERT_EQ(result.curves.size(), 1u);
    EXPECT_EQ(result.curves[0].index, 9);
    EXPECT_EQ(result.curves[0].values[64], 0.25f);
    const SfzRegion& a = result.regions[0];
    const SfzRegion& b = result.regions[1];
    // One modulation per target and controller: the region's depth replaces the global one, and a curve
    // given before the depth ends up with it.
    ASSERT_EQ(a.ccModulations.size(), 2u);
    EXPECT_EQ(a.ccModulations[0].target, SfzCcTarget::Amplitude);
    EXPECT_EQ(a.ccModulations[0].depth, 50);
    EXPECT_EQ(a.ccModulations[1].target, SfzCcTarget::Cutoff);
    EXPECT_EQ(a.ccModulations[1].controller, 74);
    EXPECT_EQ(a.ccModulations[1].depth, 1200);
    EXPECT_EQ(a.ccModulations[1].curve, 9);
    ASSERT_EQ(a.ccRanges.size(), 1u);
    EXPECT_EQ(a.ccRanges[0].lo, 10);
    EXPECT_EQ(a.ccRanges[0].hi, 20);
    EXPECT_EQ(a.fileg.times.attack, 0.2);
    EXPECT_EQ(a.filegDepth, -600);
    EXPECT_EQ(a.pitchlfo.frequency, 5);
    EXPECT_EQ(a.pitchlfo.depth, 30);
    EXPECT_EQ(a.swLast, 24);
    EXPECT_EQ(a.swDefault, 25);
    EXPECT_EQ(a.swPrevious, 60);
    EXPECT_EQ(a.offMode, SfzOffMode::Normal);
    EXPECT_EQ(a.offTime, 0.2);
    EXPECT_TRUE(a.filter.cutoffSet);
    EXPECT_EQ(a.filter.type, SfzFilterType::LowPass2Pole);
    // polyphony in <global> limits the group, in <region> the region.
    EXPECT_EQ(a.groupPolyphony, 3);
    EXPECT_EQ(a.polyphony, 0);
    EXPECT_EQ(a.notePolyphony, 2);
    EXPECT_EQ(b.polyphony, 1);
    EXPECT_EQ(b.filter.type, SfzFilterType::HighPass1Pole);
    EXPECT_EQ(b.filter.resonance, 6);
    // amplitude 11 from <global>, the group's curve for 74 (of no depth here), gain 7 and tune 1.
    ASSERT_EQ(b.ccModulations.size(), 4u);
    EXPECT_EQ(b.ccModulations[1].depth, 0);
    EXPECT_EQ(b.ccModulations[2].target, SfzCcTarget::Volume);
    EXPECT_EQ(b.ccModulations[3].target, SfzCcTarget::Pitch);
}

TEST(SfzParser, PipesAndEndlessDevicesAreRefusedWithoutBlocking)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    HostileFiles hostile(folder.Path());
    ASSERT_TRUE(hostile.Ok());
    for (const HostileFiles::Target& target : hostile.Targets())
    {
        SfzParseResult direct;
        SfzParseResult included;
        WriteTextFile(folder / "inc.sfz", "#include \"" + target.path + "\"\n");
        EXPECT_TRUE(hostile.FinishesWithin(
            [&]
            {
                direct = ParseSfzFile(target.path);
                included = ParseSfzFile(folder / "inc.sfz");
            }))
            << target.name;
        EXPECT_NE(direct.error.find("is not a regular file"), std::string::npos) << target.name;
        EXPECT_NE(included.error.find("is not a regular file"), std::string::npos) << target.name;
    }
}

} // namespace
