#include "theory/BasicChord.h"

#include "theory/ChordLibrary.h"
#include "theory/PitchClass.h"
#include "theory/TheorySettings.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{

struct RomanToken
{
    std::string_view text;
    int degree;
    bool lowerCase;
};

// Longest numerals first where one begins another ("iii" before "ii" before "i").
constexpr std::array<RomanToken, 24> kRomanTokens = {{
    {"iii", 3, true},   {"III", 3, false}, {"xii", 12, true}, {"XII", 12, false}, {"viii", 8, true},
    {"VIII", 8, false}, {"vii", 7, true},  {"VII", 7, false}, {"xi", 11, true},   {"XI", 11, false},
    {"vi", 6, true},    {"VI", 6, false},  {"iv", 4, true},   {"IV", 4, false},   {"ix", 9, true},
    {"IX", 9, false},   {"ii", 2, true},   {"II", 2, false},  {"i", 1, true},     {"I", 1, false},
    {"x", 10, true},    {"X", 10, false},  {"v", 5, true},    {"V", 5, false},
}};

// Where a quality ends in the roman and degree paths.
constexpr std::string_view kQualityEnds = ";/&\r\n\t[";
// In the letter path a '/' ends the quality only before a note letter ("C6/9" keeps "6/9").
constexpr std::string_view kLetterQualityEnds = ";&\r\n\t[";

constexpr size_t kMaxChordTextLength = 1024;

bool IsRomanLetter(char c)
{
    return c != 0 && std::strchr("IVXivx", c) != nullptr;
}
bool IsNoteLetter(char c)
{
    return (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h');
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int NoteLetterValue(char c)
{
    switch (std::toupper(static_cast<unsigned char>(c)))
    {
    case 'C':
        return 0;
    case 'D':
        return 2;
    case 'E':
        return 4;
    case 'F':
        return 5;
    case 'G':
        return 7;
    case 'A':
        return 9;
    default:
        return 11; // B and H
    }
}

const RomanToken* MatchRoman(std::string_view text)
{
    for (const RomanToken& token : kRomanTokens)
        if (text.substr(0, token.text.size()) == token.text) return &token;
    return nullptr;
}

// The text a chord is read from: without spaces and parentheses, ♯ and ♭ as '#' and 'b', leading control
// characters skipped.
std::string Normalise(std::string_view text)
{
    std::string work;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == ' ' || c == '(' || c == ')') continue;
        if (text.substr(i, 3) == "\u266F")
        {
            work += '#';
            i += 2;
        }
        else if (text.substr(i, 3) == "\u266D")
        {
            work += 'b';
            i += 2;
        }
        else
            work += c;
    }
    size_t first = 0;
    while (first < work.size() && static_cast<unsigned char>(work[first]) < '!')
        ++first;
    return work.substr(first);
}

char At(const std::string& text, size_t i)
{
    return i < text.size() ? text[i] : '\0';
}

size_t FindQualityEnd(const std::string& text, size_t from, bool letterPath)
{
    for (size_t i = from; i < text.size(); ++i)
    {
        const char c = text[i];
        if (letterPath ? kLetterQualityEnds.find(c) != std::string_view::npos
                       : kQualityEnds.find(c) != std::string_view::npos)
            return i;
        if (letterPath && c == '/' && IsNoteLetter(At(text, i + 1))) return i;
    }
    return text.size();
}

// The query as short names are written: every letter but M in lower case.
std::string NormaliseQuery(std::string_view query)
{
    std::string normalised(query);
    for (char& c : normalised)
        if (c >= 'A' && c <= 'Z' && c != 'M') c = static_cast<char>(c - 'A' + 'a');
    return normalised;
}

// Whether one element of the comma-separated list equals the normalised query; elements after the first lose
// their leading spaces.
bool ShortNameListHas(std::string_view names, std::string_view normalised)
{
    bool first = true;
    while (true)
    {
        const size_t comma = names.find(',');
        std::string_view element = names.substr(0, comma);
        if (!first)
            while (!element.empty() && element.front() == ' ')
                element.remove_prefix(1);
        if (element == normalised) return true;
        if (comma == std::string_view::npos) return false;
        names.remove_prefix(comma + 1);
        first = false;
    }
}

// The first library chord with this short name (or, for the empty quality, named "Major"), copied into chord.
bool LookUpQuality(BasicChord& chord, std::string_view quality)
{
    ChordLibrary* library = GetChordLibrary();
    if (library == nullptr) return false;
    const std::string query = NormaliseQuery(quality);
    const bool empty = query.empty();
    return library->CopyFirstChord(
        [&](const BasicChord& candidate) {
            return ShortNameListHas(candidate.shortNames.View(), query) ||
                   (empty && candidate.name == "Major");
        },
        &chord);
}

