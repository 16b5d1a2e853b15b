// The note tools of the phrase editor page on a note list: the mirrors, transposition, velocity and length
// changes and the automatic selection, with the drag that follows the mouse.
#include "editor/phraseeditor/page/PhraseEditorPageTools.h"

#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseNoteListTransforms.h"
#include "model/phrase/PitchResolution.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace phrase_note_tools
{
namespace
{
constexpr int32_t kLengthStep = 32;
constexpr int32_t kMinimumVelocity = 8;
constexpr int32_t kLongestLength = 0xFFFFF00;
constexpr int32_t kAutoSelectReach = 16;

bool IsLive(const PhraseNoteEvent& note)
{
    return !note.IsDeleted();
}

bool IsLocked(const PhraseNoteEvent& note)
{
    return (note.flags & kLockedNote) != 0;
}

bool IsSelected(const PhraseNoteEvent& note)
{
    return (note.flags & PhraseNoteEvent::kSelected) != 0;
}

int8_t ClampToInt8(int32_t value)
{
    return static_cast<int8_t>(std::clamp(value, -128, 127));
}

// Plural "s" of the bubble texts: every value but one step either way.
const char* PluralOf(int32_t value)
{
    return value == 1 || value == -1 ? "" : "s";
}
} // namespace

bool AnySelected(const PhraseNoteList& list)
{
    for (int i = 0; i < list.CountEvents(); ++i)
        if (IsLive(list.EventAt(i)) && IsSelected(list.EventAt(i))) return true;
    return false;
}

std::vector<int> TargetNotes(const PhraseNoteList& list)
{
    const bool selection = AnySelected(list);
    std::vector<int> targets;
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const PhraseNoteEvent& note = list.EventAt(i);
        if (!IsLive(note) || IsLocked(note)) continue;
        if (selection && !IsSelected(note)) continue;
        targets.push_back(i);
    }
    return targets;
}

int32_t EncodingOf(const PhraseNoteEvent& note)
{
    if ((note.flags & PhraseNoteEvent::kAbsolute) != 0) return pitch_encoding::kAbsolute;
    if ((note.flags & PhraseNoteEvent::kBass) != 0) return pitch_encoding::kBassRelative;
    if ((note.flags & PhraseNoteEvent::kChordTone) != 0) return pitch_encoding::kChordRelativeAlt;
    if ((note.flags & PhraseNoteEvent::kScaleDegree) != 0) return pitch_encoding::kScaleRelative;
    return pitch_encoding::kAbsolute;
}

int32_t PitchOf(const PhraseNoteEvent& note, const BasicChord& chord, const Scale& scale)
{
    PhraseNoteEvent copy = note;
    BasicChord resolved = chord;
    const int16_t pitch = copy.CalculatePitch(&resolved, &scale, false, true, 0, 0, false);
    if (pitch < 0 || pitch > 127) return -1;
    return pitch;
}

void Redescribe(PhraseNoteEvent& note, int32_t kind, int32_t pitch, const BasicChord& chord,
                const Scale& scale)
{
    if (pitch < 0) return;
    const uint32_t kept = note.flags & ~PhraseNoteEvent::kKindMask &
                          ~(PhraseNoteEvent::kSemiOffset | PhraseNoteEvent::kStepOffset |
                            PhraseNoteEvent::kFromTop | PhraseNoteEvent::kNonExistent);
    uint32_t flags = 0;
    pitch = std::clamp(pitch, 0, 127);
    // The bass does not move with the inversion; the chord kinds count the voiced notes as they stand.
    if (kind == pitch_encoding::kBassRelative || kind == pitch_encoding::kBassSemitone)
        PhraseNoteEvent::EncodePitch(kind, pitch, &scale, &chord, &flags, &note.note_index, &note.steps,
                                     &note.semi, &note.oct);
    else
        EncodePitchInChord(kind, pitch, &scale, &chord, &flags, &note.note_index, &note.steps, &note.semi,
                           &note.oct);
    note.flags = kept | flags;
    note.note_rendered = static_cast<int16_t>(pitch);
}

void MirrorHorizontally(PhraseNoteList& list, int32_t phraseLength)
{
    const std::vector<int> targets = TargetNotes(list);
    if (targets.empty()) return;
    if (AnySelected(list))
    {
        int32_t first = INT32_MAX;
        int32_t last = INT32_MIN;
        for (int i : targets)
        {
            const PhraseNoteEvent& note = list.EventAt(i);
            first = std::min(first, note.start);
            last = std::max(last, note.start + note.length);
        }
        for (int i : targets)
        {
            PhraseNoteEvent& note = list.EventAt(i);
            note.start = first + last - note.start - note.length;
        }
    }
    else
    {
        for (int i : targets)
        {
            PhraseNoteEvent& note = list.EventAt(i);
            note.start = std::max(0, phraseLength - note.start - note.length);
        }
    }
    list.SortEvents();
}

