/*
 * Reads chord rules from a reply in two passes, first counting the rules and then parsing them.
 * FillChordRulesFromReply drives this: it works out the scale's degree chords once, then sends
 * each source and target through ReadRuleChordText, which takes off the numeral, normalizes the
 * suffix and uses the degree chords when no suffix is left. The functions keep no state between
 * calls. Text outside the rule lines takes a separate path, through ChordRulesExplanation and
 * ExplanationBubbleMarkup.
 */
#include "ai/AIChordRules.h"

#include "ai/AIConditions.h"
#include "framework/LocaleFreeNumbers.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "theory/ScaleLibrary.h"
#include "theory/ScaleNameLists.h"
#include "theory/progression/ChordProgressionRule.h"

#include <cstdlib>
#include <cstring>

namespace
{

struct roman_numeral
{
    const char* upper;
    const char* lower;
    int degree;
};

// Longer numerals first, so that "VII" is not read as "V".
constexpr roman_numeral kRuleRomanNumerals[] = {
    {"VIII", "viii", 8}, {"VII", "vii", 7}, {"VI", "vi", 6}, {"XII", "xii", 12},
    {"XI", "xi", 11},    {"III", "iii", 3}, {"II", "ii", 2}, {"IV", "iv", 4},
    {"IX", "ix", 9},     {"X", "x", 10},    {"V", "v", 5},   {"I", "i", 1},
};

// Indexed by degree - 1, so the order is fixed, and its twelve entries limit how many scale
// degrees ScaleDegreeChords can name.
constexpr const char* kRuleDegreeNumerals[] = {"I",   "II",   "III", "IV", "V",  "VI",
                                               "VII", "VIII", "IX",  "X",  "XI", "XII"};

struct suffix_rule
{
    const char* written;
    const char* upper;
    const char* lower;
};

// The whole suffix has to match, so the row order does not matter. The first row makes a bare
// small numeral minor: "ii" gets the suffix "m". The "ø7" and "°7" literals are split because a
// hex escape takes in every hex digit after it and would swallow the 7.
constexpr suffix_rule kRuleSuffixes[] = {
    {"", "", "m"},
    {"7", "7", "m7"},
    {"9", "9", "m9"},
    {"11", "11", "m11"},
    {"13", "13", "m13"},
    {"m", "m", "m"},
    {"o", "dim", "dim"},
    {"\xC3\xB8", "dim", "dim"},
    {"\xC2\xB0", "dim", "dim"},
    {"o7", "dim7", "dim7"},
    {"\xC3\xB8"
     "7",
     "m7b5", "m7b5"},
    {"\xC2\xB0"
     "7",
     "m7b5", "m7b5"},
    {"7b5", "7b5", "m7b5"},
    {"+", "aug", "aug"},
    {"+7", "aug7", "aug7"},
    {"min7", "m7", "m7"},
    {"maj7", "maj7", "maj7"},
    {"min(maj7)", "minmaj7", "minmaj7"},
};

PString WithoutSpaces(const PString& text)
{
    std::string out;
    for (const char c : text.View())
        if (c != ' ') out += c;
    return PString(out.c_str(), static_cast<int>(out.size()));
}

} // namespace

// Matches only a prefix and leaves the rest for the suffix table: "viio7" gives 7 with minor set,
// and text then points at "o7".
int ParseRomanNumeralDegree(const char*& text, bool* minor)
{
    for (const roman_numeral& numeral : kRuleRomanNumerals)
    {
        for (const bool lower : {false, true})
        {
            const char* name = lower ? numeral.lower : numeral.upper;
            const size_t length = std::strlen(name);
            if (std::strncmp(text, name, length) != 0) continue;
            text += length;
            if (minor != nullptr) *minor = lower;
            return numeral.degree;
        }
    }
    if (minor != nullptr) *minor = false;
    return 0;
}

// A suffix that is not in the table comes back as written, and minor then has no effect.
PString NormalizeRomanChordSuffix(const PString& suffix, bool minor)
{
    for (const suffix_rule& rule : kRuleSuffixes)
        if (suffix == rule.written) return minor ? rule.lower : rule.upper;
    return suffix;
}

std::vector<std::string> ScaleDegreeChords(const Scale& scale)
{
    const int count = std::min<int>(scale.intervals.Count(), 12);
    // Holds at least one element, so that data() points at real storage even for a scale without
    // intervals.
    std::vector<char> kinds(static_cast<size_t>(std::max(count, 1)), 0);
    scale.GetTriadKinds(kinds.data());
    std::vector<std::string> chords;
    for (int i = 0; i < count; ++i)
    {
        std::string chord = kRuleDegreeNumerals[i];
        switch (kinds[static_cast<size_t>(i)])
        {
        case kTriadMinor:
            chord += "m";
            break;
        case kTriadDiminished:
            chord += "dim";
            break;
        case kTriadAugmented:
            chord += "aug";
            break;
        default:
            break;
        }
        chords.push_back(chord);
    }
    return chords;
}

