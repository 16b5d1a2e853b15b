/*
 * Writes one guitar track as a MusicXML score with a tablature staff. ConvertGuitarTrackToMusicXML
 * drives it: the track's rendered notes are flattened into one sorted list in divisions, chord
 * symbols are gathered from the song's slots, and the measures are then written in rising order.
 * For each measure the notes that sound in it are split into voices, clipped at the bar lines and
 * joined by ties, with rests filling the gaps. The working list is changed along the way, as a
 * start just before a bar line moves onto it, so the order of the measures matters. The time
 * signature and tempo at the song's start hold for the whole score.
 */
#include "fileio/MusicXMLGuitarExport.h"

#include "framework/LocaleFreeNumbers.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/GuitarPositionWord.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Divisions per quarter note, also declared in the first measure. 24 divides by both 8 and 3, so a
// 32nd note (3) and an eighth triplet (8) are whole numbers.
constexpr int kDivisions = 24;
// Notes with this bit in their flags are left out of the export.
constexpr uint32_t kSkippedNoteFlag = 0x80000;
constexpr int kHighestExportedPitch = 120;

// Steps and alters are read as a pair by pitch class: 1 is C with alter 1 in the sharp tables and
// D with alter -1 in the flat ones.
constexpr std::array<const char*, 12> kSharpSteps = {"C", "C", "D", "D", "E", "F",
                                                     "F", "G", "G", "A", "A", "B"};
constexpr std::array<int, 12> kSharpAlters = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
constexpr std::array<const char*, 12> kFlatSteps = {"C", "D", "D", "E", "E", "F",
                                                    "G", "G", "A", "A", "B", "B"};
constexpr std::array<int, 12> kFlatAlters = {0, -1, 0, -1, 0, 0, -1, 0, -1, 0, -1, 0};
// Indexed by the finger stored with a note; a value past the end, such as the default 255, means
// that no fingering is written.
constexpr std::array<const char*, 5> kFingerNames = {"p", "i", "m", "a", "c"};

void AppendF(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats one short piece and appends it. A single call adds at most 511 bytes, and text beyond
// that is cut; vsnprintf returns the full length even then, hence the min. A formatting error
// returns a negative number and appends nothing.
void AppendF(std::string& out, const char* format, ...)
{
    char buffer[512];
    const locale_free::NumericScope numbers; // a file: a dot as the decimal mark
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) out.append(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1)));
}

PString ToPString(const std::string& text)
{
    return PString(text.data(), static_cast<int>(text.size()));
}

// The second remainder is for negative values, for which % gives a result of 0 or less: -1 becomes
// 11.
int PitchClass(int pitch)
{
    return ((pitch % 12) + 12) % 12;
}

// Ticks (256 per quarter) to divisions, the nearest division with halves rounded up. Wide enough for any
// tick a phrase start plus a note start can reach.
int ToDivisions(int64_t ticks)
{
    // 64 ticks, a 16th, give (1536 + 128) >> 8 = 6 divisions, and 16 ticks, exactly 1.5 divisions,
    // round up to 2. Clamping to half the int range lets a start and a length be added without
    // overflow.
    const int64_t d = (ticks * kDivisions + 128) >> 8;
    return static_cast<int>(std::clamp<int64_t>(d, INT_MIN / 2, INT_MAX / 2));
}