// Reads "12", "11", "10" or one digit; 0 without a digit.
int ReadDegreeNumber(const std::string& text, size_t& pos)
{
    const std::string_view rest = std::string_view(text).substr(pos);
    for (std::string_view two : {"12", "11", "10"})
        if (rest.substr(0, 2) == two)
        {
            pos += 2;
            return (two[0] - '0') * 10 + (two[1] - '0');
        }
    if (IsDigit(At(text, pos))) return text[pos++] - '0';
    return -1;
}

int ReadAccidental(const std::string& text, size_t& pos)
{
    if (At(text, pos) == 'b') return ++pos, -1;
    if (At(text, pos) == '#') return ++pos, 1;
    return 0;
}

void ApplyBracketVoicing(BasicChord& chord, const std::string& text, size_t pos)
{
    if (At(text, pos) != '[') return;
    size_t end = text.find(']', pos + 1);
    if (end == std::string::npos) end = text.size();
    const std::string voicing = text.substr(pos + 1, end - pos - 1);
    chord.SetVoicing(PString(voicing.c_str(), static_cast<int>(voicing.size())));
}

// The marks numerals carry for diminished and half-diminished chords, as the chord names spell them:
// "°", "◦" and "o" are "dim" ("vii°7" is "dim7"), "ø" and "Ø" with or without their 7 are "m7b5".
std::string RomanQuality(std::string_view quality)
{
    for (std::string_view mark : {"\u00B0", "\u25E6"})
        if (quality.starts_with(mark)) return "dim" + std::string(quality.substr(mark.size()));
    for (std::string_view mark : {"\u00F8", "\u00D8"})
        if (quality.starts_with(mark))
        {
            quality.remove_prefix(mark.size());
            if (quality.starts_with('7')) quality.remove_prefix(1);
            return "m7b5" + std::string(quality);
        }
    if (quality == "o" || quality == "o7") return quality == "o" ? "dim" : "dim7";
    return std::string(quality);
}

// The qualities a numeral's text may mean, most likely first. A lower-case numeral names a minor chord, so
// the cased names leave its "m" out ("ii7" is a minor seventh, "iimaj7" a minor-major seventh); qualities
// that say their own third (minor, diminished, half-diminished, suspended, augmented) are read as written.
std::vector<std::string> QualityReadings(const std::string& quality, bool lowerCase)
{
    if (!lowerCase) return {quality};
    if (quality.empty()) return {"m"};
    const std::string_view q(quality);
    const bool saysThird = (q.starts_with('m') && !q.starts_with("maj")) || q.starts_with("dim") ||
                           q.starts_with("sus") || q.starts_with("aug") || q.starts_with('+');
    if (saysThird) return {quality};
    return {"m" + quality, "min" + quality, quality};
}

void ParseRoman(BasicChord& chord, const std::string& work, size_t pos, int accidental)
{
    const RomanToken* token = MatchRoman(std::string_view(work).substr(pos));
    if (token == nullptr) return;
    pos += token->text.size();
    const size_t end = FindQualityEnd(work, pos, false);
    const std::string quality = RomanQuality(std::string_view(work).substr(pos, end - pos));
    bool found = false;
    for (const std::string& candidate : QualityReadings(quality, token->lowerCase))
        if (LookUpQuality(chord, candidate))
        {
            found = true;
            break;
        }
    if (found)
    {
        chord.degreeMode = 1;
        chord.root = static_cast<int16_t>(token->degree - 1);
        chord.rootAlteration = static_cast<int8_t>(accidental);
    }
    pos = end;
    if (At(work, pos) == '/')
    {
        ++pos;
        const int alteration = ReadAccidental(work, pos);
        if (const RomanToken* bassToken = MatchRoman(std::string_view(work).substr(pos)))
        {
            chord.bass = static_cast<int16_t>(bassToken->degree - 1);
            chord.bassAlteration = static_cast<int8_t>(alteration);
            pos += bassToken->text.size();
        }
    }
    ApplyBracketVoicing(chord, work, pos);
}

void ParseDegreeNumber(BasicChord& chord, const std::string& work, size_t pos, int accidental)
{
    const int number = ReadDegreeNumber(work, pos);
    const size_t end = FindQualityEnd(work, pos, false);
    if (LookUpQuality(chord, std::string_view(work).substr(pos, end - pos)))
    {
        chord.degreeMode = 1;
        chord.root = static_cast<int16_t>(number - 1);
        chord.rootAlteration = static_cast<int8_t>(accidental);
    }
    pos = end;
    if (At(work, pos) == '/')
    {
        ++pos;
        const int alteration = ReadAccidental(work, pos);
        const int bassNumber = ReadDegreeNumber(work, pos);
        if (bassNumber >= 0)
        {
            chord.bass = static_cast<int16_t>(bassNumber - 1);
            chord.bassAlteration = static_cast<int8_t>(alteration);
        }
    }
    ApplyBracketVoicing(chord, work, pos);
}

