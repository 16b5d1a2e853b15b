/*
 * Builds the text name of a chord from its root, a quality suffix, an optional slash bass and an
 * optional voicing note, with the root written as a letter, a numeral or a functional symbol. The
 * BasicChord methods pack their arguments into a NameRequest and hand it to BuildName, which
 * returns the text with two byte lengths marking where the root and the name end. An absolute
 * chord wanted in a degree style is converted on a copy that goes through BuildName once more.
 * Unicode accidentals are put in last, because they lengthen the text and both lengths must
 * follow. GetFullName also adds markup tags chosen by settings, and may change the chord and
 * refresh the scale before the name is built.
 */
#include "theory/ChordDisplayName.h"

#include "theory/ChordNameParts.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <climits>
#include <initializer_list>
#include <string_view>
#include <utility>

using namespace chord_name_parts;

namespace
{

struct StyleTag
{
    uint32_t flag;
    const char* open;
    const char* close;
};

// Tags are written in the order of this table, not of the bit values: flags 0x180 give "[m][k]".
constexpr std::array<StyleTag, 8> kStyleTags = {{
    {0x001, "[b]", "[/b]"},
    {0x002, "[i]", "[/i]"},
    {0x100, "[m]", "[/m]"},
    {0x080, "[k]", "[/k]"},
    {0x200, "[l]", "[/l]"},
    {0x020, "[n]", "[/n]"},
    {0x004, "[u]", "[/u]"},
    {0x400, "[t]", "[/t]"},
}};

uint32_t StyleSetting(const TheorySetting& setting)
{
    return static_cast<uint32_t>(ReadTheorySetting(setting));
}

struct NameRequest
{
    // The low four bits pick the notation: 0 letters, 1 or 15 plain numerals, 2 cased numerals, 3
    // functional symbols. For an absolute chord 15 keeps letters, as 0 does.
    uint32_t styleCode = 0;
    // May be null; an absolute chord then keeps its letters and a degree chord falls back to plain
    // numerals.
    const Scale* scale = nullptr;
    bool showBass = false;
    bool withOctave = false;
    bool unicode = false;
    bool showVoicing = false;
    bool styled = false; // GetFullName: markup tags and its voicing annotation
    // Read only for styled names; exactly 1.0 writes no size tag.
    float voicingTextScale = 1.0f;
};

// Both lengths count bytes from the start of the text, markup tags included. The name's length
// covers root, quality and bass but not the voicing note.
struct NameResult
{
    PString text;
    int rootLength = 0;
    int nameLength = 0;
};

// Compares in order, and checks the count first so that the index stays in range: {0, 3, 7} does
// not match 0, 3, 7, 10.
bool HasExactly(const BasicChord& chord, std::initializer_list<int> values)
{
    if (chord.intervals.Count() != static_cast<int>(values.size())) return false;
    int i = 0;
    for (int value : values)
        if (chord.intervals[i++] != value) return false;
    return true;
}

// A minor-based short name without the "m" (or "min") the lowercase numeral already says.
PString WithoutMinorMark(std::string_view first)
{
    // "maj" must be tested before the bare "m", or "maj7" would become "aj7". "min7" and "m7" both
    // become "7".
    if (first.starts_with("maj"))
        ;
    else if (first.starts_with("min"))
        first.remove_prefix(3);
    else if (first.starts_with("m"))
        first.remove_prefix(1);
    return PString(first.data(), static_cast<int>(first.size()));
}

// Suffix for a cased numeral. Exact interval sets get a fixed symbol; other chords fall back to
// their first short name, less its minor mark unless the triad is major or of no listed kind.
PString QualityMarks(const BasicChord& chord)
{
    const std::string_view first = FirstShortName(chord);
    switch (chord.GetTriadKind())
    {
    case kTriadMinor:
        if (HasExactly(chord, {0, 3, 7})) return PString();
        return WithoutMinorMark(first);
    case kTriadDiminished:
        if (HasExactly(chord, {0, 3, 6})) return PString("\u25E6");
        if (HasExactly(chord, {0, 3, 6, 9})) return PString("\u25E67");
        if (HasExactly(chord, {0, 3, 6, 10})) return PString("\u00F87");
        return WithoutMinorMark(first);
    case kTriadAugmented:
        if (HasExactly(chord, {0, 4, 8})) return PString("+");
        if (HasExactly(chord, {0, 4, 8, 10})) return PString("+7");
        return WithoutMinorMark(first);
    case kTriadMajor:
        if (HasExactly(chord, {0, 4, 7, 11})) return PString("M7");
        [[fallthrough]];
    default:
        return PString(first.data(), static_cast<int>(first.size()));
    }
}

PString AbsoluteRootLetter(const BasicChord& chord, const Scale* scale, bool withOctave)
{
    if (withOctave && chord.octave >= 0)
    {
        // Computed in 64 bits and capped before the cast, so a huge octave cannot overflow an int.
        // Octave 5 with root 2 gives 62.
        const long long pitch = 12LL * chord.octave + chord.root;
        return GetNoteName(static_cast<int>(std::min<long long>(pitch, INT_MAX - 12)), true, scale, false);
    }
    return GetNoteName(chord.root, false, scale, false);
}

// Every '#' and 'b' in the first `end` bytes becomes ♯ or ♭ ("b]" is kept: it closes a markup tag).
// Returns the number of replacements before `rootEnd`, and the total.
std::pair<int, int> UseUnicodeAccidentals(PString& text, int end, int rootEnd, bool styled)
{
    const std::string_view view = text.View();
    PString out;
    int inRoot = 0;
    int total = 0;
    for (int i = 0; i < static_cast<int>(view.size()); ++i)
    {
        const char c = view[static_cast<size_t>(i)];
        // In "[b]Bb[/b]" the b of each tag stands before "]" and is kept, while the one in "Bb"
        // stands before "[" and is replaced.
        const bool tagEnd =
            styled && i + 1 < static_cast<int>(view.size()) && view[static_cast<size_t>(i) + 1] == ']';
        if (i < end && (c == '#' || (c == 'b' && !tagEnd)))
        {
            out += c == '#' ? "\u266F" : "\u266D";
            ++total;
            if (i < rootEnd) ++inRoot;
        }
        else
            out += c;
    }
    // The view reads from text itself, so the result grows in a separate string and is assigned
    // only after the loop. Positions therefore always refer to the old bytes, which keeps end and
    // rootEnd valid.
    text = out;
    return {inRoot, total};
}

NameResult BuildName(BasicChord& chord, const NameRequest& request)
{
    NameResult result;
    // Without intervals the name is the short name alone: no root, bass, tags or voicing, and a
    // root length of 0.
    if (chord.intervals.IsEmpty())
    {
        const std::string_view first = FirstShortName(chord);
        result.text = PString(first.data(), static_cast<int>(first.size()));
        result.nameLength = result.text.Length();
        return result;
    }

    const Scale* scale = request.scale;
    uint32_t style = request.styleCode & 0xF;
    if (chord.degreeMode == 0 && style != 0 && style != 15 && scale != nullptr)
    {
        // Converting a copy leaves the caller's chord absolute. The copy's nonzero degreeMode
        // keeps the nested call from converting again.
        BasicChord degrees(chord);
        degrees.ConvertToScaleDegree(scale);
        // A root with no degree in the scale leaves the chord absolute: it is named with letters below.
        if (degrees.degreeMode != 0)
        {
            NameRequest converted = request;
            // Styled names show a converted chord in plain numerals whichever degree style was
            // asked for; the higher bits stay, so 0x12 becomes 0x11.
            if (request.styled) converted.styleCode = (request.styleCode & ~0xFu) | 1u;
            return BuildName(degrees, converted);
        }
    }

    const bool degree = chord.degreeMode != 0;
    // Letters, cased numerals and functional symbols need the scale; without one a degree keeps its numeral.
    if (degree && scale == nullptr && (style == 0 || style == 2 || style == 3)) style = 1;

    PString root;
    bool casedNumeral = false;
    if (degree)
    {
        switch (style)
        {
        case 0:
            // Turns the degree back into a pitch class through the scale, adding the leading-tone
            // raise before the letter is looked up.
            root = GetNoteName(scale->GetPitchClassOfDegree(chord.root, chord.rootAlteration) +
                                   chord.LeadingToneRaise(scale),
                               false, scale, false);
            break;
        case 1:
        case 15:
            root = PlainAccidental(chord.rootAlteration);
            root += UpperNumeral(chord.root);
            break;
        case 2:
            UpdateStatusBits(chord, *scale, false);
            root = PlainAccidental(chord.rootAlteration);
            root += CasedNumeral(chord.root, chord.GetTriadKind());
            casedNumeral = true;
            break;
        case 3:
            UpdateStatusBits(chord, *scale, true);
            root = FunctionalSymbol(chord.root, scale->GetTonality() == 1);
            break;
        default:
            break;
        }
    }
    else
        root = AbsoluteRootLetter(chord, scale, request.withOctave);

    PString& text = result.text;
    // Unstyled requests use empty masks, for which the tag functions return empty strings, so one
    // path serves both kinds of name.
    const uint32_t noteStyle = request.styled ? StyleSetting(chord_display_settings::kChordNoteStyle) : 0;
    const uint32_t nameStyle = request.styled ? StyleSetting(chord_display_settings::kChordNameStyle) : 0;
    text = ChordStyleOpenTags(noteStyle);
    text += root;
    text += ChordStyleCloseTags(noteStyle);
    result.rootLength = text.Length();

    text += ChordStyleOpenTags(nameStyle);
    if (casedNumeral)
        text += QualityMarks(chord);
    else
    {
        const std::string_view first = FirstShortName(chord);
        text.Append(first.data(), static_cast<int>(first.size()));
    }
    text += ChordStyleCloseTags(nameStyle);

    // A negative bass means there is none to show.
    if (request.showBass && chord.bass >= 0)
    {
        text += "/";
        if (!degree)
            text += GetNoteName(chord.bass, false, scale, false);
        else if (style == 0)
            text += GetNoteName(scale->GetPitchClassOfDegree(chord.bass, chord.bassAlteration), false, scale,
                                false);
        else if (style == 1 || style == 15)
        {
            text += PlainAccidental(chord.bassAlteration);
            text += UpperNumeral(chord.bass);
        }
        else if (style == 2 || style == 3)
            text += UpperNumeral(chord.bass);
    }
    // Taken before the voicing note is appended, which also keeps that note's letters out of the
    // accidental replacement below.
    result.nameLength = text.Length();

    if (request.showVoicing && (chord.voicingTable[0] != 0 || !chord.voicingPattern.IsEmpty()))
    {
        const PString pattern = VoicingPatternName(chord.VoicingNameText());
        if (!request.styled)
        {
            text += " [";
            text += pattern;
            text += "]";
        }
        else
        {
            const uint32_t inversionStyle = StyleSetting(chord_display_settings::kChordInversionStyle);
            const bool scaled = request.voicingTextScale != 1.0f;
            text += " ";
            if (scaled) text += PString::Format("[*%.1f]", static_cast<double>(request.voicingTextScale));
            text += ChordStyleOpenTags(inversionStyle);
            text += "(";
            text += pattern;
            text += scaled ? ")[/*]" : ")";
            text += ChordStyleCloseTags(inversionStyle);
        }
    }

    if (request.unicode && ReadTheorySetting(theory_settings::kUseUnicodeAccidentals) != 0)
    {
        // ♯ and ♭ take three bytes where # and b took one.
        const auto [inRoot, total] =
            UseUnicodeAccidentals(text, result.nameLength, result.rootLength, request.styled);
        // "Bb/Eb" has one replacement in the root and two in all, so the root grows from 2 to 4
        // bytes and the name from 5 to 9.
        result.rootLength += 2 * inRoot;
        result.nameLength += 2 * total;
    }
    return result;
}

} // namespace

