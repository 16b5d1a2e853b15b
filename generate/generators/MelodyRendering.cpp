/*
 * Renders the melody editor's sections into phrase events. Each section copies its motive's notes,
 * possibly fitted to another motive's rhythm, and then passes them through variations,
 * transformations, caesura and length rules. Rendering a section can still change the list of the
 * one before it, so events are appended only after all sections are rendered. Throughout, a length
 * of -1 marks a note for removal by DropNegative. The forward pass stores first_pitch, pitch_high
 * and pitch_low in the section, and InverseTransformNote needs them to lead a rendered note back
 * to its motive.
 */
#include "generate/generators/MelodyRendering.h"

#include "generate/generators/SectionVariations.h"

#include "model/melody/NoteList.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
constexpr int32_t kSwingDelay = 42;

// Callers add in 64 bits and saturate here, for pitches as well as ticks, so extreme values stop
// at the int limits instead of wrapping.
int32_t ClampTicks(int64_t ticks)
{
    return static_cast<int32_t>(std::clamp<int64_t>(ticks, INT32_MIN, INT32_MAX));
}

// A scaled pitch as an int; the product of a damaged file's values may lie past any integer.
int32_t ClampScaled(double value)
{
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(std::clamp(value, double{INT32_MIN}, double{INT32_MAX}));
}

// Compares addresses, so edited_segment must point into settings.segments itself; an equal copy
// elsewhere does not match.
bool IsEditedSection(const MelodyEditorSettings& settings, int index)
{
    return settings.edited_segment != nullptr && index >= 0 &&
           index < static_cast<int>(settings.segments.size()) &&
           &settings.segments[static_cast<size_t>(index)] == settings.edited_segment;
}
} // namespace

void AppendSectionNotes(const TArray<BasicNote>& section_notes, const MelodyEditorSettings& settings,
                        PhraseNoteList& out, int start_tick, int section_index)
{
    const bool edited = IsEditedSection(settings, section_index);
    // Events already in out belong to earlier sections; the swing passes start here so that those
    // are not delayed twice.
    const int first = out.CountEvents();
    for (const BasicNote& note : section_notes)
    {
        PhraseNoteEvent& event = out.AddEvent();
        event.start = ClampTicks(int64_t{start_tick} + note.start);
        event.length = note.length;
        event.start_offset = 0;
        event.expr = 1.0f;
        event.flags = PhraseNoteEvent::kScaleDegree;
        if (edited && (note.flags & kBasicNoteSelected) != 0) event.flags |= PhraseNoteEvent::kSelected;
        event.note_rendered = 0;
        event.note_fixed = 0;
        event.note_index = static_cast<int8_t>(note.note);
        event.steps = 0;
        event.semi = static_cast<int8_t>(note.semi);
        // Summed wide: a damaged octave offset must not overflow; the octave byte keeps what it can hold.
        event.oct = static_cast<int8_t>(std::clamp<int64_t>(int64_t{note.oct} + settings.octave_offset,
                                                            std::numeric_limits<int8_t>::min(),
                                                            std::numeric_limits<int8_t>::max()));
        // A velocity outside 0..1 only comes from damaged data; the level byte must not wrap into an accent.
        event.level = static_cast<int8_t>(ClampScaled(std::clamp(note.velocity, 0.0f, 1.0f) * 127.0));
        event.note_class = 0;
        event.articulation = PhraseNoteEvent::kNoArticulation;
        event.articulation2 = PhraseNoteEvent::kNoArticulation;
        event.articulation_hash = 0;
        event.articulation2_hash = 0;
        event.controller_set = 0;
        event.articulation_set = 0;
    }
    if (settings.rhythm_feel != 2) return;
    const int count = out.CountEvents();
    for (int i = first; i < count; ++i)
    {
        PhraseNoteEvent& event = out.EventAt(i);
        // The test uses the position in the whole melody, not in the section. An event at 384 with
        // length 128 moves to 426 with length 86, so its end stays at 512.
        if (event.start % 256 == 128)
        {
            event.start = ClampTicks(int64_t{event.start} + kSwingDelay);
            event.length = ClampTicks(int64_t{event.length} - kSwingDelay);
        }
    }
    // Notes that end on an off-beat are stretched to meet the delayed start: 256 with length 128
    // ended at 384 and now ends at 426. The first pass kept the ends in place, so this test still
    // finds them.
    for (int i = first; i < count; ++i)
    {
        PhraseNoteEvent& event = out.EventAt(i);
        if ((int64_t{event.start} + event.length) % 256 == 128)
            event.length = ClampTicks(int64_t{event.length} + kSwingDelay);
    }
}