// A float to int as a cast does it, without the undefined results out of range.
int ClampedInt(float value)
{
    // NaN compares false with everything, so it needs its own test. 2147483520 is the largest
    // float below 2^31; the next one up no longer fits an int.
    if (std::isnan(value)) return 0;
    if (value >= 2147483520.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(value);
}

// The scale at the song's start decides the spelling of the whole track's notes. Without a song or
// a scale the notes are spelled with sharps.
bool UsesFlats(Track* track)
{
    if (track == nullptr || track->GetSong() == nullptr) return false;
    const Scale* scale = track->GetSong()->GetScaleAt(0);
    return scale != nullptr && scale->PrefersFlats() == 1;
}

// How the tuning's strings map onto tablature lines and string numbers. Line 1 is the bottom line and
// string 1 the top one; the end of the tuning list with the higher open note is the top, so a list written
// high to low is laid out as one written low to high.
struct TabLayout
{
    // Must stay declared before highFirst, whose initialiser reads it; members are initialised in
    // the order of their declaration.
    int strings = 0;
    bool highFirst = false;

    explicit TabLayout(const guitar_tuning& tuning)
        : strings(tuning.Strings()), highFirst(strings > 1 && tuning.notes[0] > tuning.notes[strings - 1])
    {
    }
    // The tuning index of line k (1-based).
    int IndexOfLine(int line) const { return highFirst ? strings - line : line - 1; }
    // The string number of a tuning index; 0 for an index the tuning does not have.
    int StringNumber(int index) const
    {
        // With six strings listed low to high, index 0 is string 6 and index 5 is string 1; listed
        // high to low, index 0 is string 1. The 0 for an unknown index makes AppendNote leave out
        // the tablature position.
        if (index < 0 || index >= strings) return 0;
        return highFirst ? index + 1 : strings - index;
    }
};

// A note in the export's own units: start and length are divisions, and start counts from the
// beginning of the song. A string or fret of -1 means that no position is known.
struct WorkNote
{
    int start = 0;
    int length = 0;
    int pitch = 0;
    float expr = 1.0f;
    int8_t string = -1;
    int8_t fret = -1;
    uint8_t finger = 255;

    // Exclusive: a note of 0 + 24 ends at 24, where the next one may start without overlapping.
    int End() const { return start + length; }
};

// Whether an earlier note a and a later note b of the list sound together.
bool Overlap(const WorkNote& a, const WorkNote& b)
{
    // A zero-length note has no inside for b to start in, so it is tested as a point lying within
    // b.
    if (a.length == 0) return a.start >= b.start && a.start < b.End();
    if (b.start >= a.start && b.start < a.End()) return true;
    // Notes that merely touch, 0 to 24 and 24 to 48, do not overlap and can share a voice. A
    // zero-length b exactly at the end of a does count as overlapping.
    return b.End() > a.start && (b.End() <= a.End() || b.start < a.End());
}

// Every note the export writes, in divisions, sorted by start and then pitch.
std::vector<WorkNote> CollectNotes(Track* track)
{
    // Reads the rendered notes, so the caller has to bring the track up to date first. Notes from
    // all phrases land in one list, and phrases that overlap in time simply interleave.
    std::vector<WorkNote> notes;
    for (const PhraseInstance* phrase : track->phrases)
    {
        const PhraseNoteList& list = phrase->rendered_notes;
        for (int i = 0; i < list.CountEvents(); ++i)
        {
            const PhraseNoteEvent& e = list.EventAt(i);
            if (e.IsDeleted()) continue;
            // The cast to an unsigned type turns a negative pitch into a large number, so one
            // comparison rejects pitches below 0 as well as those above 120.
            if (static_cast<uint16_t>(e.note_rendered) > kHighestExportedPitch ||
                (e.flags & kSkippedNoteFlag) != 0)
                continue;
            WorkNote n;
            // Event starts count from their phrase, so the phrase's start is added, in 64 bits to
            // keep the sum from overflowing. Rounding the sum once avoids adding up two rounding
            // errors.
            n.start = ToDivisions(static_cast<int64_t>(e.start) + phrase->start);
            n.length = ToDivisions(e.length);
            n.pitch = e.note_rendered;
            n.expr = e.expr;
            const uint32_t word = guitar_word::Get(e);
            n.string = guitar_word::String(word);
            n.fret = guitar_word::Fret(word);
            n.finger = guitar_word::Finger(word);
            notes.push_back(n);
        }
    }
    // Voice splitting and measure writing rely on the rising starts. Being stable, the sort keeps
    // notes of equal start and pitch in the order of their phrases.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const WorkNote& a, const WorkNote& b)
                     { return a.start != b.start ? a.start < b.start : a.pitch < b.pitch; });
    return notes;
}

