// The recaster's note tools: quantise, lock, transposition, velocity, length, the two mirrors and the
// accents. Each makes its algorithm current, so that the next algorithm starts from the tool's result.
#include "generate/recast/RecastEngine.h"

#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseNoteListTransforms.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using ToolEvent = PhraseNoteEvent;

// Grid and the span it is counted from, by division index (a span of 0: counted from tick 0).
struct NoteToolDivision
{
    int32_t grid;
    int32_t span;
};
constexpr NoteToolDivision kNoteToolDivisions[RecastEngine::kQuantizeDivisions] = {
    {256, 0},  {128, 0},  {64, 0},    {32, 0},    {16, 0},     {384, 768},  {170, 512},
    {85, 256}, {42, 256}, {192, 768}, {153, 768}, {204, 1024}, {146, 1024}, {219, 1536},
};

bool NoteToolLocked(const ToolEvent& event)
{
    return (event.flags & ToolEvent::kFrozen) != 0;
}

bool NoteToolSelected(const ToolEvent& event)
{
    return (event.flags & ToolEvent::kSelected) != 0;
}

// An unlocked note the tool may change: a selected one, or any when nothing is selected.
bool NoteToolTouches(const ToolEvent& event, bool anySelected)
{
    if (event.IsDeleted() || NoteToolLocked(event)) return false;
    return !anySelected || NoteToolSelected(event);
}

// The note becomes an absolute note of pitch.
void NoteToolSetPitch(ToolEvent& event, int pitch)
{
    constexpr uint32_t kDescription = ToolEvent::kKindMask | ToolEvent::kSemiOffset | ToolEvent::kStepOffset |
                                      ToolEvent::kNonExistent | ToolEvent::kFromTop | ToolEvent::kExtended;
    event.flags = (event.flags & ~kDescription) | ToolEvent::kAbsoluteNote;
    event.note_rendered = static_cast<int16_t>(pitch);
    event.note_fixed = static_cast<int16_t>(pitch);
    event.note_index = static_cast<int8_t>(std::clamp(pitch, -128, 127));
    event.steps = 0;
    event.semi = 0;
    event.oct = 0;
}

// A pitch as a count of scale steps from pitch 0 (a pitch between the scale's notes counts as the step
// below it), and back.
std::vector<int> NoteToolScaleClasses(const Scale& scale)
{
    std::vector<int> classes;
    for (int pc = 0; pc < 12; ++pc)
        if (scale.ContainsNote(pc)) classes.push_back(pc);
    if (classes.empty())
        for (int pc = 0; pc < 12; ++pc)
            classes.push_back(pc);
    return classes;
}

int NoteToolStepIndex(const std::vector<int>& classes, int pitch)
{
    const int octave = pitch >= 0 ? pitch / 12 : -((-pitch + 11) / 12);
    const int pc = pitch - octave * 12;
    const auto count =
        static_cast<int>(std::upper_bound(classes.begin(), classes.end(), pc) - classes.begin());
    return octave * static_cast<int>(classes.size()) + count - 1;
}

int NoteToolPitchOfStep(const std::vector<int>& classes, int index)
{
    const int size = static_cast<int>(classes.size());
    const int octave = index >= 0 ? index / size : -((-index + size - 1) / size);
    return octave * 12 + classes[static_cast<size_t>(index - octave * size)];
}

// Groups of notes starting within tolerance of the group's first, in a sorted list.
struct NoteToolGroup
{
    int32_t start = 0;
    int32_t end = 0;
    std::vector<int> notes;
};

std::vector<NoteToolGroup> NoteToolGroups(const PhraseNoteList& list, int32_t tolerance)
{
    std::vector<NoteToolGroup> groups;
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const ToolEvent& e = list.EventAt(i);
        if (e.IsDeleted() || !PhraseNoteList::IsSounding(e)) continue;
        if (groups.empty() || e.start - groups.back().start > tolerance)
            groups.push_back({e.start, e.start, {}});
        NoteToolGroup& group = groups.back();
        group.notes.push_back(i);
        group.end = static_cast<int32_t>(std::max<int64_t>(group.end, PhraseNoteList::EndOf(e)));
    }
    return groups;
}

} // namespace