namespace
{
// Each note lasts until the next later start, the last ones until the list's end.
void HoldToNextStart(NoteList& list, int32_t limit)
{
    // Grouping notes by equal start below works only on a sorted list.
    list.Sort();
    const int count = list.CountNotes();
    int i = 0;
    while (i < count)
    {
        const int32_t start = list.notes.ItemAt(i)->start;
        int j = i;
        while (j < count && list.notes.ItemAt(j)->start == start)
            ++j;
        // Notes with the same start share one length. Starts 0, 0 and 256 in a list of length 512
        // all get 256, or 128 with a limit of 128.
        const int64_t next = j < count ? int64_t{list.notes.ItemAt(j)->start} : int64_t{list.length};
        int64_t length = next - start;
        if (limit > 0) length = std::min<int64_t>(length, limit);
        for (int k = i; k < j; ++k)
            list.notes.ItemAt(k)->length = ClampTicks(length);
        i = j;
    }
}

void LengthsAndVelocities(const MelodyEditorSettings::MelodySegment& section, NoteList& list)
{
    // A positive mode is the longest length allowed, -1 holds without a limit, and other values
    // leave the lengths alone.
    if (section.note_length_mode > 0)
        HoldToNextStart(list, section.note_length_mode);
    else if (section.note_length_mode == -1)
        HoldToNextStart(list, 0);
    // The draws advance a copy, so rendering the section again starts from the same seed.
    RandomState seed = section.velocity_seed;
    list.RandomizeVelocities(section.velocity, section.velocity_range, &seed);
}

void DropNegative(NoteList& list)
{
    TArray<BasicNote> kept;
    // Only negative lengths go; a note of length 0 stays, and the order is kept.
    for (const BasicNote& note : list.notes)
        if (note.length >= 0) kept.Add(note);
    list.notes = std::move(kept);
}

// A note moved to start before 0 keeps what remains of it from 0.
void ClipAtZero(BasicNote& note)
{
    if (note.start >= 0) return;
    // Taken before start changes, since the end depends on it. Start -64 with length 192 becomes 0
    // with length 128, while length 64 leaves nothing and yields -1.
    const int64_t end = note.End();
    note.start = 0;
    note.length = end > 0 ? ClampTicks(end) : -1;
}

const NoteListWithOptions* MotiveAt(const MelodyEditorSettings& settings, int32_t number)
{
    // Motive numbers count from 1, so 0 and numbers past the list give null.
    if (number < 1 || number > static_cast<int32_t>(settings.motives.size())) return nullptr;
    const NoteListWithOptions* motive = settings.motives[static_cast<size_t>(number - 1)].get();
    // A motive without a note list also counts as missing, which lets callers use its notes after
    // one null check.
    return motive != nullptr && motive->notes != nullptr ? motive : nullptr;
}
} // namespace

int32_t RenderMelody(MelodyEditorSettings& settings, PhraseNoteList& out, int edited_index)
{
    out.Clear();
    for (auto& motive : settings.motives)
    {
        if (motive == nullptr || motive->notes == nullptr) continue;
        // Numbers the notes within each motive before the sections copy them, so the copies carry
        // the index of the note they came from.
        int32_t index = 0;
        for (BasicNote& note : motive->notes->notes)
            note.source = index++;
    }
    settings.rendered.clear();
    for (size_t k = 0; k < settings.segments.size(); ++k)
        RenderSection(settings, settings.segments[k], static_cast<int>(k), edited_index);

    int64_t start = 0;
    for (size_t k = 0; k < settings.rendered.size() && k < settings.segments.size(); ++k)
    {
        AppendSectionNotes(settings.rendered[k]->notes, settings, out, ClampTicks(start),
                           static_cast<int>(k));
        // Advances by the section's length and not by its last note, so a silent section still
        // takes up its time.
        start += settings.segments[k].length;
    }
    return ClampTicks(start);
}