// Spreads the measure's notes (indices into the working list, in list order) over voices by bands of
// pitch that hold no two overlapping notes.
std::vector<std::vector<size_t>> SplitIntoVoices(const std::vector<WorkNote>& notes,
                                                 const std::vector<size_t>& collected)
{
    // Works from the bottom up with one rising upper bound. For pitches 40, 52 and 55 sounding
    // together, the bound climbs to 51 before 52 would overlap 40, giving voice {40}; it goes on
    // to 54 for {52}, and then past the highest pitch for {55}. The caller passes a list that
    // isn't empty, or lowest and highest would keep their start values.
    int lowest = INT_MAX;
    int highest = INT_MIN;
    for (size_t k : collected)
    {
        lowest = std::min(lowest, notes[k].pitch);
        highest = std::max(highest, notes[k].pitch);
    }
    std::vector<bool> assigned(collected.size(), false);
    size_t remaining = collected.size();
    // The lower bound never moves; notes already given to a voice are kept out by the assigned
    // flags instead.
    const int g = lowest;
    int i = g + 1;

    // Works on slots, positions in collected, and not on indices into notes, because the assigned
    // flags are kept per slot.
    auto inBand = [&](size_t slot, int upper)
    {
        const int pitch = notes[collected[slot]].pitch;
        return !assigned[slot] && pitch >= g && pitch <= upper;
    };
    auto bandHasOverlap = [&](int upper)
    {
        // Tests each pair once, the earlier slot as a and the later as b, the order that Overlap
        // expects.
        for (size_t a = 0; a < collected.size(); ++a)
        {
            if (!inBand(a, upper)) continue;
            for (size_t b = a + 1; b < collected.size(); ++b)
                if (inBand(b, upper) && Overlap(notes[collected[a]], notes[collected[b]])) return true;
        }
        return false;
    };

    std::vector<std::vector<size_t>> voices;
    while (remaining > 0)
    {
        while (i <= highest)
        {
            if (bandHasOverlap(i))
            {
                // Steps back to the last bound that held no overlap. The next voice starts from
                // this same bound, now without the notes just taken.
                --i;
                break;
            }
            ++i;
        }
        std::vector<size_t> voice;
        for (size_t slot = 0; slot < collected.size(); ++slot)
            if (inBand(slot, i)) voice.push_back(slot);
        // The band is empty when the next pitch up has two overlapping notes of its own, which no
        // bound on pitch can part. Everything left then goes into one voice, which also makes sure
        // that the loop ends.
        if (voice.empty())
        {
            for (size_t slot = 0; slot < collected.size(); ++slot)
                if (!assigned[slot]) voice.push_back(slot);
        }
        // Turns each slot into its index in the working list while marking it as taken; the
        // reference writes the result back into the voice.
        for (size_t& slot : voice)
        {
            assigned[slot] = true;
            --remaining;
            slot = collected[slot];
        }
        voices.push_back(std::move(voice));
    }
    return voices;
}

// The compact form changes only the line breaks. The duration is a copy here, because
// MusicXMLDurationBlock writes the rounded value back into its argument.
void AppendRest(std::string& out, int duration, int voice, bool compact)
{
    out += compact ? "      <note><rest/>\n" : "      <note>\n        <rest/>\n";
    out += MusicXMLDurationBlock(duration, voice, nullptr).String();
    out += "      </note>\n";
}

// Writes the part of a note that lies in one measure: length is that clipped part, continued says
// that it began in an earlier measure, and cut that it goes on into the next. Length is taken by
// value, so the rounding in MusicXMLDurationBlock doesn't reach the caller, which still advances
// by the exact length.
void AppendNote(std::string& out, const WorkNote& note, int length, bool continued, bool cut, int voice,
                const TabLayout& layout, Track* track)
{
    // MusicXML gives dynamics in percent of a forte at velocity 90, so an expr of 1.0 becomes 127
    // / 90, or 141, beside the velocity 127 that picks the mark. At 0.5 the two are 70 and 63, and
    // the mark is "mp".
    const int q = ClampedInt(note.expr * 141.111115f);
    const int v = ClampedInt(note.expr * 127.0f);
    out += "      <direction>\n        <direction-type>\n          <dynamics>\n            <";
    out += MusicXMLDynamicMark(static_cast<uint8_t>(v)).String();
    out += "/>\n          </dynamics>\n        </direction-type>\n";
    AppendF(out, "        <sound dynamics=\"%u\"/>\n", static_cast<unsigned>(q));
    out += "      </direction>\n";
    AppendF(out, "      <note dynamics=\"%u\" end-dynamics=\"%u\">\n", static_cast<unsigned>(q),
            static_cast<unsigned>(q));
    out += MusicXMLPitch(note.pitch, track).String();
    // The middle measure of a long note needs both ties, the stop before the start. These tie
    // elements concern the sound; the tied elements among the notations below draw the curves.
    const char* tie = continued && cut ? "        <tie type=\"stop\"/>\n        <tie type=\"start\"/>\n"
                      : continued      ? "        <tie type=\"stop\"/>\n"
                      : cut            ? "        <tie type=\"start\"/>\n"
                                       : nullptr;
    out += MusicXMLDurationBlock(length, voice, tie).String();
    out += "        <notations>\n";
    // String and fret are written only together and only when both are known; otherwise the note
    // carries its pitch alone.
    const int stringNumber = layout.StringNumber(note.string);
    if (stringNumber > 0 && note.fret >= 0)
    {
        out += "          <technical>\n";
        AppendF(out, "            <string>%d</string>\n", stringNumber);
        AppendF(out, "            <fret>%d</fret>\n", note.fret);
        if (note.finger < kFingerNames.size())
            AppendF(out, "            <fingering>%s</fingering>\n", kFingerNames[note.finger]);
        out += "          </technical>\n";
    }
    if (continued) out += "          <tied type=\"stop\"/>\n";
    if (cut) out += "          <tied type=\"start\"/>\n";
    out += "        </notations>\n";
    out += "      </note>\n";
}