int32_t RecastEngine::QuantizeTarget(int32_t start, int32_t division)
{
    if (division < 0 || division >= kQuantizeDivisions) return start;
    const NoteToolDivision d = kNoteToolDivisions[division];
    const int64_t s = start;
    if (d.span == 0)
    {
        const int64_t down = (s >= 0 ? s / d.grid : -((-s + d.grid - 1) / d.grid)) * d.grid;
        return static_cast<int32_t>((s - down) * 2 >= d.grid ? down + d.grid : down);
    }
    const int64_t spanStart = (s >= 0 ? s / d.span : -((-s + d.span - 1) / d.span)) * d.span;
    const int64_t r = (s - spanStart) % d.grid;
    int64_t target = s - r;
    if (r > d.grid / 2) target += d.grid;
    return static_cast<int32_t>(target);
}

int RecastEngine::VelocityOf(const PhraseNoteEvent& event)
{
    if (event.level >= 0) return event.level;
    if (event.level == PhraseNoteEvent::kStrongAccent) return 127;
    if (event.level == PhraseNoteEvent::kWeakAccent) return 76;
    return 100;
}

void RecastEngine::Quantize()
{
    fMessage = PString();
    RestartAlgorithm(recast_algorithm::kQuantise);
    const int32_t division = options.fQuantizeDivision;
    if (division >= 0 && division < kQuantizeDivisions)
    {
        const float amount = std::clamp(options.fQuantizeAmount, 0.0f, 1.0f);
        const bool anySelected = AnySelected();
        for (ToolEvent& e : fEdit.events)
        {
            if (e.IsDeleted() || (anySelected && !NoteToolSelected(e))) continue;
            const int32_t target = QuantizeTarget(e.start, division);
            const auto moved =
                static_cast<int32_t>(std::trunc(static_cast<double>(target - e.start) * amount));
            e.start = std::max(e.start + moved, 0);
        }
        SortNotes();
        CleanupOverlaps(fEdit);
    }
    CommitRecast();
}

void RecastEngine::LockNotes(bool lock, int clicks, bool shift)
{
    SelectAlgorithm(lock ? recast_algorithm::kLock : recast_algorithm::kUnlock, false, false);
    for (ToolEvent& e : fEdit.events)
    {
        if (e.IsDeleted()) continue;
        const bool chosen = clicks >= 2 || (shift ? !NoteToolSelected(e) : NoteToolSelected(e));
        if (!chosen) continue;
        if (lock)
            e.flags |= ToolEvent::kFrozen;
        else
            e.flags &= ~ToolEvent::kFrozen;
    }
    PushHistory();
}

void RecastEngine::TransposeNotes(int steps, bool chromatic)
{
    if (steps == 0) return;
    const bool anySelected = AnySelected();
    for (ToolEvent& e : fEdit.events)
    {
        if (!NoteToolTouches(e, anySelected) || !PhraseNoteList::IsSounding(e)) continue;
        const int pitch =
            chromatic ? e.note_rendered + steps : fScale.TransposeByDegrees(e.note_rendered, steps);
        if (pitch >= 0 && pitch <= 127) NoteToolSetPitch(e, pitch);
    }
}

void RecastEngine::TransposeStep(int direction, bool chromatic)
{
    TransposeNotes(direction >= 0 ? 1 : -1, chromatic);
    CommitRecast();
}

void RecastEngine::SetVelocities(int velocity)
{
    ::SetVelocities(fEdit, static_cast<int16_t>(std::clamp(velocity, 0, 127)), AnySelected());
}

void RecastEngine::AdjustVelocities(int delta)
{
    ::AdjustVelocities(fEdit, static_cast<int16_t>(std::clamp(delta, -127, 127)), AnySelected());
}