void RenderSection(MelodyEditorSettings& settings, MelodyEditorSettings::MelodySegment& section, int index,
                   int edited_index)
{
    // The list is added even if the section stays silent, which keeps rendered and segments
    // matched by index. The reference is to the list behind the pointer, so growth of the vector
    // does not disturb it.
    auto& list = *settings.rendered.emplace_back(std::make_unique<NoteList>(section.length));
    const NoteListWithOptions* motive = MotiveAt(settings, section.motive);
    // Rhythm 0 means the motive's own rhythm, the same as naming the motive itself.
    const bool ownRhythm = section.rhythm == 0 || section.rhythm == section.motive;
    const NoteListWithOptions* rhythm = ownRhythm ? motive : MotiveAt(settings, section.rhythm);
    if (motive != nullptr && rhythm != nullptr)
    {
        if (ownRhythm)
            list.notes = motive->notes->notes;
        else
        {
            // The fitting runs on a copy, so the stored motive keeps its own rhythm.
            NoteList melody = *motive->notes;
            list.notes = melody.FitToRhythm(*rhythm->notes, 0).notes;
        }
        list.length = section.length;
        // Only the start counts here: in a section of 512 a note at 512 goes, while one at 500
        // with length 100 stays whole.
        for (BasicNote& note : list.notes)
            if (note.start >= list.length) note.length = -1;
        DropNegative(list);
    }
    // This section's list is already the last one, so its predecessor is second from the end.
    NoteList* previous = index > 0 && static_cast<size_t>(index) <= settings.rendered.size() - 1
                             ? settings.rendered[settings.rendered.size() - 2].get()
                             : nullptr;
    // The section after the edited one gets no lead-in, because that would alter the edited
    // section's list. With 2 under edit, section 2 skips its variations and section 3 leaves
    // section 2 untouched.
    ApplySectionTransforms(section, list, previous, index != edited_index, index != edited_index + 1);
    DropNegative(list);
}

void ApplySectionTransforms(MelodyEditorSettings::MelodySegment& section, NoteList& notes, NoteList* previous,
                            bool apply_variations, bool apply_lead_in)
{
    section.variations_applied = apply_variations;
    if (apply_variations)
    {
        // A copy: a variation may change the section's scale size, never the list it walks.
        const auto variations = section.variations;
        // Lead-in notes wait until the transformations are done, because they go into the previous
        // section and aim at this one's final first pitch.
        for (const auto& variation : variations)
            if (variation.enabled != 0 && variation.type != MelodyVariationType::LeadInNotes)
                ApplySectionVariation(notes, section, variation);
    }
    for (BasicNote& note : notes.notes)
        note.note = ClampTicks(int64_t{note.note} + section.transpose);
    for (BasicNote& note : notes.notes)
    {
        note.start = ClampTicks(int64_t{note.start} + section.shift);
        ClipAtZero(note);
        if (note.start >= section.length) note.length = -1;
    }
    DropNegative(notes);

    if (notes.CountNotes() > 0)
    {
        // The first note is the pivot and keeps its pitch. With pivot 4 and contour 0.5, pitch 7
        // becomes 6 and pitch 1 becomes 3, halves rounding upward.
        const int32_t p0 = notes.notes.ItemAt(0)->note;
        for (BasicNote& note : notes.notes)
            note.note =
                ClampTicks(p0 + int64_t{ClampScaled(std::floor(
                                    static_cast<double>(int64_t{note.note} - p0) * section.contour + 0.5))});
    }
    // Stored before reversal and inversion, because the inverse undoes those two first and then
    // needs this pivot for the contour.
    section.first_pitch = notes.CountNotes() > 0 ? notes.notes.ItemAt(0)->note : 0;
    if ((section.flags & 1) != 0)
    {
        // Mirrors each note in time: in a list of 512, start 0 with length 128 moves to 384. The
        // order is now reversed, so the sort restores the earliest note to index 0 for the lead-in
        // below.
        for (BasicNote& note : notes.notes)
            note.start = ClampTicks(int64_t{notes.length} - note.length - note.start);
        notes.Sort();
    }
    if ((section.flags & 2) != 0)
    {
        int32_t hi = -1;
        int32_t lo = -1;
        if (notes.CountNotes() > 0)
        {
            hi = INT32_MIN;
            lo = INT32_MAX;
            for (const BasicNote& note : notes.notes)
            {
                hi = std::max(hi, note.note);
                lo = std::min(lo, note.note);
            }
        }
        for (BasicNote& note : notes.notes)
        {
            // Mirrors the pitch within the section's own range, so a range of 2 to 7 turns 3 into
            // 6 and keeps the same limits.
            note.note = ClampTicks(int64_t{hi} + lo - note.note);
            // A stored offset at the int's lowest value turns into its highest.
            note.semi = note.semi == INT32_MIN ? INT32_MAX : -note.semi;
            note.oct = note.oct == INT32_MIN ? INT32_MAX : -note.oct;
        }
        section.pitch_high = hi;
        section.pitch_low = lo;
    }
    if (apply_lead_in)
    {
        if (notes.CountNotes() > 0 && previous != nullptr)
            for (const auto& variation : section.variations)
                if (variation.enabled != 0 && variation.type == MelodyVariationType::LeadInNotes)
                    AddLeadInNotes(*previous, notes.notes.ItemAt(0)->note, variation);
        // Runs after the lead-in notes are added so that they get lengths and velocities too. The
        // rules applied to the previous list are this section's, not its own.
        if (previous != nullptr) LengthsAndVelocities(section, *previous);
    }
    // Without variations the caesura, length and velocity rules are skipped as well.
    if (!apply_variations) return;

    if (section.caesura_start >= 0)
    {
        const int64_t from = section.caesura_start;
        // A negative end extends the caesura to the end of the section.
        const int64_t to = section.caesura_end < 0 ? int64_t{section.length} : int64_t{section.caesura_end};
        const bool rest = (section.caesura_mode & 1) != 0;
        const bool held = (section.caesura_mode & 2) != 0;
        for (BasicNote& note : notes.notes)
        {
            // Notes that start inside the gap are removed in either mode. For a gap from 256 to
            // 384, a note at 128 with length 192 is cut to 128 by a rest and stretched to 256 when
            // held. A held note may also end exactly at the gap's start.
            if (note.start >= from && note.start < to && (rest || held))
                note.length = -1;
            else if (rest && note.start < from && note.End() > from)
                note.length = ClampTicks(from - note.start);
            else if (held && note.start < from && note.End() >= from)
                note.length = ClampTicks(to - note.start);
        }
        DropNegative(notes);
    }
    LengthsAndVelocities(section, notes);
}

