#include "library/Instrument.h"

#include "library/InstrumentDB.h"

#include <span>
#include <string>
#include <string_view>

namespace
{

// Keywords separated by '|'; a test succeeds when the text holds any of them anywhere.
struct GMKeywordTest
{
    std::string_view keywords;
    uint8_t program;
};

struct GMGroupTest
{
    std::string_view keywords;
    std::span<const GMKeywordTest> subTests;
    uint8_t fallback;
};

constexpr uint8_t kGMDrums = 255;
constexpr int32_t kGMDrumChannel = 9;
constexpr int32_t kGMFirstDrumBank = 120;
// A file with more presets than this holds a whole General MIDI set: its programs are right as they stand.
constexpr int32_t kGMGeneralMIDIPresetCount = 127;

// Names that hold a shorter keyword of a test that comes first ("harp", "bass", "drum"). Tested before
// everything else, so that a harpsichord is not taken for a harp nor a bassoon for a bass.
constexpr GMKeywordTest kGMLongerNames[] = {
    {"harpsichord", 6},
    {"bassoon", 70},
    {"contrabass|double bass", 43},
    {"steel drum", 114},
    {"bass+lead|bass + lead|bass and lead", 87},
};

constexpr GMKeywordTest kGMPianos[] = {{"bright", 1}, {"electric", 4}, {"honky", 3}};
constexpr GMKeywordTest kGMOrgans[] = {
    {"drawbar", 16}, {"percussive", 17}, {"rock", 18}, {"church", 19}, {"reed", 20}};
constexpr GMKeywordTest kGMGuitars[] = {{"acoustic", 24},
                                        {"nylon", 24},
                                        {"steel", 25},
                                        {"jazz", 26},
                                        {"clean", 27},
                                        {"muted", 28},
                                        {"overdrive|overdriven", 29},
                                        {"distortion", 30},
                                        {"distorted", 30},
                                        {"harmonics", 31}};
constexpr GMKeywordTest kGMBasses[] = {{"acoustic|upright", 32},
                                       {"finger|electric", 33},
                                       {"pick", 34},
                                       {"fretless", 35},
                                       {"slap", 36},
                                       {"synth", 38}};
constexpr GMKeywordTest kGMStrings[] = {{"tremolo", 44}, {"pizzicato|pizz", 45}, {"synth", 50}};
constexpr GMKeywordTest kGMSaxes[] = {{"sopran", 64}, {"alt", 65}, {"tenor", 66}, {"baritone", 67}};
constexpr GMKeywordTest kGMHorns[] = {{"english", 69}, {"french", 60}};
constexpr GMKeywordTest kGMFlutes[] = {{"pan", 75}};
constexpr GMKeywordTest kGMLeads[] = {{"square", 80},  {"saw", 81},   {"calliope", 82}, {"chiff", 83},
                                      {"charang", 84}, {"voice", 85}, {"fifths", 86}};
constexpr GMKeywordTest kGMPads[] = {{"new age", 88}, {"warm", 89},  {"polysynth|poly synth", 90},
                                     {"choir", 91},   {"bowed", 92}, {"metallic", 93},
                                     {"halo", 94},    {"sweep", 95}};
constexpr GMKeywordTest kGMEffects[] = {{"rain", 96},       {"soundtrack", 97},  {"crystal", 98},
                                        {"atmosphere", 99}, {"brightness", 100}, {"goblins", 101},
                                        {"echoes", 102},    {"sci-fi", 103}};
constexpr GMKeywordTest kGMTrumpets[] = {{"muted", 59}};

constexpr GMGroupTest kGMGroups[] = {
    {"drum|percussion|beat|rhythm", {}, kGMDrums},
    {"piano", kGMPianos, 0},
    {"organ", kGMOrgans, 16},
    {"guitar", kGMGuitars, 25},
    {"bass", kGMBasses, 32},
    {"string|strings", kGMStrings, 48},
    {"sax", kGMSaxes, 65},
    {"horn", kGMHorns, 69},
    {"flute", kGMFlutes, 73},
    {"lead", kGMLeads, 80},
    {"pad", kGMPads, 88},
    {"fx", kGMEffects, 96},
    {"trumpet", kGMTrumpets, 56},
};

constexpr GMKeywordTest kGMSingles[] = {
    {"violin", 40},
    {"viola", 41},
    {"cello", 42},
    {"tremolo", 44},
    {"pizzicato|pizz", 45},
    {"harp", 46},
    {"timpani", 47},
    {"hit", 55},
    {"orchestra", 48},
    {"choir|aah", 52},
    {"ooh", 53},
    {"voice|synthvoice", 54},
    {"clavi", 7},
    {"celesta", 8},
    {"glockenspiel", 9},
    {"musicbox|music box", 10},
    {"vibraphone|vibes", 11},
    {"marimba", 12},
    {"xylophone|xylo", 13},
    {"tubular", 14},
    {"dulcimer", 15},
    {"trombone", 57},
    {"tuba", 58},
    {"brass", 61},
    {"vocal", 53},
    {"effect", 96},
    {"synth", 81},
    {"accordion", 21},
    {"harmonica", 22},
    {"tango", 23},
    {"oboe", 68},
    {"clarinet", 71},
    {"piccolo", 72},
    {"recorder", 74},
    {"blown|bottle", 76},
    {"shakuhachi", 77},
    {"whistle", 78},
    {"ocarina", 79},
    {"sitar", 104},
    {"banjo", 105},
    {"shamisen", 106},
    {"koto", 107},
    {"kalimba", 108},
    {"bagpipe", 109},
    {"fiddle", 110},
    {"shanai", 111},
    {"tinkle", 112},
    {"agogo", 113},
    {"woodblock", 115},
    {"taiko", 116},
    {"tom", 117},
    {"reverse cymbal", 119},
    {"fret noise", 120},
    {"breath noise", 121},
    {"seashore", 122},
    {"bird", 123},
    {"telephone", 124},
    {"helicopter", 125},
    {"applause", 126},
    {"gunshot", 127},
};

// The lead, pad and effect words once more, for texts without their group's word.
constexpr GMKeywordTest kGMFallbacks[] = {
    {"square", 80},     {"saw", 81},         {"calliope", 82}, {"chiff", 83},      {"charang", 84},
    {"fifths", 86},     {"new age", 88},     {"warm", 89},     {"bowed", 92},      {"metallic", 93},
    {"halo", 94},       {"sweep", 95},       {"rain", 96},     {"soundtrack", 97}, {"crystal", 98},
    {"atmosphere", 99}, {"brightness", 100}, {"goblins", 101}, {"echoes", 102},    {"sci-fi", 103},
};

bool HoldsAnyKeyword(std::string_view text, std::string_view keywords)
{
    while (!keywords.empty())
    {
        const size_t bar = keywords.find('|');
        if (text.find(keywords.substr(0, bar)) != std::string_view::npos) return true;
        if (bar == std::string_view::npos) break;
        keywords.remove_prefix(bar + 1);
    }
    return false;
}

// The program of the first test whose keywords the text holds; false when none does.
bool FirstKeywordMatch(std::string_view text, std::span<const GMKeywordTest> tests, uint8_t* program)
{
    for (const GMKeywordTest& test : tests)
        if (HoldsAnyKeyword(text, test.keywords))
        {
            *program = test.program;
            return true;
        }
    return false;
}

// The program the keywords of a lower-case text name; false when none of them is there.
bool MatchGMProgram(std::string_view text, uint8_t* program)
{
    if (FirstKeywordMatch(text, kGMLongerNames, program)) return true;
    for (const GMGroupTest& group : kGMGroups)
        if (HoldsAnyKeyword(text, group.keywords))
        {
            if (!FirstKeywordMatch(text, group.subTests, program)) *program = group.fallback;
            return true;
        }
    return FirstKeywordMatch(text, kGMSingles, program) || FirstKeywordMatch(text, kGMFallbacks, program);
}

uint8_t GuessGMProgramFromText(std::string_view text)
{
    uint8_t program = 0;
    return MatchGMProgram(text, &program) ? program : 0;
}

std::string LowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

uint8_t Instrument::GuessGMProgram(const char* extra) const
{
    if (kind == InstrumentKind::kMIDI)
    {
        if (Channel() == kGMDrumChannel) return kGMDrums;
        return static_cast<uint8_t>(program & 0xFF);
    }
    if (kind == InstrumentKind::kSoundFont)
    {
        if (bankMSB >= kGMFirstDrumBank) return kGMDrums;
        if (CountInstrumentsInFile(this) > kGMGeneralMIDIPresetCount)
            return static_cast<uint8_t>(program & 0xFF);
    }
    std::string text(name.View());
    text += ' ';
    if (extra != nullptr) text += extra;
    return GuessGMProgramFromText(LowerCase(std::move(text)));
}