void RecastEngine::SetLengths(int32_t length, bool relative, bool anySelected)
{
    if (!relative && length <= 0) length = 32;
    for (ToolEvent& e : fEdit.events)
    {
        if (!NoteToolTouches(e, anySelected)) continue;
        if (relative)
            e.length =
                static_cast<int32_t>(std::clamp<int64_t>(int64_t{e.length} + length, 32, INT32_MAX / 2));
        else
            e.length = length;
    }
    // Lengthening a selection keeps the neighbours it now overlaps: the user sees the overlap and goes on.
    if (!relative || !anySelected)
    {
        SortNotes();
        CleanupOverlaps(fEdit);
    }
}

void RecastEngine::MaximiseLengths()
{
    const bool anySelected = AnySelected();
    for (ToolEvent& e : fEdit.events)
        if (NoteToolTouches(e, anySelected)) e.length = 0xFFFFF00;
    SortNotes();
    // The cleanup cuts at the next same-pitch note; the phrase end cuts the rest.
    CleanupOverlaps(fEdit);
    for (ToolEvent& e : fEdit.events)
        if (!e.IsDeleted() && PhraseNoteList::EndOf(e) > fEdit.length)
            e.length = std::max(fEdit.length - e.start, 1);
}

void RecastEngine::MirrorHorizontally()
{
    SelectAlgorithm(recast_algorithm::kMirrorTime, false, true);
    const bool anySelected = AnySelected();
    int64_t first = INT64_MAX;
    int64_t last = INT64_MIN;
    for (const ToolEvent& e : fEdit.events)
        if (NoteToolTouches(e, anySelected))
        {
            first = std::min<int64_t>(first, e.start);
            last = std::max(last, PhraseNoteList::EndOf(e));
        }
    if (first != INT64_MAX)
        for (ToolEvent& e : fEdit.events)
        {
            if (!NoteToolTouches(e, anySelected)) continue;
            const int64_t start = anySelected ? first + last - PhraseNoteList::EndOf(e)
                                              : int64_t{fEdit.length} - e.length - e.start;
            e.start = static_cast<int32_t>(std::clamp<int64_t>(start, 0, INT32_MAX / 2));
        }
    CommitRecast();
}

void RecastEngine::MirrorVertically(bool chromatic)
{
    SelectAlgorithm(recast_algorithm::kMirrorPitch, false, true);
    const bool anySelected = AnySelected();
    std::vector<int> touched;
    for (int i = 0; i < fEdit.CountEvents(); ++i)
        if (NoteToolTouches(fEdit.EventAt(i), anySelected) && PhraseNoteList::IsSounding(fEdit.EventAt(i)))
            touched.push_back(i);
    if (!(anySelected && touched.size() < 2) && !touched.empty())
    {
        const std::vector<int> classes = NoteToolScaleClasses(fScale);
        int low = INT32_MAX;
        int high = INT32_MIN;
        std::vector<int> values;
        for (const int i : touched)
        {
            const int pitch = fEdit.EventAt(i).note_rendered;
            const int value = chromatic ? pitch : NoteToolStepIndex(classes, pitch);
            values.push_back(value);
            low = std::min(low, value);
            high = std::max(high, value);
        }
        for (size_t k = 0; k < touched.size(); ++k)
        {
            ToolEvent& e = fEdit.EventAt(touched[k]);
            const int mirrored = low + high - values[k];
            const int pitch = chromatic ? mirrored : NoteToolPitchOfStep(classes, mirrored);
            if (pitch >= 0 && pitch <= 127) NoteToolSetPitch(e, pitch);
        }
    }
    CommitRecast();
}