void MirrorVertically(PhraseNoteList& list, bool chromatic, const BasicChord& chord, const Scale& scale)
{
    if (AnySelected(list))
    {
        int selected = 0;
        for (int i = 0; i < list.CountEvents(); ++i)
            if (IsLive(list.EventAt(i)) && IsSelected(list.EventAt(i))) ++selected;
        if (selected < 2) return;
    }
    const std::vector<int> targets = TargetNotes(list);
    if (targets.size() < 2) return;

    if (chromatic)
    {
        // The sounding pitches turn around their middle; each note keeps the kind it is described in.
        std::vector<int32_t> pitches;
        int32_t lowest = INT32_MAX;
        int32_t highest = INT32_MIN;
        for (int i : targets)
        {
            const int32_t pitch = PitchOf(list.EventAt(i), chord, scale);
            pitches.push_back(pitch);
            if (pitch < 0) continue;
            lowest = std::min(lowest, pitch);
            highest = std::max(highest, pitch);
        }
        if (lowest > highest) return;
        for (size_t k = 0; k < targets.size(); ++k)
        {
            if (pitches[k] < 0) continue;
            PhraseNoteEvent& note = list.EventAt(targets[k]);
            Redescribe(note, EncodingOf(note), lowest + highest - pitches[k], chord, scale);
        }
        return;
    }

    struct range
    {
        int32_t low = INT32_MAX;
        int32_t high = INT32_MIN;
        void Take(int32_t value)
        {
            low = std::min(low, value);
            high = std::max(high, value);
        }
        int32_t Mirror(int32_t value) const { return low <= high ? low + high - value : value; }
    };
    range absolute, chordIndex, degree, octave;
    for (int i : targets)
    {
        const PhraseNoteEvent& note = list.EventAt(i);
        octave.Take(note.oct);
        if ((note.flags & PhraseNoteEvent::kAbsolute) != 0)
            absolute.Take(note.note_index);
        else if ((note.flags & PhraseNoteEvent::kChordTone) != 0 &&
                 (note.flags & PhraseNoteEvent::kFromTop) == 0)
            chordIndex.Take(note.note_index);
        else if ((note.flags & PhraseNoteEvent::kScaleDegree) != 0)
            degree.Take(note.note_index);
    }
    for (int i : targets)
    {
        PhraseNoteEvent& note = list.EventAt(i);
        if ((note.flags & PhraseNoteEvent::kAbsolute) != 0)
        {
            note.note_index = ClampToInt8(absolute.Mirror(note.note_index));
            note.steps = ClampToInt8(-note.steps);
            note.semi = ClampToInt8(-note.semi);
        }
        else if ((note.flags & PhraseNoteEvent::kChordTone) != 0)
        {
            note.steps = ClampToInt8(-note.steps);
            note.semi = ClampToInt8(-note.semi);
            note.oct = ClampToInt8(octave.Mirror(note.oct));
            if ((note.flags & PhraseNoteEvent::kFromTop) != 0)
                note.note_index = static_cast<int8_t>(~note.note_index);
            else
                note.note_index = ClampToInt8(chordIndex.Mirror(note.note_index));
        }
        else if ((note.flags & PhraseNoteEvent::kScaleDegree) != 0)
        {
            note.note_index = ClampToInt8(degree.Mirror(note.note_index));
            note.steps = ClampToInt8(-note.steps);
            note.semi = ClampToInt8(-note.semi);
            note.oct = ClampToInt8(octave.Mirror(note.oct));
        }
        // A bass-relative note keeps its description.
    }
}

void Transpose(PhraseNoteList& list, int32_t delta, bool chromatic, const BasicChord& chord,
               const Scale& scale)
{
    if (delta == 0) return;
    for (int i : TargetNotes(list))
    {
        PhraseNoteEvent& note = list.EventAt(i);
        if (chromatic)
        {
            if ((note.flags & PhraseNoteEvent::kAbsolute) != 0)
                note.note_index = ClampToInt8(note.note_index + delta);
            else
                note.semi = ClampToInt8(note.semi + delta);
        }
        else
        {
            note.steps = ClampToInt8(note.steps + delta);
            // Steps only count as steps when the note says so.
            if ((note.flags & PhraseNoteEvent::kAbsolute) == 0) note.flags |= PhraseNoteEvent::kStepOffset;
        }
        if ((note.flags & PhraseNoteEvent::kAbsolute) != 0 && !chromatic)
        {
            // An absolute note has no scale of its own: a step is the next note of the page's scale.
            const int32_t pitch = note.note_index;
            int32_t moved = pitch;
            const int32_t direction = delta > 0 ? 1 : -1;
            for (int32_t step = 0; step != delta; step += direction)
            {
                do
                    moved += direction;
                while (moved > 0 && moved < 127 && !scale.ContainsNote(moved));
            }
            note.steps = 0;
            note.note_index = ClampToInt8(std::clamp(moved, 0, 127));
            continue;
        }
        Redescribe(note, EncodingOf(note), PitchOf(note, chord, scale), chord, scale);
    }
}