// Undoes the steps in the reverse of their forward order: inversion, reversal, contour, shift,
// transposition. A step added to ApplySectionTransforms needs its counterpart at the mirrored
// place here.
MotiveNote InverseTransformNote(const MelodyEditorSettings::MelodySegment& section, int32_t start,
                                int32_t length, int32_t pitch, int32_t semi)
{
    MotiveNote note{start, length, pitch, 0, semi};
    if ((section.flags & 2) != 0)
    {
        // The mirror is its own inverse given the stored limits: 2 + 7 - 6 gives back 3.
        note.pitch = ClampTicks(int64_t{section.pitch_low} + section.pitch_high - note.pitch);
        note.semi = -note.semi;
        note.octave = -note.octave;
    }
    if ((section.flags & 1) != 0) note.start = ClampTicks(int64_t{section.length} - note.length - note.start);
    // A contour of 0 puts all pitches on the first one, which cannot be undone, so the pitch is
    // left as it is.
    if (section.contour != 0.0f)
    {
        // Without a usable first pitch the note is its own pivot and the division leaves it
        // unchanged.
        const int32_t p0 = section.first_pitch == kRestNote ? note.pitch : section.first_pitch;
        // The forward rounding can lose a step: with pivot 4 and contour 0.5, pitch 7 was rendered
        // as 6 and comes back as 8.
        note.pitch =
            ClampTicks(p0 + int64_t{ClampScaled(std::floor(
                                static_cast<double>(int64_t{note.pitch} - p0) / section.contour + 0.5))});
    }
    note.start = ClampTicks(int64_t{note.start} - section.shift);
    if (note.start < 0)
    {
        const int64_t end = int64_t{note.start} + note.length;
        note.start = 0;
        note.length = end > 0 ? ClampTicks(end) : -1;
    }
    else if (note.start > section.length)
        note.length = -1;
    // Comes last because first_pitch already includes the transposition, so the contour has to be
    // undone on transposed pitches.
    note.pitch = ClampTicks(int64_t{note.pitch} - section.transpose);
    return note;
}

int32_t MelodyEditorSettings::RenderToEvents(PhraseNoteList& events, int32_t /*voice*/)
{
    // Passing -1 means every section is rendered with its variations. The melody's length is
    // dropped and the number of events returned instead.
    RenderMelody(*this, events, -1);
    return events.CountEvents();
}