void RecastEngine::SetAccents()
{
    SelectAlgorithm(recast_algorithm::kSetAccents, true, true);
    const bool anySelected = AnySelected();
    // The two accents are percentages of the highest velocity.
    const auto velocityOf = [](int16_t percent)
    { return static_cast<int>(std::lround(std::clamp<int>(percent, 0, 100) * 127.0 / 100.0)); };
    const int strong = velocityOf(options.fStrongAccent);
    const int weak = velocityOf(options.fWeakAccent);
    const auto give = [](ToolEvent& e, int value)
    {
        e.level = static_cast<int8_t>(std::clamp(value, 0, 127));
        e.expr = static_cast<float>(std::clamp(value, 0, 127)) / 127.0f;
    };
    if (options.fAccentUnit == 1)
    {
        if (options.fAccentEvery > 0)
        {
            SortNotes();
            // The events counted with the rests between them: a silence longer than the tolerance is one.
            const std::vector<NoteToolGroup> groups = NoteToolGroups(fEdit, fGroupTolerance);
            // A silence as short as the grouping tolerance (or a 1/64 note) is articulation, not a rest.
            const int32_t shortestRest = std::max<int32_t>(fGroupTolerance, 16);
            int n = 0;
            int32_t end = 0;
            for (const NoteToolGroup& group : groups)
            {
                if (group.start - end > shortestRest) ++n;
                const int value = n % options.fAccentEvery == 0 ? strong : weak;
                for (const int i : group.notes)
                {
                    ToolEvent& e = fEdit.EventAt(i);
                    if (!anySelected || NoteToolSelected(e)) give(e, value);
                }
                end = std::max(end, group.end);
                ++n;
            }
        }
    }
    else
    {
        const int64_t period = int64_t{std::max<int16_t>(options.fAccentEvery, 1)} *
                               (fSignature.BarTicks() / std::max<int>(fSignature.numerator, 1));
        for (ToolEvent& e : fEdit.events)
        {
            if (!NoteToolTouches(e, anySelected)) continue;
            int64_t p = (int64_t{e.start} - e.start_offset) % period;
            if (p < 0) p += period;
            give(e, fGroupTolerance < p && p < period - fGroupTolerance ? weak : strong);
        }
    }
    SortNotes();
    CommitRecast();
}

void RecastEngine::RandomizeAccents(bool rerun, bool freshRandom)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kRandomAccents, rerun, freshRandom);
    const bool anySelected = AnySelected();
    const float amount = std::clamp(options.fAccentRandomAmount, 0.0f, 1.0f);
    if (options.fAccentRandomPerNote != 0)
    {
        if (amount != 0.0f)
            for (ToolEvent& e : fEdit.events)
            {
                if (!NoteToolTouches(e, anySelected)) continue;
                const double m = amount * 63.5;
                const double u = std::min<double>(RandomDouble(nullptr), 0.9999999);
                const double value = std::clamp(VelocityOf(e) - m + u * 2.0 * m, 0.0, 127.0);
                e.level = static_cast<int8_t>(value);
                e.expr = static_cast<float>(value / 127.0);
            }
    }
    else
    {
        SortNotes();
        for (const NoteToolGroup& group : NoteToolGroups(fEdit, fGroupTolerance))
        {
            double level = 0.0;
            for (const int i : group.notes)
                level += VelocityOf(fEdit.EventAt(i));
            level /= 127.0 * static_cast<double>(group.notes.size());
            const double u = std::min<double>(RandomDouble(nullptr), 0.9999999);
            const double value = std::clamp(level - amount / 2.0 + u * amount, 0.0, 1.0);
            for (const int i : group.notes)
            {
                ToolEvent& e = fEdit.EventAt(i);
                if (anySelected && !NoteToolSelected(e)) continue;
                e.level = static_cast<int8_t>(value * 127.0);
                e.expr = static_cast<float>(value);
            }
        }
    }
    SortNotes();
    CommitRecast();
}

void RecastEngine::ChangeContour()
{
    fMessage = PString();
    const float factor = fContourFactor;
    RestartAlgorithm(recast_algorithm::kContour);
    fContourFactor = factor;
    SortNotes();
    const bool anySelected = AnySelected();
    int reference = -1;
    for (const ToolEvent& e : fEdit.events)
        if (!e.IsDeleted() && PhraseNoteList::IsSounding(e))
        {
            reference = e.note_rendered;
            break;
        }
    if (reference >= 0)
        for (ToolEvent& e : fEdit.events)
        {
            if (!NoteToolTouches(e, anySelected) || !PhraseNoteList::IsSounding(e)) continue;
            const int pitch =
                reference + static_cast<int>(std::floor((e.note_rendered - reference) * factor + 0.5));
            NoteToolSetPitch(e, std::clamp(pitch, 0, 127));
        }
    CommitRecast();
}