void SetVelocities(PhraseNoteList& list, int32_t velocity)
{
    ::SetVelocities(list, static_cast<int16_t>(std::clamp(velocity, 0, 127)), AnySelected(list));
}

void AddVelocity(PhraseNoteList& list, int32_t delta)
{
    ::AdjustVelocities(list, static_cast<int16_t>(std::clamp(delta, -127, 127)), AnySelected(list));
}

void SetLengths(PhraseNoteList& list, int32_t length)
{
    ::SetLengths(list, length, AnySelected(list));
}

void AddLength(PhraseNoteList& list, int32_t delta)
{
    ::AdjustLengths(list, delta, AnySelected(list));
}

void MaximiseLengths(PhraseNoteList& list)
{
    const std::vector<int> targets = TargetNotes(list);
    if (targets.empty()) return;
    for (int i : targets)
        list.EventAt(i).length = kLongestLength;
    // The list's length is where a note must end at the latest.
    RemoveOverlaps(list, list.length, false);
    CleanupOverlaps(list, SameStartNotes::kKeepEvery);
}

bool ExtendSelection(PhraseNoteList& list, int32_t bits)
{
    if ((bits & 7) == 0 || !AnySelected(list)) return false;
    std::vector<int> selected;
    for (int i = 0; i < list.CountEvents(); ++i)
        if (IsLive(list.EventAt(i)) && IsSelected(list.EventAt(i))) selected.push_back(i);
    std::vector<int> collected;
    for (int s : selected)
    {
        const PhraseNoteEvent& seed = list.EventAt(s);
        for (int i = 0; i < list.CountEvents(); ++i)
        {
            const PhraseNoteEvent& note = list.EventAt(i);
            if (!IsLive(note) || IsSelected(note)) continue;
            const bool sameStart = (bits & 1) != 0 && std::abs(note.start - seed.start) <= kAutoSelectReach;
            const bool sameEnd = (bits & 2) != 0 && std::abs(note.start + note.length - seed.start -
                                                             seed.length) <= kAutoSelectReach;
            const bool samePitch = (bits & 4) != 0 && note.note_rendered == seed.note_rendered;
            if (sameStart || sameEnd || samePitch) collected.push_back(i);
        }
    }
    for (int i : collected)
        list.EventAt(i).flags |= PhraseNoteEvent::kSelected;
    return !collected.empty();
}

// ---- the drag of a tool button

NoteToolDrag::NoteToolDrag(Tool tool, bool ctrl, PhraseNoteList& list, const BasicChord& chord,
                           const Scale& scale)
    : fTool(tool), fCtrl(ctrl), fList(list), fSaved(list), fChord(chord), fScale(scale)
{
}

const char* NoteToolDrag::Title() const
{
    switch (fTool)
    {
    case Tool::Transpose:
        return fCtrl ? "Chromatic transposition" : "Diatonic transposition";
    case Tool::Velocity:
        return fCtrl ? "Set note velocities" : "Adjust note velocities";
    case Tool::Length:
        return fCtrl ? "Set note lengths" : "Adjust note lengths";
    }
    return "";
}

bool NoteToolDrag::Move(float pixelsUp, PString* text)
{
    // Velocity follows every pixel; the other two one step per 10 pixels.
    const int32_t value =
        fTool == Tool::Velocity ? static_cast<int32_t>(pixelsUp) : static_cast<int32_t>(pixelsUp * 0.1f);
    if (value == fValue) return false;
    char buffer[64];
    switch (fTool)
    {
    case Tool::Transpose:
        // Transposition adds the difference to the value already applied.
        Transpose(fList, value - fValue, fCtrl, fChord, fScale);
        std::snprintf(buffer, sizeof buffer, fCtrl ? "%+d semitone%s" : "%+d scale step%s", value,
                      PluralOf(value));
        break;
    case Tool::Velocity:
        fList = fSaved;
        if (fCtrl)
        {
            const int32_t velocity = std::max(kMinimumVelocity, value + 64);
            std::snprintf(buffer, sizeof buffer, "Velocity= %d", std::min(velocity, 127));
            SetVelocities(fList, velocity);
        }
        else
        {
            const int32_t delta = std::clamp(value, -127, 127);
            std::snprintf(buffer, sizeof buffer, "Velocity: %+d", delta);
            AddVelocity(fList, delta);
        }
        break;
    case Tool::Length:
    {
        fList = fSaved;
        int32_t amount = value * kLengthStep;
        if (fCtrl)
        {
            std::snprintf(buffer, sizeof buffer, "Length= %d/32", value);
            if (amount <= 0) amount = kLengthStep;
            SetLengths(fList, amount);
        }
        else
        {
            std::snprintf(buffer, sizeof buffer, "Length: %+d/32", value);
            AddLength(fList, amount);
        }
        break;
    }
    }
    fValue = value;
    if (text != nullptr) text->SetTo(buffer);
    return true;
}
} // namespace phrase_note_tools
