/*
 * Derives the text of computed columns from a progression record. GetComputedField takes the
 * database lock, reads the record's payload as a ChordProgression, picks a progression_column
 * helper or a direct count by key, and formats the result into out. Values are worked out afresh
 * on each request. An unknown key or a missing payload gives false and leaves out untouched.
 */
#include "framework/PLock.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"

#include <string>
#include <string_view>

namespace
{
constexpr int kTicksPerBeat = 256;
constexpr uint32_t kNameStyle = 15;

// 1 for a major triad on the degree, 2 for a minor one, 0 otherwise.
int TriadKindOnDegree(const BasicChord& chord, int degree)
{
    // The count test guards the three index reads below. Further intervals are not looked at, so
    // 0, 4, 7, 10 also counts as major.
    if (chord.root != degree || chord.rootAlteration != 0 || chord.intervals.Count() < 3) return 0;
    if (chord.intervals[0] != 0 || chord.intervals[2] != 7) return 0;
    if (chord.intervals[1] == 4) return 1;
    if (chord.intervals[1] == 3) return 2;
    return 0;
}

// The name's character at index as a signed byte; 0 past its end.
int NameChar(std::string_view name, size_t index)
{
    // Bytes from 0x80 up come out negative, so such characters lower the sums in Complexity.
    return index < name.size() ? static_cast<signed char>(name[index]) : 0;
}
} // namespace

namespace progression_column
{
int Kind(const ChordProgression& progression)
{
    if (progression.CountChords() == 0) return 0;
    // The first chord's mode stands for the whole progression.
    if (progression.GetChord(0)->degreeMode == 0) return 4;
    // The tonic decides; without one the dominant does.
    for (int degree : {0, 4})
        for (const BasicChord* chord : progression.chords)
            if (const int kind = TriadKindOnDegree(*chord, degree); kind != 0) return kind;
    // Neither degree has a major or minor triad, so the result is the same as for major.
    return 1;
}

int64_t Complexity(const ChordProgression& progression)
{
    int64_t intervals = 0;
    for (const BasicChord* chord : progression.chords)
        intervals += chord->intervals.Count();
    const std::string_view name = progression.name.View();
    int first = NameChar(name, 0);
    // Folds a lower-case ASCII letter to upper case, so "blues" and "Blues" get the same number.
    if (first >= 'a' && first <= 'z') first -= 'a' - 'A';
    const int rest = (NameChar(name, 1) + NameChar(name, 2)) % 10;
    // The chord count weighs most, then the intervals, then the name. Four triads named "Blues"
    // give 1000000 + 400000 + 12000 + 660 + 5 = 1412665: B is 66, and l + u is 225, which leaves
    // 5.
    return 1000000 + 100000 * static_cast<int64_t>(progression.CountChords()) + 1000 * intervals +
           10 * first + rest;
}

PString NameWithLength(ChordProgression& progression)
{
    PString text(progression.name.String(), progression.name.Length());
    // This call rewrites the chords' starts, which is why the progression is not const here.
    const int total = progression.UpdateChordPositions();
    if (total <= 0) return text;
    if (total <= kTicksPerBeat) return text + " (1 beat)";
    // Whole beats only: 600 ticks are shown as 2 beats.
    return text + PString::Format(" (%d beats)", total / kTicksPerBeat);
}

PString ChordList(const ChordProgression& progression)
{
    std::string text;
    for (int i = 0; i < progression.CountChords(); ++i)
    {
        if (i > 0) text += " - ";
        text += progression.GetChord(i)->GetDisplayNamePlain(kNameStyle, nullptr, false, false).View();
    }
    return PString(text.c_str(), static_cast<int>(text.size()));
}
} // namespace progression_column

bool ChordProgressionDB::GetComputedField(DatabaseRecord* record, const char* field, PString* out)
{
    if (record == nullptr || field == nullptr || out == nullptr) return false;
    // The browser asks from its own thread; "length" also moves the chords' start positions.
    PAutoLock lock(GetLock());
    // Tested under the lock, so that the test and the use of the payload below belong to one
    // locked section.
    if (record->payload == nullptr) return false;
    auto& progression = *static_cast<ChordProgression*>(record->payload);
    const std::string_view key(field);
    if (key == "progkind")
        *out = PString::Format("%d", progression_column::Kind(progression));
    else if (key == "chordcount")
        *out = PString::Format("%d", progression.CountChords());
    else if (key == "length")
        *out = PString::Format("%d", progression.UpdateChordPositions());
    else if (key == "namewithlength")
        *out = progression_column::NameWithLength(progression);
    else if (key == "complexity")
        *out = PString::Format("%lld", static_cast<long long>(progression_column::Complexity(progression)));
    else if (key == "chordlist")
        *out = progression_column::ChordList(progression);
    else
        return false;
    return true;
}