void ParseLetters(BasicChord& chord, const std::string& work, size_t pos)
{
    const size_t rootStart = pos;
    const bool hasRoot = IsNoteLetter(At(work, pos));
    int rootValue = chord.root;
    if (hasRoot)
    {
        rootValue = NoteLetterValue(work[pos++]);
        rootValue += ReadAccidental(work, pos);
    }
    bool octaveRead = false;
    int32_t octave = chord.octave;
    if (hasRoot && At(work, pos) >= '2' && At(work, pos) <= '4')
    {
        octave = (work[pos++] - '0') - ReadTheorySetting(theory_settings::kBaseOctave);
        octaveRead = true;
    }
    const size_t end = FindQualityEnd(work, pos, true);
    bool found = LookUpQuality(chord, std::string_view(work).substr(pos, end - pos));
    // A quality name whose first letter was taken for the root ("dim", "Augmented").
    if (!found && hasRoot)
        found = LookUpQuality(chord, std::string_view(work).substr(rootStart, end - rootStart));
    if (found)
    {
        chord.root = static_cast<int16_t>(PitchClassOf(rootValue));
        if (octaveRead) chord.octave = octave;
    }
    pos = end;
    if (At(work, pos) == '/')
    {
        ++pos;
        if (IsNoteLetter(At(work, pos)))
        {
            int bassValue = NoteLetterValue(work[pos++]);
            bassValue += ReadAccidental(work, pos);
            chord.bass = static_cast<int16_t>(PitchClassOf(bassValue));
        }
    }
    ApplyBracketVoicing(chord, work, pos);
}

void ParseOnce(BasicChord& chord, std::string_view text)
{
    const std::string work = Normalise(text);
    chord.bass = -1;
    chord.rootAlteration = 0;
    chord.bassAlteration = 0;
    chord.intervals.Clear();

    size_t pos = 0;
    int accidental = 0;
    const char first = At(work, 0);
    if (first == 'b' || first == '#')
    {
        const int sign = first == 'b' ? -1 : 1;
        const char next = At(work, 1);
        if (IsRomanLetter(next) || IsNoteLetter(next) || IsDigit(next) || next == first)
        {
            const char after = At(work, 2);
            if (next == first && (IsLetter(after) || IsDigit(after)))
            {
                accidental = 2 * sign;
                pos = 2;
            }
            else
            {
                accidental = sign;
                pos = 1;
            }
        }
    }

    const char c = At(work, pos);
    if (IsRomanLetter(c))
        ParseRoman(chord, work, pos, accidental);
    else if (IsDigit(c))
        ParseDegreeNumber(chord, work, pos, accidental);
    else
        ParseLetters(chord, work, pos); // a leading accidental has no say here: "bE" is E
}

} // namespace

bool BasicChord::SetFromNameStrict(const char* text)
{
    Clear();
    if (text == nullptr || text[0] == 0 || std::strlen(text) > kMaxChordTextLength) return false;
    ParseOnce(*this, text);
    if (!name.IsEmpty() && !intervals.IsEmpty() && valid != 0)
    {
        ResetFingering();
        kind = 0;
        CalculateConsonance();
        return true;
    }
    Clear();
    return false;
}

bool BasicChord::MatchesShortName(const char* query) const
{
    return ShortNameListHas(shortNames.View(), NormaliseQuery(query != nullptr ? query : ""));
}

void BasicChord::SetFromName(const char* text)
{
    if (text == nullptr || text[0] == 0)
    {
        SetMajor();
        return;
    }
    // An unreadable text is read again without its last word, or its last character, until something reads.
    // No chord is written in more than a kilobyte: longer prefixes are shortened the same way unread, which
    // keeps a long reply text from costing quadratic time.
    std::string current(text);
    bool tooLong = current.size() > kMaxChordTextLength;
    bool hasSpace = true;
    while (!current.empty())
    {
        if (!tooLong)
        {
            ParseOnce(*this, current);
            if (!name.IsEmpty() && !intervals.IsEmpty() && valid != 0)
            {
                ResetFingering();
                kind = 0;
                CalculateConsonance();
                return;
            }
        }
        // Once no space is left none comes back: the search is not repeated.
        const size_t space = hasSpace ? current.rfind(' ') : std::string::npos;
        hasSpace = space != std::string::npos;
        if (hasSpace)
            current.resize(space);
        else
            current.pop_back();
        tooLong = current.size() > kMaxChordTextLength;
    }
    SetMajor();
}
