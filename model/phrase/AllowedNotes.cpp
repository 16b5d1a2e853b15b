#include "model/phrase/AllowedNotes.h"

#include "model/phrase/PhraseNoteEvent.h"
#include "theory/PitchClass.h"
#include "theory/ScaleNameLists.h"
#include "theory/TheorySettings.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace
{
using Event = PhraseNoteEvent;

constexpr uint32_t kChordToneItem = Event::kChordTone | Event::kFromTop;      // 0x201
constexpr uint32_t kOptionalChordTone = kChordToneItem | Event::kNonExistent; // 0x301
constexpr int kLetterSemitones[7] = {9, 11, 0, 2, 4, 5, 7};                   // A B C D E F G

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsRoman(char c)
{
    return c == 'I' || c == 'V' || c == 'X' || c == 'i' || c == 'v' || c == 'x';
}

// Reads the text from left to right; any step that finds something outside the grammar marks it broken.
class Reader
{
public:
    explicit Reader(std::string_view text) : fText(text) {}

    bool AtEnd() const { return fPos >= fText.size(); }
    char Peek(size_t ahead = 0) const { return fPos + ahead < fText.size() ? fText[fPos + ahead] : '\0'; }
    void Skip(size_t n = 1) { fPos = std::min(fText.size(), fPos + n); }

    // An optional sign and the digits after it; a missing number reads as 0. Held within int.
    int Number()
    {
        bool negative = false;
        if (Peek() == '+' || Peek() == '-')
        {
            negative = Peek() == '-';
            Skip();
        }
        long long value = 0;
        while (IsDigit(Peek()))
        {
            value = std::min<long long>(value * 10 + (Peek() - '0'), INT_MAX);
            Skip();
        }
        return static_cast<int>(negative ? -value : value);
    }

    // The run of roman letters at the cursor as 1 … 24 (0 when not in the list).
    int Roman()
    {
        const size_t start = fPos;
        while (IsRoman(Peek()))
            Skip();
        const std::string run(fText.substr(start, fPos - start));
        return ParseRomanNumeral(run.c_str());
    }

    // Suffixes in their order: an octave, steps, semitones, each at most once.
    void Suffixes(Event& e)
    {
        if ((Peek() == '+' || Peek() == '-') && IsDigit(Peek(1)))
        {
            // An octave if "oct" follows the number, otherwise a semitone suffix.
            const size_t mark = fPos;
            const int value = Number();
            if (fText.substr(fPos, 3) == "oct" || fText.substr(fPos, 3) == "OCT")
            {
                Skip(3);
                e.oct = static_cast<int8_t>(std::clamp(value, -128, 127));
            }
            else
            {
                fPos = mark;
            }
        }
        if ((Peek() == '+' || Peek() == '-') && IsRoman(Peek(1)))
        {
            const bool negative = Peek() == '-';
            Skip();
            const int value = Roman();
            e.steps = static_cast<int8_t>(negative ? -value : value);
        }
        if ((Peek() == '+' || Peek() == '-') && IsDigit(Peek(1)))
            e.semi = static_cast<int8_t>(std::clamp(Number(), -128, 127));
    }

    // One item at the cursor; false when it breaks the grammar.
    bool Item(TArray<Event>& notes)
    {
        Event e;
        const char c = Peek();
        bool relative = true;
        if (c == '#')
        {
            Skip();
            const int n = Number();
            e.flags = kChordToneItem;
            e.note_index = static_cast<int8_t>(std::clamp(n >= 0 ? n - 1 : n, -128, 127));
        }
        else if (c == '(' && Peek(1) == '#')
        {
            Skip(2);
            const int n = Number();
            if (Peek() != ')') return false;
            Skip();
            e.flags = kOptionalChordTone;
            e.note_index = static_cast<int8_t>(std::clamp(n >= 0 ? n - 1 : n, -128, 127));
        }
        else if ((c == 'B' || c == 'b') && !IsNoteName())
        {
            Skip();
            e.flags = Event::kBass;
            e.note_index = -1;
        }
        else if (IsRoman(c))
        {
            e.flags = Event::kScaleDegree;
            e.note_index = static_cast<int8_t>(Roman() - 1);
        }
        else if (c == 'H' || c == 'h')
        {
            Skip();
            if (Peek() == '#' || Peek() == 'b') Skip();
            while (IsDigit(Peek()))
                Skip();
            SetAbsolute(e, 60);
            relative = false;
        }
        else if ((c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g'))
        {
            const int letter = (c >= 'a' ? c - 'a' : c - 'A');
            Skip();
            int semitone = kLetterSemitones[letter];
            if (Peek() == '#')
            {
                ++semitone;
                Skip();
            }
            else if (Peek() == 'b')
            {
                --semitone;
                Skip();
            }
            // A note needs its octave; a signed one reaches the notes below octave 0 ("C-1" is MIDI 0).
            const bool signedOctave = (Peek() == '+' || Peek() == '-') && IsDigit(Peek(1));
            if (!IsDigit(Peek()) && !signedOctave) return false;
            const long long octave = Number();
            const long long pitch =
                (octave - ReadTheorySetting(theory_settings::kBaseOctave)) * 12 + semitone;
            if (pitch < 0 || pitch > 127) return false;
            SetAbsolute(e, static_cast<int>(pitch));
            relative = false;
        }
        else
        {
            return false;
        }
        const size_t afterHead = fPos;
        if (relative) Suffixes(e);
        const bool suffixed = fPos != afterHead;
        if (!AtEnd() && Peek() != ',') return false;
        Skip();
        if (suffixed && Peek() == ',') Skip();
        notes.Add(e);
        return true;
    }

private:
    // A B that starts a note name: a digit follows, or an accidental and then an octave ("Bb-1" too). A
    // plain "B-1" stays the bass a semitone down, as the grammar reads it.
    bool IsNoteName() const
    {
        if (IsDigit(Peek(1))) return true;
        if (Peek(1) != '#' && Peek(1) != 'b') return false;
        return IsDigit(Peek(2)) || ((Peek(2) == '+' || Peek(2) == '-') && IsDigit(Peek(3)));
    }

    static void SetAbsolute(Event& e, int pitch)
    {
        e.flags = Event::kAbsolute;
        e.note_index = static_cast<int8_t>(pitch);
    }

    std::string_view fText;
    size_t fPos = 0;
};

const char* Numeral(int number)
{
    return kRomanNumerals[static_cast<size_t>(std::clamp(number, 1, static_cast<int>(kRomanNumerals.size())) -
                                              1)];
}
} // namespace

void ParseAllowedNotes(TArray<PhraseNoteEvent>& notes, const PString& text)
{
    notes.MakeEmpty();
    notes.SetCapacity(16);
    const char* raw = text.String();
    Reader reader(raw ? std::string_view(raw) : std::string_view());
    if (reader.AtEnd())
    {
        Event first;
        first.flags = kChordToneItem;
        notes.Add(first);
        return;
    }
    while (!reader.AtEnd())
    {
        if (!reader.Item(notes))
        {
            notes.MakeEmpty();
            return;
        }
    }
}

PString FormatAllowedNote(const PhraseNoteEvent& event)
{
    PString text;
    if ((event.flags & Event::kChordTone) != 0)
    {
        const int shown = event.note_index >= 0 ? event.note_index + 1 : event.note_index;
        text = PString::Format((event.flags & Event::kNonExistent) != 0 ? "(#%d)" : "#%d", shown);
    }
    else if ((event.flags & Event::kScaleDegree) != 0)
    {
        text = event.note_index >= 0 ? PString(Numeral(event.note_index + 1))
                                     : PString::Format("-%s", Numeral(-event.note_index + 1));
    }
    else if ((event.flags & Event::kBass) != 0)
    {
        text = "B";
    }
    else if ((event.flags & Event::kAbsolute) != 0)
    {
        // Copied: a PString made from the C text would borrow this function's own buffer.
        char name[kNoteNameBufferSize];
        text.SetTo(GetNoteNameWithOctave(event.note_index, name, nullptr, false));
        return text;
    }
    else
    {
        return PString();
    }
    if (event.oct != 0) text.Append(PString::Format("%+doct", event.oct).String());
    if (event.steps > 0) text.Append(PString::Format("+%s", Numeral(event.steps)).String());
    if (event.steps < 0) text.Append(PString::Format("-%s", Numeral(-event.steps)).String());
    if (event.semi != 0) text.Append(PString::Format("%+d", event.semi).String());
    return text;
}

void SortAllowedNotes(TArray<PhraseNoteEvent>& notes, BasicChord* chord, Scale* scale)
{
    TArray<Event> kept;
    for (const Event& e : notes)
        if ((e.flags & Event::kHidden) == 0) kept.Add(e);
    for (Event& e : kept)
    {
        const uint32_t flags = e.flags;
        e.flags &= ~Event::kNonExistent;
        e.note_rendered = e.CalculatePitch(chord, scale, false, false, 0, 0, true);
        e.flags = flags;
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Event& a, const Event& b) { return a.note_rendered < b.note_rendered; });
    notes = kept;
}

PString FormatLengthLabel(int ticks)
{
    if (ticks % 256 == 0) return PString::Format("%d/4", ticks / 256);
    if (ticks % 128 == 0) return PString::Format("%d/8", ticks / 128);
    if (ticks % 64 == 0) return PString::Format("%d/16", ticks / 64);
    const int r = ticks - 256 * (ticks / 256);
    int divisor = 2; // the remainder in 1/512 notes unless a coarser or finer unit fits
    int unit = 512;
    for (const auto& [d, u] : {std::pair{32, 32}, std::pair{16, 64}, std::pair{8, 128}, std::pair{4, 256}})
        if (r % d == 0)
        {
            divisor = d;
            unit = u;
            break;
        }
    if (divisor == 2 && r % 2 != 0)
    {
        divisor = 1;
        unit = 1024;
    }
    return PString::Format("%d/4+%d/%d", ticks / 256, r / divisor, unit);
}