// One measure's notes: collects them (moving starts just before the bar line onto it), then writes each
// voice padded to the whole measure, voices separated by a backup.
void AppendMeasureContent(std::string& out, std::vector<WorkNote>& notes, int c, int d, int w,
                          const TabLayout& layout, Track* track)
{
    // The measure covers the divisions from c up to but not including d, and w is its width.
    // Indices are collected rather than copies, since the notes stay in the shared working list.
    std::vector<size_t> collected;
    for (size_t k = 0; k < notes.size(); ++k)
    {
        WorkNote& n = notes[k];
        // With a first measure of 0 to 96, a start at 94 or 95 becomes 96. The change stays in the
        // list, so the next measure finds the note as its own, and no tied sliver of one or two
        // divisions is left before the bar line. The length is unchanged.
        if (n.start >= d - 2 && n.start < d) n.start = d;
        // Collected are the notes that start in this measure and those held over from earlier
        // ones, whose end lies past c.
        const bool startsInside = n.start >= c && n.start < d;
        if (startsInside || (n.End() > c && (n.End() <= d || n.start < d))) collected.push_back(k);
    }
    // SplitIntoVoices needs at least one note, so an empty measure is finished here with one rest
    // in voice 1.
    if (collected.empty())
    {
        AppendRest(out, w, 1, false);
        return;
    }

    const std::vector<std::vector<size_t>> voices = SplitIntoVoices(notes, collected);
    for (size_t v = 0; v < voices.size(); ++v)
    {
        const int voice = static_cast<int>(v) + 1;
        // The position in the measure that the voice has been written up to; gaps between it and
        // the next note become rests.
        int p = c;
        for (size_t k : voices[v])
        {
            const WorkNote& n = notes[k];
            int s = n.start;
            int l = n.length;
            // Take a note of start 90 and length 120 with measures of 96. The first measure writes
            // 6 divisions and a tie start, the second 114 clipped to 96 with both ties, and the
            // third the remaining 18 with a tie stop: 120 in all.
            const bool continued = s < c;
            if (continued)
            {
                l -= c - s;
                s = c;
            }
            const bool cut = s + l > d;
            if (cut) l = d - s;
            if (p < s)
            {
                // The rest moves the position too, or every later rest of the voice would be too long.
                AppendRest(out, s - p, voice, false);
                p = s;
            }
            AppendNote(out, n, l, continued, cut, voice, layout, track);
            p += l;
        }
        // Fills the voice up to the bar line. The backup below goes back by the full width w and
        // lands on the measure's start only if the voice has reached its end.
        if (p < d) AppendRest(out, d - p, voice, true);
        // The next voice starts again at the beginning of the measure. After the last voice there
        // is no backup, so the following measure continues from the bar line.
        if (v + 1 < voices.size())
            AppendF(out, "      <backup>\n        <duration>%d</duration>\n      </backup>\n", w);
    }
}

// ---- chord symbols

struct ChordKind
{
    uint16_t intervals; // bit n: n semitones above the root, the root's bit included
    // The text of the MusicXML kind element, written as it stands.
    const char* kind;
};

// Folds the semitones into one octave, so a ninth (14) sets bit 2 and a thirteenth (21) bit 9. The
// table can list chords in their usual spread form and still compare with one integer.
constexpr uint16_t Set(std::initializer_list<int> semitones)
{
    uint16_t bits = 0;
    for (int s : semitones)
        bits = static_cast<uint16_t>(bits | 1u << (s % 12));
    return bits;
}

