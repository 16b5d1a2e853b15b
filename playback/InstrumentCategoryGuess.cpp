/*
 * Guesses an instrument's function, chord value and category from its preset name. The name is
 * lowered once, then the keyword table is searched from the top for the first keyword contained
 * anywhere in it. The separate word test for electric pianos runs only when no row matched, and a
 * name that passes neither gets a default InstrumentGuess.
 */
#include "playback/InstrumentCategoryGuess.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace
{
struct CategoryRow
{
    // Must be lower case, as it is compared with the lowered name; a capital would never match. It
    // also matches inside longer words, so a short keyword placed high can take names from the
    // rows below.
    const char* keyword;
    int32_t function;
    int32_t chord;
    const char* category;
};

// Searched in order: earlier rows win, so "violins" is tried before "violin" and "bass" only after the
// orchestral and percussion words that contain it.
constexpr std::array<CategoryRow, 108> kCategoryRows{{
    {"piano", 19, 0, "Piano"},
    {"rhode", 19, 0, "Piano"},
    {"clavi", 19, 0, "Piano"},
    {"celesta", 19, 0, "Chromatic Percussion"},
    {"glocken", 19, 0, "Chromatic Percussion"},
    {"box", 19, 0, "Chromatic Percussion"},
    {"vibraph", 19, 0, "Chromatic Percussion"},
    {"xyloph", 19, 0, "Chromatic Percussion"},
    {"marimba", 19, 0, "Chromatic Percussion"},
    {"tubular", 19, 0, "Chromatic Percussion"},
    {"dulcimer", 19, 0, "Chromatic Percussion"},
    {"clave", 19, 0, "Chromatic Percussion"},
    {"organ", 19, 0, "Organ"},
    {"hammond", 19, 0, "Organ"},
    {"accordion", 19, 0, "Organ"},
    {"harmonica", 19, 0, "Organ"},
    {"overdrive", 19, 2, "Guitar"},
    {"distort", 19, 2, "Guitar"},
    {"guitar", 19, 1, "Guitar"},
    {"violins", 19, 0, "Strings"},
    {"violin", 17, 0, "Strings"},
    {"violas", 19, 0, "Strings"},
    {"viola", 17, 0, "Strings"},
    {"celli", 19, 0, "Strings"},
    {"cello", 17, 0, "Strings"},
    {"marcato", 19, 0, "Strings"},
    {"arco", 19, 0, "Strings"},
    {"contrabass", 17, 0, "Strings"},
    {"harp", 19, 0, "Strings"},
    {"timpani", 8, 0, "Ensemble"},
    {"ensemble", 2, 0, "Ensemble"},
    {"ooh", 19, 0, "Ensemble"},
    {"choir", 2, 0, "Ensemble"},
    {"aah", 19, 0, "Ensemble"},
    {"voice", 19, 0, "Ensemble"},
    {"hit", 32, 0, "Ensemble"},
    {"orchestr", 2, 0, "Ensemble"},
    {"pizz", 2, 0, "Ensemble"},
    {"quartet", 19, 0, "Ensemble"},
    {"brass", 19, 0, "Brass"},
    {"trombone", 19, 0, "Brass"},
    {"tuba", 17, 0, "Brass"},
    {"horns", 19, 0, "Brass"},
    {"horn", 19, 0, "Brass"},
    {"trumpets", 19, 0, "Brass"},
    {"trumpet", 17, 0, "Brass"},
    {"sax", 1, 0, "Reed"},
    {"oboe", 1, 0, "Reed"},
    {"bassoon", 1, 0, "Reed"},
    {"clarinet", 1, 0, "Reed"},
    {"piccolo", 1, 0, "Pipe"},
    {"flute", 1, 0, "Pipe"},
    {"recorder", 1, 0, "Pipe"},
    {"blow", 1, 0, "Pipe"},
    {"ocarina", 1, 0, "Pipe"},
    {"shakuh", 1, 0, "Pipe"},
    {"whistle", 1, 0, "Pipe"},
    {"bell", 33, 0, "Percussive"},
    {"drum", 8, 0, "Percussive"},
    {"agogo", 8, 0, "Percussive"},
    {"woodbloc", 8, 0, "Percussive"},
    {"cymbal", 8, 0, "Percussive"},
    {"blocks", 8, 0, "Percussive"},
    {"snare", 8, 0, "Percussive"},
    {"rim", 8, 0, "Percussive"},
    {"kick", 8, 0, "Percussive"},
    {"tom", 8, 0, "Percussive"},
    {"cabasa", 8, 0, "Percussive"},
    {"bongo", 8, 0, "Percussive"},
    {"timbale", 8, 0, "Percussive"},
    {"wood bloc", 8, 0, "Percussive"},
    {"guiro", 8, 0, "Percussive"},
    {"conga", 8, 0, "Percussive"},
    {"cuica", 8, 0, "Percussive"},
    {"maracas", 8, 0, "Percussive"},
    {"triangle", 8, 0, "Percussive"},
    {"hi-hat", 8, 0, "Percussive"},
    {"hihat", 8, 0, "Percussive"},
    {"stick", 8, 0, "Percussive"},
    {"tambourin", 8, 0, "Percussive"},
    {"telepho", 32, 0, "Sound Effects"},
    {"noise", 32, 0, "Sound Effects"},
    {"breath", 32, 0, "Sound Effects"},
    {"explosi", 32, 0, "Sound Effects"},
    {"seashore", 32, 0, "Sound Effects"},
    {"bird", 32, 0, "Sound Effects"},
    {"tweet", 32, 0, "Sound Effects"},
    {"helicopter", 32, 0, "Sound Effects"},
    {"applaus", 32, 0, "Sound Effects"},
    {"gunshot", 32, 0, "Sound Effects"},
    {"horror", 32, 0, "Sound Effects"},
    {"wah", 32, 0, "Sound Effects"},
    {"gun", 32, 0, "Sound Effects"},
    {"atmos", 32, 0, "Sound Effects"},
    {"clap", 32, 0, "Sound Effects"},
    {"crash", 32, 0, "Sound Effects"},
    {"crowd", 32, 0, "Sound Effects"},
    {"scratch", 32, 0, "Sound Effects"},
    {"sci-fi", 32, 0, "Sound Effects"},
    {"scifi", 32, 0, "Sound Effects"},
    {"bass", 4, 0, "Guitar"},
    {"fretless", 4, 0, "Guitar"},
    {"lead", 17, 0, "Synth Lead"},
    {"pad", 2, 0, "Synth Pad"},
    {"crystal", 2, 0, "Synth Pad"},
    {"dream", 3, 0, "Synth Pad"},
    {"fx", 32, 0, "Sound Effects"},
    {"string", 2, 0, "Ensemble"},
}};

// The array size is written by hand: with fewer than 108 rows the remaining ones would be zeroed
// silently, and searching for a null keyword is undefined. Unfilled rows can only be at the end,
// so testing the last one is enough. A new row needs the size raised too.
static_assert(kCategoryRows.back().keyword != nullptr, "every row of the table is filled");

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    // tolower is undefined for negative values other than EOF, and a plain char beyond ASCII may
    // be negative; hence the unsigned parameter.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// "ep" as a word of its own at the start or after a space ("EP Bright", "Soft EP"), not inside one ("Deep").
bool HasElectricPianoWord(const std::string& lower)
{
    // A failed occurrence does not end the search: in "steep ep" the hit at 3 follows an 'e',
    // while the one at 6 follows a space and ends the name.
    for (size_t at = lower.find("ep"); at != std::string::npos; at = lower.find("ep", at + 1))
    {
        // The position is tested first, so the character before the start is not read.
        const bool startsWord = at == 0 || lower[at - 1] == ' ';
        const bool endsWord = at + 2 == lower.size() || lower[at + 2] == ' ';
        if (startsWord && endsWord) return true;
    }
    return false;
}
} // namespace

InstrumentGuess GuessInstrumentCategory(std::string_view presetName)
{
    const std::string lower = LowerAscii(presetName);
    // Table order decides, not the position in the name: "Bass Drum" meets "drum" before "bass"
    // and becomes Percussive with function 8. "Overdriven Guitar" stops at "overdrive" with chord
    // 2, where "guitar" would give 1.
    for (const CategoryRow& row : kCategoryRows)
        if (lower.find(row.keyword) != std::string::npos) return {row.function, row.chord, row.category};
    // Comes last so that a table keyword wins: "EP Bass" is taken by "bass", while "Soft EP" gets
    // this far.
    if (HasElectricPianoWord(lower)) return {19, 0, "Piano"};
    return {};
}
