#include "library/Instrument.h"

#include "library/InstrumentDB.h"

#include <span>
#include <string>
#include <string_view>

namespace
{

// Keywords separated by '|'; a test succeeds when the text holds any of them anywhere.
struct KeywordTest
{
    std::string_view keywords;
    uint8_t program;
};

struct GroupTest
{
    std::string_view keywords;
    std::span<const KeywordTest> subTests;
    uint8_t fallback;
};

constexpr uint8_t kDrums = 255;
constexpr int32_t kDrumChannel = 9;
constexpr int32_t kFirstDrumBank = 120;
// A file with more presets than this holds a whole General MIDI set: its programs are right as they stand.
constexpr int32_t kGeneralMIDIPresetCount = 127;

// Names that hold a shorter keyword of a test that comes first ("harp", "bass", "drum"). Tested before
// everything else, so that a harpsichord is not taken for a harp nor a bassoon for a bass.
constexpr KeywordTest kLongerNames[] = {
    {"harpsichord", 6},
    {"bassoon", 70},
    {"contrabass|double bass", 43},
    {"steel drum", 114},
    {"bass+lead|bass + lead|bass and lead", 87},
};

constexpr KeywordTest kPianos[] = {{"bright", 1}, {"electric", 4}, {"honky", 3}};
constexpr KeywordTest kOrgans[] = {{"drawbar", 16}, {"percussive", 17}, {"rock", 18}, {"church", 19}, {"reed", 20}};
constexpr KeywordTest kGuitars[] = {{"acoustic", 24},         {"nylon", 24},      {"steel", 25},
                                    {"jazz", 26},             {"clean", 27},      {"muted", 28},
                                    {"overdrive|overdriven", 29}, {"distortion", 30}, {"distorted", 30},
                                    {"harmonics", 31}};
constexpr KeywordTest kBasses[] = {{"acoustic|upright", 32}, {"finger|electric", 33}, {"pick", 34},
                                   {"fretless", 35},         {"slap", 36},            {"synth", 38}};
constexpr KeywordTest kStrings[] = {{"tremolo", 44}, {"pizzicato|pizz", 45}, {"synth", 50}};
constexpr KeywordTest kSaxes[] = {{"sopran", 64}, {"alt", 65}, {"tenor", 66}, {"baritone", 67}};
constexpr KeywordTest kHorns[] = {{"english", 69}, {"french", 60}};
constexpr KeywordTest kFlutes[] = {{"pan", 75}};
constexpr KeywordTest kLeads[] = {{"square", 80}, {"saw", 81},     {"calliope", 82}, {"chiff", 83},
                                  {"charang", 84}, {"voice", 85}, {"fifths", 86}};
constexpr KeywordTest kPads[] = {{"new age", 88},  {"warm", 89},     {"polysynth|poly synth", 90},
                                 {"choir", 91},    {"bowed", 92},    {"metallic", 93},
                                 {"halo", 94},     {"sweep", 95}};
constexpr KeywordTest kEffects[] = {{"rain", 96},        {"soundtrack", 97}, {"crystal", 98},  {"atmosphere", 99},
                                    {"brightness", 100}, {"goblins", 101},   {"echoes", 102}, {"sci-fi", 103}};
constexpr KeywordTest kTrumpets[] = {{"muted", 59}};

constexpr GroupTest kGroups[] = {
    {"drum|percussion|beat|rhythm", {}, kDrums},
    {"piano", kPianos, 0},
    {"organ", kOrgans, 16},
    {"guitar", kGuitars, 25},
    {"bass", kBasses, 32},
    {"string|strings", kStrings, 48},
    {"sax", kSaxes, 65},
    {"horn", kHorns, 69},
    {"flute", kFlutes, 73},
    {"lead", kLeads, 80},
    {"pad", kPads, 88},
    {"fx", kEffects, 96},
    {"trumpet", kTrumpets, 56},
};

constexpr KeywordTest kSingles[] = {
    {"violin", 40},       {"viola", 41},        {"cello", 42},         {"tremolo", 44},
    {"pizzicato|pizz", 45}, {"harp", 46},         {"timpani", 47},       {"hit", 55},
    {"orchestra", 48},    {"choir|aah", 52},    {"ooh", 53},           {"voice|synthvoice", 54},
    {"clavi", 7},         {"celesta", 8},       {"glockenspiel", 9},   {"musicbox|music box", 10},
    {"vibraphone|vibes", 11}, {"marimba", 12},  {"xylophone|xylo", 13}, {"tubular", 14},
    {"dulcimer", 15},     {"trombone", 57},     {"tuba", 58},          {"brass", 61},
    {"vocal", 53},        {"effect", 96},       {"synth", 81},         {"accordion", 21},
    {"harmonica", 22},    {"tango", 23},        {"oboe", 68},          {"clarinet", 71},
    {"piccolo", 72},      {"recorder", 74},     {"blown|bottle", 76},  {"shakuhachi", 77},
    {"whistle", 78},      {"ocarina", 79},      {"sitar", 104},        {"banjo", 105},
    {"shamisen", 106},    {"koto", 107},        {"kalimba", 108},      {"bagpipe", 109},
    {"fiddle", 110},      {"shanai", 111},      {"tinkle", 112},       {"agogo", 113},
    {"woodblock", 115},   {"taiko", 116},       {"tom", 117},          {"reverse cymbal", 119},
    {"fret noise", 120},  {"breath noise", 121}, {"seashore", 122},    {"bird", 123},
    {"telephone", 124},   {"helicopter", 125},  {"applause", 126},     {"gunshot", 127},
};

// The lead, pad and effect words once more, for texts without their group's word.
constexpr KeywordTest kFallbacks[] = {
    {"square", 80},     {"saw", 81},         {"calliope", 82},    {"chiff", 83},   {"charang", 84},
    {"fifths", 86},     {"new age", 88},     {"warm", 89},        {"bowed", 92},   {"metallic", 93},
    {"halo", 94},       {"sweep", 95},       {"rain", 96},        {"soundtrack", 97}, {"crystal", 98},
    {"atmosphere", 99}, {"brightness", 100}, {"goblins", 101},    {"echoes", 102}, {"sci-fi", 103},
};

bool HoldsAny(std::string_view text, std::string_view keywords)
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
bool FirstMatch(std::string_view text, std::span<const KeywordTest> tests, uint8_t* program)
{
    for (const KeywordTest& test : tests)
        if (HoldsAny(text, test.keywords))
        {
            *program = test.program;
            return true;
        }
    return false;
}

uint8_t GuessFromText(std::string_view text)
{
    uint8_t program = 0;
    if (FirstMatch(text, kLongerNames, &program)) return program;
    for (const GroupTest& group : kGroups)
        if (HoldsAny(text, group.keywords)) return FirstMatch(text, group.subTests, &program) ? program : group.fallback;
    if (FirstMatch(text, kSingles, &program) || FirstMatch(text, kFallbacks, &program)) return program;
    return 0;
}

} // namespace

uint8_t Instrument::GuessGMProgram(const char* extra) const
{
    if (kind == InstrumentKind::kMIDI)
    {
        if (Channel() == kDrumChannel) return kDrums;
        return static_cast<uint8_t>(program & 0xFF);
    }
    if (kind == InstrumentKind::kSoundFont)
    {
        if (bankMSB >= kFirstDrumBank) return kDrums;
        if (CountInstrumentsInFile(this) > kGeneralMIDIPresetCount) return static_cast<uint8_t>(program & 0xFF);
    }
    std::string text(name.View());
    text += ' ';
    if (extra != nullptr) text += extra;
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return GuessFromText(text);
}