// Chords that a MusicXML kind names exactly; anything else is "other" with the chord's own symbol.
constexpr ChordKind kChordKinds[] = {
    {Set({0, 4, 7}), "major"},
    {Set({0, 3, 7}), "minor"},
    {Set({0, 4, 8}), "augmented"},
    {Set({0, 3, 6}), "diminished"},
    {Set({0, 4, 7, 10}), "dominant"},
    {Set({0, 4, 7, 11}), "major-seventh"},
    {Set({0, 3, 7, 10}), "minor-seventh"},
    {Set({0, 3, 6, 9}), "diminished-seventh"},
    {Set({0, 4, 8, 10}), "augmented-seventh"},
    {Set({0, 3, 6, 10}), "half-diminished"},
    {Set({0, 3, 7, 11}), "major-minor"},
    {Set({0, 4, 7, 9}), "major-sixth"},
    {Set({0, 3, 7, 9}), "minor-sixth"},
    {Set({0, 4, 7, 10, 14}), "dominant-ninth"},
    {Set({0, 4, 7, 11, 14}), "major-ninth"},
    {Set({0, 3, 7, 10, 14}), "minor-ninth"},
    {Set({0, 4, 7, 10, 14, 17}), "dominant-11th"},
    {Set({0, 7, 10, 14, 17}), "dominant-11th"},
    {Set({0, 4, 7, 11, 14, 17}), "major-11th"},
    {Set({0, 3, 7, 10, 14, 17}), "minor-11th"},
    {Set({0, 4, 7, 10, 14, 17, 21}), "dominant-13th"},
    {Set({0, 4, 7, 10, 14, 21}), "dominant-13th"},
    {Set({0, 4, 7, 11, 14, 17, 21}), "major-13th"},
    {Set({0, 4, 7, 11, 14, 21}), "major-13th"},
    {Set({0, 3, 7, 10, 14, 17, 21}), "minor-13th"},
    {Set({0, 2, 7}), "suspended-second"},
    {Set({0, 5, 7}), "suspended-fourth"},
    {Set({0, 7}), "power"},
};

// Only an exact match counts: 0, 4, 7 gives the bits of "major", but 0, 4, 7, 14 equals no row and
// becomes "other". The root's bit is not added here, so the chord's interval list has to contain 0
// for a row to match.
const char* ChordKindName(const BasicChord& chord)
{
    uint16_t bits = 0;
    for (int k = 0; k < chord.intervals.Count(); ++k)
        bits = static_cast<uint16_t>(bits | 1u << PitchClass(chord.intervals[k]));
    for (const ChordKind& entry : kChordKinds)
        if (entry.intervals == bits) return entry.kind;
    return "other";
}

// The first of the chord's short names ("m7" of "m7, min7"): the text written after the root.
std::string ChordSuffix(const BasicChord& chord)
{
    // Without a comma, find gives npos and substr takes the whole text; no names at all give an
    // empty suffix.
    const std::string_view names = chord.shortNames.View();
    return std::string(names.substr(0, names.find(',')));
}

// The element name, "root" or "bass", becomes the prefix of both tags. Pitch class 10 is written
// as B with alter -1 or A with alter 1; a natural note gets no alter element.
void AppendStep(std::string& out, const char* element, int pitchClass, bool flats)
{
    const int pc = PitchClass(pitchClass);
    const int alter = flats ? kFlatAlters[static_cast<size_t>(pc)] : kSharpAlters[static_cast<size_t>(pc)];
    AppendF(out, "<%s-step>%s</%s-step>", element,
            flats ? kFlatSteps[static_cast<size_t>(pc)] : kSharpSteps[static_cast<size_t>(pc)], element);
    if (alter != 0) AppendF(out, "<%s-alter>%d</%s-alter>", element, alter, element);
}

// A finished harmony element with the place it belongs to, so that writing a measure only has to
// append the text.
struct ChordSymbol
{
    int measure = 0; // 0-based
    int offset = 0;  // divisions from the measure's start
    std::string text;
};