bool RecastEngine::FlattenContour()
{
    SelectAlgorithm(recast_algorithm::kFlattenContour, true, true);
    fMessage = PString();
    SortNotes();
    const bool anySelected = AnySelected();
    std::vector<int> line;
    for (int i = 0; i < fEdit.CountEvents(); ++i)
        if (!fEdit.EventAt(i).IsDeleted() && PhraseNoteList::IsSounding(fEdit.EventAt(i))) line.push_back(i);
    bool changed = false;
    for (size_t k = 1; k + 1 < line.size(); ++k)
    {
        ToolEvent& e = fEdit.EventAt(line[k]);
        if (!NoteToolTouches(e, anySelected)) continue;
        const int before = fEdit.EventAt(line[k - 1]).note_rendered;
        const int after = fEdit.EventAt(line[k + 1]).note_rendered;
        const int p = e.note_rendered;
        int moved = p;
        if (p > before && p > after)
            moved = p - 1;
        else if (p < before && p < after)
            moved = p + 1;
        else if (p == before && std::abs(after - p) > 1)
            moved = p + (after > p ? 1 : -1);
        else if (p == after && std::abs(before - p) > 1)
            moved = p + (before > p ? 1 : -1);
        if (moved != p && moved >= 0 && moved <= 127)
        {
            NoteToolSetPitch(e, moved);
            changed = true;
        }
    }
    if (!changed)
    {
        ShowMessage("Not possible to flatten the contour...", kSliceMessageColour);
        return false;
    }
    CommitRecast();
    return true;
}

void RecastEngine::MakeMonophonic()
{
    SelectAlgorithm(recast_algorithm::kMonophonic, true, true);
    fMessage = PString();
    SortNotes();
    const bool anySelected = AnySelected();
    const std::vector<NoteToolGroup> groups = NoteToolGroups(fEdit, fGroupTolerance);
    std::vector<int> kept;
    for (const NoteToolGroup& group : groups)
    {
        // A note the operation may not touch (locked, or outside the selection) is the line here.
        int highest = -1;
        bool held = false;
        for (const int i : group.notes)
        {
            const ToolEvent& e = fEdit.EventAt(i);
            if (!NoteToolTouches(e, anySelected))
            {
                held = held || NoteToolLocked(e);
                continue;
            }
            if (highest < 0 || e.note_rendered > fEdit.EventAt(highest).note_rendered) highest = i;
        }
        for (const int i : group.notes)
        {
            ToolEvent& e = fEdit.EventAt(i);
            if (!NoteToolTouches(e, anySelected)) continue;
            if (i == highest && !held)
                kept.push_back(i);
            else
                e.flags = ToolEvent::kDeletedSlot;
        }
    }
    // Each kept note ends where the next group starts.
    for (const int i : kept)
    {
        ToolEvent& e = fEdit.EventAt(i);
        for (const NoteToolGroup& group : groups)
            if (group.start > e.start + fGroupTolerance)
            {
                if (PhraseNoteList::EndOf(e) > group.start) e.length = std::max(group.start - e.start, 1);
                break;
            }
    }
    SortNotes();
    CommitRecast();
}

bool RecastEngine::NotesOverlap(const PhraseNoteList& list, int32_t tolerance)
{
    int64_t end = INT32_MIN;
    for (const ToolEvent& e : list.events)
    {
        if (e.IsDeleted() || !PhraseNoteList::IsSounding(e)) continue;
        if (e.start < end - tolerance) return true;
        end = std::max(end, PhraseNoteList::EndOf(e));
    }
    return false;
}