// With the degree chords of a major scale, "II" has no suffix and gives the scale's own "IIm".
// "ii" gets the suffix "m" from the table and "V7" keeps "7", so both are built from the numeral
// and the suffix instead.
PString ReadRuleChordText(const PString& text, const std::vector<std::string>& degreeChords)
{
    const char* at = text.String();
    if (*at == 'b' || *at == '#') ++at;
    bool minor = false;
    int degree = ParseRomanNumeralDegree(at, &minor);
    // Without a numeral the text is taken as a suffix on the first degree, so "7" is read as "I7".
    if (degree == 0)
    {
        degree = 1;
        minor = false;
    }
    const PString suffix = NormalizeRomanChordSuffix(PString(at, -1), minor);
    if (suffix.IsEmpty())
    {
        if (degreeChords.empty()) return kRuleDegreeNumerals[degree - 1];
        // A degree beyond the scale takes its last chord: degree 9 with seven chords gives index
        // min(8, 6) = 6.
        const size_t index = std::min(static_cast<size_t>(degree - 1), degreeChords.size() - 1);
        return degreeChords[index].c_str();
    }
    const TList<const char*>& numerals = GetRomanNumerals();
    const char* numeral =
        degree - 1 < numerals.CountItems() ? numerals.ItemAt(degree - 1) : kRuleDegreeNumerals[degree - 1];
    return PString(numeral, -1) + suffix;
}

bool FillChordRulesFromReply(const TArray<PString>& lines, const char* scaleName, ChordProgressionRule& rules)
{
    rules.start_rules.MakeEmpty();
    rules.transition_rules.MakeEmpty();
    rules.end_rules.MakeEmpty();

    // Counted before anything is parsed, so that a huge reply costs no chord parsing: each rule line gives a
    // start rule, an end rule and one transition per field after the source.
    long count = 0;
    // "I : I(0.5), IV(0.3), V(0.6)" splits into four fields and counts 2 + 3 = 5 rules. The
    // parsing loop below has to split and skip lines in the same way, or the limit would no longer
    // match what is added.
    for (const PString& line : lines)
    {
        const TArray<PString> fields = line.SplitAny(":,");
        if (fields.CountItems() < 2) continue;
        count += 2 + (fields.CountItems() - 1);
        if (count > kMaxAIChordRules) return false;
    }

    Scale scale;
    ScaleLibrary* library = GetScaleLibrary();
    if (library == nullptr || scaleName == nullptr || !library->FindScale(scaleName, &scale))
        scale.SetMajor();
    const std::vector<std::string> degreeChords = ScaleDegreeChords(scale);

    for (const PString& line : lines)
    {
        const TArray<PString> fields = line.SplitAny(":,");
        if (fields.CountItems() < 2) continue;
        const PString source = ReadRuleChordText(WithoutSpaces(*fields.ItemAt(0)), degreeChords);
        rules.AddStartRule(source.String(), 1.0f);
        rules.AddEndRule(source.String(), 1.0f);
        for (int i = 1; i < fields.CountItems(); ++i)
        {
            const PString& field = *fields.ItemAt(i);
            const std::string_view text = field.View();
            // The last '(' starts the weight, so "IVmin(maj7)(0.3)" keeps "(maj7)" in the chord
            // name. A field without '(' is added with weight 0.
            const size_t open = text.rfind('(');
            float weight = 0.0f;
            PString target = field;
            if (open != std::string_view::npos)
            {
                weight = locale_free::ToFloat(field.String() + open + 1, nullptr);
                target = PString(field.String(), static_cast<int>(open));
            }
            const PString chord = ReadRuleChordText(WithoutSpaces(target), degreeChords);
            rules.AddTransitionRule(source.String(), chord.String(), weight);
        }
    }
    return true;
}

PString ChordRulesExplanation(const PString& reply)
{
    PString explanation;
    bool first = true;
    for (const PString& line : reply.SplitAny("\r\n"))
    {
        if (IsAIRuleTextLine(line)) continue;
        if (!first) explanation += "\n";
        explanation += line;
        first = false;
    }
    return explanation;
}

namespace
{
// Every '[' of the reply's own text gets a zero-width space after it, so that it cannot open a markup tag.
void AppendReplyText(std::string& out, const std::string& text, size_t from, size_t count, bool escape)
{
    // Compares count with what is left instead of adding first, because from + npos would wrap
    // around. A from beyond the end copies nothing.
    const size_t end = count >= text.size() - std::min(from, text.size()) ? text.size() : from + count;
    for (size_t i = from; i < end; ++i)
    {
        out += text[i];
        if (escape && text[i] == '[') out += "\xE2\x80\x8B";
    }
}

// Pairs each open with the next close, without nesting. When either is missing, the rest of the
// text is copied without tags.
std::string ReplacePairs(const std::string& text, char open, char close, const char* openTag,
                         const char* closeTag, bool escape)
{
    std::string out;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t o = text.find(open, at);
        const size_t c = o == std::string::npos ? std::string::npos : text.find(close, o + 1);
        if (c == std::string::npos)
        {
            AppendReplyText(out, text, at, std::string::npos, escape);
            break;
        }
        AppendReplyText(out, text, at, o - at, escape);
        out += openTag;
        AppendReplyText(out, text, o + 1, c - o - 1, escape);
        out += closeTag;
        at = c + 1;
    }
    return out;
}
} // namespace

// Bold has to come first, as the brackets of an "[i]" tag would otherwise be taken for a pair. The
// second pass must not escape, since that would break the "[b]" tags just written. "[Am7]
// <softly>" becomes "[b]Am7[/b] [i]softly[/i]".
PString ExplanationBubbleMarkup(const PString& text)
{
    const std::string bold = ReplacePairs(std::string(text.View()), '[', ']', "[b]", "[/b]", true);
    const std::string italic = ReplacePairs(bold, '<', '>', "[i]", "[/i]", false);
    return PString(italic.c_str(), static_cast<int>(italic.size()));
}