// One harmony element per chord slot with a chord, in the measure its start rounds into.
std::vector<ChordSymbol> CollectChordSymbols(Song* song, int w, int measures)
{
    // Appends in the order of the song's leaves. The writer passes through the result once, going
    // forward, so the measures have to rise along the list.
    std::vector<ChordSymbol> symbols;
    TList<SongFragment*> leaves;
    song->CollectLeafFragments(leaves);
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (const SongFragment* leaf : leaves)
        spans.emplace_back(leaf->start, leaf->length);
    for (const auto& [start, length] : spans)
    {
        if (length <= 0) continue;
        const BasicChord* found = song->GetChordAt(start);
        if (found == nullptr || !SongFragment::IsChordSet(*found)) continue;
        // A copy, because resolving a scale degree changes the chord and the song's own must stay
        // as it is.
        BasicChord chord(*found);
        const Scale* scale = song->GetScaleAt(start);
        // A chord stored relative to the scale has to be resolved first, as the root and bass
        // below are read as pitch classes.
        if (chord.degreeMode != 0 && scale != nullptr) chord.ResolveScaleDegree(scale);
        const bool flats = scale != nullptr && scale->PrefersFlats() == 1;

        // In 4/4, where w is 96, a slot at tick 1536 is division 144: measure 1, counted from 0,
        // with offset 48. Since rounding comes before the division by w, a start a hair before a
        // bar line goes to the next measure.
        const int division = ToDivisions(start);
        const int measure = division / w;
        if (measure >= measures) continue;
        ChordSymbol symbol;
        symbol.measure = measure;
        symbol.offset = division - measure * w;
        std::string& out = symbol.text;
        out += "      <harmony>\n        <root>";
        AppendStep(out, "root", chord.root + chord.rootAlteration, flats);
        out += "</root>\n";
        AppendF(out, "        <kind text=\"%s\">%s</kind>\n",
                MusicXMLEscape(ChordSuffix(chord).c_str()).String(), ChordKindName(chord));
        // A bass below 0 means none. One of the same pitch class as the root is left out too,
        // because C over C is plain C; only a different bass, as in C/E, is written.
        if (chord.bass >= 0 &&
            PitchClass(chord.bass + chord.bassAlteration) != PitchClass(chord.root + chord.rootAlteration))
        {
            out += "        <bass>";
            AppendStep(out, "bass", chord.bass + chord.bassAlteration, flats);
            out += "</bass>\n";
        }
        if (symbol.offset != 0) AppendF(out, "        <offset>%d</offset>\n", symbol.offset);
        out += "      </harmony>\n";
        symbols.push_back(std::move(symbol));
    }
    return symbols;
}

// Gives the local date as year-month-day, the form the encoding-date element takes. localtime_r
// fills a buffer of its own, so exports on several threads don't share one.
std::string LocalDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}
} // namespace

// Finds the largest note value not longer than the duration and rounds the duration down to it: 30
// becomes 24, a plain quarter, and 17 becomes 16, a quarter triplet. dotsOrActual has two
// meanings: with normalNotes 0 it counts dots, otherwise it is the 3 of "3 in the time of 2".
// Anything below 2, zero and negative values included, becomes a 64th triplet of 1.
PString MusicXMLNoteType(int& duration, int& dotsOrActual, int& normalNotes)
{
    struct Row
    {
        int from; // the row applies from this duration up to the previous row's start
        const char* type;
        int dots;
        bool triplet;
        int value; // the duration the type stands for
    };
    // The first row that fits wins, so the rows must stay in falling order. Triplet values are two
    // thirds of the plain ones: 16 for a quarter of 24, 8 for an eighth of 12.
    static constexpr Row kRows[] = {
        {336, "breve", 2, false, 336}, {288, "breve", 1, false, 288}, {192, "breve", 0, false, 192},
        {168, "whole", 2, false, 168}, {144, "whole", 1, false, 144}, {96, "whole", 0, false, 96},
        {84, "half", 2, false, 84},    {72, "half", 1, false, 72},    {48, "half", 0, false, 48},
        {42, "quarter", 2, false, 42}, {36, "quarter", 1, false, 36}, {24, "quarter", 0, false, 24},
        {18, "eighth", 1, false, 18},  {16, "quarter", 0, true, 16},  {12, "eighth", 0, false, 12},
        {9, "16th", 1, false, 9},      {8, "eighth", 0, true, 8},     {6, "16th", 0, false, 6},
        {4, "16th", 0, true, 4},       {3, "32nd", 0, false, 3},      {2, "32nd", 0, true, 2},
        {INT_MIN, "64th", 0, true, 1},
    };
    for (const Row& row : kRows)
    {
        if (duration < row.from) continue;
        duration = row.value;
        dotsOrActual = row.triplet ? 3 : row.dots;
        normalNotes = row.triplet ? 2 : 0;
        return PString(row.type);
    }
    return PString(); // not reached: the last row takes everything
}