PString ChordStyleOpenTags(uint32_t flags)
{
    PString tags;
    for (const StyleTag& tag : kStyleTags)
        if ((flags & tag.flag) != 0) tags += tag.open;
    return tags;
}

PString ChordStyleCloseTags(uint32_t flags)
{
    PString tags;
    for (const StyleTag& tag : kStyleTags)
        if ((flags & tag.flag) != 0) tags += tag.close;
    return tags;
}

// Gives the name without markup. Either length pointer may be null; the lengths are those after
// accidental replacement.
PString BasicChord::GetDisplayName(uint32_t style, const Scale* scale, bool showBass, bool withOctave,
                                   int* rootLength, bool unicode, bool showVoicing, int* nameLength)
{
    NameRequest request;
    request.styleCode = style;
    request.scale = scale;
    request.showBass = showBass;
    request.withOctave = withOctave;
    request.unicode = unicode;
    request.showVoicing = showVoicing;
    NameResult result = BuildName(*this, request);
    if (rootLength != nullptr) *rootLength = result.rootLength;
    if (nameLength != nullptr) *nameLength = result.nameLength;
    // A member of a local variable is not moved implicitly on return, hence the explicit move.
    return std::move(result.text);
}

PString BasicChord::GetDisplayNamePlain(uint32_t style, const Scale* scale, bool showBass, bool withOctave)
{
    return GetDisplayName(style, scale, showBass, withOctave, nullptr, false, false, nullptr);
}