// On return, duration holds the value of the written note type, which can be smaller than what
// came in; callers that need the exact value pass a copy.
PString MusicXMLDurationBlock(int& duration, int voice, const char* extra)
{
    std::string out;
    // Written before MusicXMLNoteType rounds the value, so the element keeps the exact duration
    // and only the drawn type is approximate. The order duration, ties, voice, type is the one
    // MusicXML prescribes.
    AppendF(out, "        <duration>%d</duration>\n", duration);
    if (extra != nullptr) out += extra;
    AppendF(out, "        <voice>%d</voice>\n", voice);
    int dotsOrActual = 0;
    int normalNotes = 0;
    const PString type = MusicXMLNoteType(duration, dotsOrActual, normalNotes);
    AppendF(out, "        <type>%s</type>\n", type.String());
    // A normalNotes other than 0 marks a triplet, and dotsOrActual is then the number of notes
    // played, not a count of dots.
    if (normalNotes != 0)
    {
        out += "        <time-modification>\n";
        AppendF(out, "         <actual-notes>%d</actual-notes>\n", dotsOrActual);
        AppendF(out, "         <normal-notes>%d</normal-notes>\n", normalNotes);
        out += "        </time-modification>\n";
    }
    else if (dotsOrActual == 1)
        out += "        <dot/>\n";
    else if (dotsOrActual == 2)
        out += "        <dot/><dot/>\n";
    return ToPString(out);
}

// Pitch 60 is C in octave 4, and 61 is C with alter 1 or, with flats, D with alter -1, in the same
// octave. The octave division rounds toward zero, so pitches must not be negative; CollectNotes
// lets only 0 to 120 through.
PString MusicXMLPitch(int pitch, Track* track)
{
    const bool flats = UsesFlats(track);
    const size_t pc = static_cast<size_t>(PitchClass(pitch));
    const int alter = flats ? kFlatAlters[pc] : kSharpAlters[pc];
    std::string out = "        <pitch>\n";
    AppendF(out, "          <step>%s</step>\n", flats ? kFlatSteps[pc] : kSharpSteps[pc]);
    if (alter != 0) AppendF(out, "          <alter>%d</alter>\n", alter);
    AppendF(out, "          <octave>%d</octave>\n", pitch / 12 - 1);
    out += "        </pitch>\n";
    return ToPString(out);
}

PString MusicXMLStaffDetails(Track* track)
{
    const guitar_tuning& tuning = track->guitarSetup.tuning;
    const TabLayout layout(tuning);
    std::string out = "        <staff-details>\n";
    AppendF(out, "          <staff-lines>%d</staff-lines>\n", layout.strings);
    for (int line = 1; line <= layout.strings; ++line)
    {
        const int t = tuning.notes[layout.IndexOfLine(line)];
        const size_t pc = static_cast<size_t>(PitchClass(t));
        std::string text;
        if (kSharpAlters[pc] != 0)
            AppendF(text,
                    "<tuning-step>%s</tuning-step><tuning-alter>%d</tuning-alter><tuning-octave>%d</"
                    "tuning-octave>",
                    kSharpSteps[pc], kSharpAlters[pc], t / 12 - 1);
        else
            AppendF(text, "<tuning-step>%s</tuning-step><tuning-octave>%d</tuning-octave>", kSharpSteps[pc],
                    t / 12 - 1);
        AppendF(out, "          <staff-tuning line=\"%d\">%s</staff-tuning>\n", line, text.c_str());
    }
    out += "        </staff-details>\n";
    return ToPString(out);
}

// Each limit belongs to the softer mark: 64 is still "mp" and 65 is "mf". Values below 0 give
// "ppp" and those above 119 "fff".
PString MusicXMLDynamicMark(int velocity)
{
    if (velocity <= 15) return PString("ppp");
    if (velocity <= 32) return PString("pp");
    if (velocity <= 48) return PString("p");
    if (velocity <= 64) return PString("mp");
    if (velocity <= 80) return PString("mf");
    if (velocity <= 104) return PString("f");
    if (velocity <= 119) return PString("ff");
    return PString("fff");
}

// Works byte by byte, and null counts as empty text. The bytes of multi-byte UTF-8 characters pass
// unchanged: the test casts to unsigned, as a signed char would make them negative and drop them
// as control characters.
PString MusicXMLEscape(const char* text)
{
    std::string out;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c)
    {
        switch (*c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // Control characters other than tab and line ends are not allowed in XML 1.0 at all.
            if (static_cast<unsigned char>(*c) >= 0x20 || *c == '\t' || *c == '\n' || *c == '\r') out += *c;
            break;
        }
    }
    return ToPString(out);
}

// A null track gives an empty string. A track without a song, or a song of length 0, still gives a
// complete document, but its part holds no measures.
PString ConvertGuitarTrackToMusicXML(Track* track, const MusicXMLExportOptions& options)
{
    if (track == nullptr) return PString();
    Song* song = track->GetSong();

    TimeSignature signature = TimeSignature::FourFour();
    int tempo = 120;
    int32_t songLength = 0;
    if (song != nullptr)
    {
        signature = song->GetTimeSignatureAt(0);
        // Adding 0.1 before the floor lifts a tempo just short of a whole number, 119.95 to 120,
        // while 119.5 still becomes 119.
        tempo = ClampedInt(std::floor(song->GetTempoAt(0) + 0.1f));
        if (song->GetRootFragment() != nullptr) songLength = song->GetRootFragment()->length;
    }
    const int32_t barTicks = signature.TicksPerBar();
    // The measure's width in divisions: 1024 ticks of 4/4 give 96, and 768 of 3/4 give 72.
    const int w = (barTicks * kDivisions) >> 8;

    // Stale notes are rendered first (and a guitar track's positions recomputed with them).
    if (song != nullptr) track->Update();
    // Has to follow the update, since it copies the rendered notes; later changes to the track
    // don't reach this list.
    std::vector<WorkNote> notes = CollectNotes(track);

    // Rounds up, so a started bar counts as a whole one: 2500 ticks in bars of 1024 give 3
    // measures. The sum is made in 64 bits to keep a very long song from overflowing.
    const int measures =
        songLength > 0 ? static_cast<int>((static_cast<int64_t>(barTicks) + songLength - 1) / barTicks) : 0;
    std::vector<ChordSymbol> chordSymbols;
    if (options.chordSymbols && song != nullptr && measures > 0)
        chordSymbols = CollectChordSymbols(song, w, measures);

    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
           "\"http://www.musicxml.org/dtds/partwise.dtd\">\n";
    out += "<score-partwise version=\"3.1\">\n";
    out += "  <identification>\n    <encoding>\n      <software>";
    out += MusicXMLEscape("Velquor 6.2.0").String();
    out += "</software>\n      <encoding-date>";
    out += LocalDate();
    out += "</encoding-date>\n    </encoding>\n  </identification>\n";
    out += "  <part-list>\n"
           "    <score-part id=\"P1\">\n"
           "      <part-name>Guitar</part-name>\n"
           "      <score-instrument id=\"P1-I1\">\n"
           "        <instrument-name>Guitar</instrument-name>\n"
           "        <instrument-sound>pluck.guitar.acoustic</instrument-sound>\n"
           "      </score-instrument>\n"
           "    </score-part>\n"
           "  </part-list>\n"
           "  <part id=\"P1\">\n";

    const TabLayout layout(track->guitarSetup.tuning);
    // Moves forward only, across all measures, so each chord symbol is looked at once.
    size_t nextSymbol = 0;
    for (int m = 1; m <= measures; ++m)
    {
        AppendF(out, "    <measure number=\"%d\">\n", m);
        // Attributes and tempo hold until they are changed, so stating them in the first measure
        // is enough for the rest.
        if (m == 1)
        {
            out += "      <attributes>\n";
            AppendF(out, "        <divisions>%d</divisions>\n", kDivisions);
            // No key signature is written; the accidentals come from the alter of each pitch.
            out += "        <key><fifths>0</fifths></key>\n";
            AppendF(out, "        <time><beats>%d</beats><beat-type>%d</beat-type></time>\n",
                    signature.numerator, signature.denominator);
            out += "        <clef><sign>TAB</sign><line>5</line></clef>\n";
            out += MusicXMLStaffDetails(track).String();
            out += "      </attributes>\n";
            out += "      <direction>\n        <direction-type>\n          <metronome>\n"
                   "            <beat-unit>quarter</beat-unit>\n";
            AppendF(out, "            <per-minute>%d</per-minute>\n", tempo);
            out += "          </metronome>\n        </direction-type>\n";
            AppendF(out, "        <sound tempo=\"%d\"/>\n", tempo);
            out += "      </direction>\n";
        }
        // Harmony offsets count from the measure's start, where every symbol is written.
        for (; nextSymbol < chordSymbols.size() && chordSymbols[nextSymbol].measure < m; ++nextSymbol)
            if (chordSymbols[nextSymbol].measure == m - 1) out += chordSymbols[nextSymbol].text;
        // Depends on the measures before it having been written, because a start moved onto the
        // bar line there belongs to this one.
        AppendMeasureContent(out, notes, (m - 1) * w, m * w, w, layout, track);
        out += "    </measure>\n";
    }
    out += "  </part>\n";
    out += "</score-partwise>\n";
    return ToPString(out);
}