PString BasicChord::GetFullName(uint32_t style, Scale* scale, bool showBass, bool withOctave, int* rootLength,
                                bool unicode, bool showVoicing, float voicingTextScale)
{
    // This changes the chord itself, so the root stays 0 after the call.
    if (root < 0) root = 0;
    // A bare voicing table is named on the chord itself, not on a converted copy.
    if (showVoicing) GetVoicingName();
    const uint32_t kind = style & 0xF;
    // True when the name may go through the scale's degrees: the chord already holds one, or the
    // style makes BuildName convert it. Other names skip the table check below.
    const bool namedByDegree = degreeMode != 0 || (kind != 0 && kind != 15);
    // The table must be brought up to date before BuildName looks up degrees, which is why this
    // method takes a scale it can modify.
    if (scale != nullptr && namedByDegree &&
        scale->traditionalNotation != ReadTheorySetting(theory_settings::kTraditionalNotation))
        scale->UpdateDegreeTable();

    NameRequest request;
    request.styleCode = style;
    request.scale = scale;
    request.showBass = showBass;
    request.withOctave = withOctave;
    request.unicode = unicode;
    request.showVoicing = showVoicing;
    request.styled = true;
    request.voicingTextScale = voicingTextScale;
    NameResult result = BuildName(*this, request);
    if (rootLength != nullptr) *rootLength = result.rootLength;
    return std::move(result.text);
}
