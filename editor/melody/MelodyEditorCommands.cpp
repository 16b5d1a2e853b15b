// The commands that change the melody: generating and mutating it, the motive and rhythm of one section,
// and adding, splitting, gluing, duplicating, resizing and removing sections. Each ends in UpdateMelody.
#include "editor/melody/MelodyEditorContext.h"

#include "framework/PRandom.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/MelodyRendering.h"
#include "generate/generators/MotiveGenerator.h"
#include "generate/generators/SectionVariations.h"
#include "model/melody/NoteList.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using Section = MelodyEditorSettings::MelodySegment;

// Bits of zoomOutWhen. A command passes its own bit to ZoomOutIf as its last step, after
// UpdateMelody.
constexpr int32_t kZoomAdding = 1;
constexpr int32_t kZoomRemoving = 2;
constexpr int32_t kZoomResizing = 4;
constexpr int32_t kZoomGenerating = 8;
// Layout of the three mutation settings: 0x100 switches the kind on and the low four bits are the
// scope for PickForMutation. 0x10 is read for variations only. So 0x101 means on, for half of the
// items.
constexpr int32_t kMutationEnabled = 0x100;
constexpr int32_t kMutationReplace = 0x10;

// Puts back the neutral values. Letters and length are not touched, so a section keeps its motive
// and its place in time.
void ResetTransformations(Section& section)
{
    section.shift = 0;
    section.transpose = 0;
    section.flags = 0;
    section.contour = 1.0f;
    section.caesura_start = -1;
    section.caesura_end = -1;
    section.caesura_mode = 1;
    section.variations.clear();
}

// A new section with the engine's defaults and no transformations.
Section NewSection(int32_t letter, int32_t length)
{
    Section section;
    section.motive = letter;
    section.rhythm = letter;
    section.length = length;
    ResetTransformations(section);
    return section;
}

// Letters count from 1, so letter 3 is motives[2], and 0, a rest, gives nullptr. A motive without
// a note list also gives nullptr, so callers need one check before they use motive->notes.
NoteListWithOptions* MotiveOf(MelodyEditorSettings& settings, int32_t letter)
{
    if (letter < 1 || letter > static_cast<int32_t>(settings.motives.size())) return nullptr;
    NoteListWithOptions* motive = settings.motives[static_cast<size_t>(letter - 1)].get();
    return motive != nullptr && motive->notes != nullptr ? motive : nullptr;
}

// A 64-bit sum, as many long sections could exceed 32 bits; callers compare or cap it before
// narrowing.
int64_t TotalLength(const MelodyEditorSettings& settings)
{
    int64_t total = 0;
    for (const Section& section : settings.segments)
        total += section.length;
    return total;
}

// A whole note is 1024 ticks, so 3/4 gives 3 * 1024 / 4 = 768. A part of the signature that is
// zero or negative counts as 4, and the result is at least 1 even for a huge denominator.
int32_t BarTicks(const MelodyEditorSettings& settings)
{
    const int32_t numerator = settings.signature_numerator > 0 ? settings.signature_numerator : 4;
    const int32_t denominator = settings.signature_denominator > 0 ? settings.signature_denominator : 4;
    return std::max(1, numerator * 1024 / denominator);
}

// The items a mutation of this scope takes: all of them, some (half, rounded up, chosen at random) or one.
std::vector<int32_t> PickForMutation(int32_t count, int32_t scope, RandomState& rng)
{
    std::vector<int32_t> items;
    for (int32_t i = 0; i < count; ++i)
        items.push_back(i);
    if (count == 0 || scope == 0) return items;
    // The low 15 bits give r from 0 up to just under 1, so size 5 and r = 0.5 pick index 2. The
    // min keeps the index in range. The size must be above 0, which the early return for an empty
    // count ensures.
    const auto randomIndex = [&rng](int32_t size)
    {
        const double r = static_cast<double>(RandomStep(rng) & 0x7FFF) / 32768.0;
        return r > 0.999 ? size - 1 : std::min(size - 1, static_cast<int32_t>(r * size));
    };
    if (scope == 1)
    {
        // Items are struck out at random until half remain, 3 of 5 for instance, and the survivors
        // keep their ascending order.
        const auto keep = static_cast<size_t>((count + 1) / 2);
        while (items.size() > keep)
            items.erase(items.begin() + randomIndex(static_cast<int32_t>(items.size())));
        return items;
    }
    // Any scope other than 0 and 1 ends here with a single item.
    return {items[static_cast<size_t>(randomIndex(count))]};
}

// The distinct letters of the sections in order of first use (0, a rest, left out).
std::vector<int32_t> LettersInUse(const MelodyEditorSettings& settings, bool rhythm)
{
    // Sections with the letters 2, 0, 1, 2 give {2, 1}. A letter used twice is listed once, so one
    // mutation pass does not regenerate the same motive twice.
    std::vector<int32_t> letters;
    for (const Section& section : settings.segments)
    {
        const int32_t letter = rhythm ? section.rhythm : section.motive;
        if (letter > 0 && std::find(letters.begin(), letters.end(), letter) == letters.end())
            letters.push_back(letter);
    }
    return letters;
}
} // namespace

// A negative index stands for the hovered section, cut to the last one if the hover lies beyond
// the end. An explicit index past the end gives -1 instead. A result of 0 or more also proves that
// Settings() is not null and the section exists, which is why callers test only the index before
// using settings.
int32_t MelodyEditorContext::ResolveSection(int32_t section) const
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr || settings->segments.empty()) return -1;
    const auto count = static_cast<int32_t>(settings->segments.size());
    if (section < 0)
    {
        if (fHoveredSection < 0) return -1;
        return std::min(fHoveredSection, count - 1);
    }
    return section < count ? section : -1;
}

void MelodyEditorContext::ZoomOutIf(int32_t bit)
{
    if ((zoomOutWhen & bit) == 0) return;
    ZoomMelodyOut();
}

// An empty track or a length of zero or less leaves the chords alone.
void MelodyEditorContext::FitChordsToLength(int32_t length)
{
    if (chordsTrack.CountChords() == 0 || length <= 0) return;
    chordsTrack.SetTotalLength(length);
}

void MelodyEditorContext::GenerateNewMelody()
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr) return;
    // Feel, scale and chords go into the settings before the generator runs. Calling
    // GenerateMelodyFromSeeds directly skips the feel, the chords and the reseeding, and so works
    // from the seeds already there.
    settings->rhythm_feel = rhythmFeel;
    settings->SetScale(&scale);
    settings->SetGlobalChords(chordsTrackOn != 0, chordsTrack, scale);
    settings->Reseed();
    GenerateMelodyFromSeeds();
}

void MelodyEditorContext::GenerateMelodyFromSeeds()
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr) return;
    // melodyLength is in quarters, the generator's length in ticks.
    settings->GenerateMelody(melodyLength * kTicksPerQuarter, motiveCount, rhythmCount, &scale);
    settings->SetScale(&scale);
    UpdateMelody(true, true);
    ZoomOutIf(kZoomGenerating);
}

// Rhythms and motives are picked by letter, so a changed motive changes in all sections that use
// it; variations are picked by section. The picks of all three passes draw from the one
// settings->rng, so moving a pass or adding a draw changes what a given seed produces.
void MelodyEditorContext::MutateWholeMelody()
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr) return;
    if ((settings->rhythm_mutation & kMutationEnabled) != 0)
    {
        const std::vector<int32_t> letters = LettersInUse(*settings, true);
        for (int32_t i : PickForMutation(static_cast<int32_t>(letters.size()),
                                         settings->rhythm_mutation & 0xF, settings->rng))
            RegenerateMotiveRhythm(*settings, letters[static_cast<size_t>(i)]);
    }
    if ((settings->motive_mutation & kMutationEnabled) != 0)
    {
        const std::vector<int32_t> letters = LettersInUse(*settings, false);
        for (int32_t i : PickForMutation(static_cast<int32_t>(letters.size()),
                                         settings->motive_mutation & 0xF, settings->rng))
            RegenerateMotiveMelody(*settings, letters[static_cast<size_t>(i)]);
    }
    if ((settings->variation_mutation & kMutationEnabled) != 0)
    {
        const bool replace = (settings->variation_mutation & kMutationReplace) != 0;
        for (int32_t i : PickForMutation(static_cast<int32_t>(settings->segments.size()),
                                         settings->variation_mutation & 0xF, settings->rng))
        {
            Section& section = settings->segments[static_cast<size_t>(i)];
            if (replace)
                ReplaceSectionVariations(*settings, section);
            else
                MutateSectionVariations(*settings, section);
        }
    }
    UpdateMelody(true, true);
}

// Replaces rhythm and pitches of the section's motive. The motive is shared by letter, so other
// sections with the same letter change too.
void MelodyEditorContext::GenerateMotiveAndRhythm(int32_t index)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0) return;
    const Section& section = settings->segments[static_cast<size_t>(index)];
    NoteListWithOptions* motive = MotiveOf(*settings, section.motive);
    if (motive == nullptr) return;
    motive->generated = true;
    // Built aside at the section's own length, then copied over the motive's notes. A section of
    // length 0 skips the generators and leaves the motive with an empty list.
    NoteList fresh(section.length);
    if (section.length != 0)
    {
        // The rhythm must come first: it fills the list with the notes that GenerateMotivePitches
        // then works on.
        GenerateMotiveRhythm(*settings, section.length, fresh, motive->rhythm, nullptr);
        settings->SetScale(&scale);
        GenerateMotivePitches(*settings, fresh, motive->melody, SectionStart(index));
    }
    *motive->notes = fresh;
    UpdateMelody(false, true);
}

// Keeps the motive's rhythm and draws new pitches for it: the rhythm is taken from the present
// notes, pitched, and put back in their place.
void MelodyEditorContext::GenerateNewMotive(int32_t index)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0) return;
    NoteListWithOptions* motive = MotiveOf(*settings, settings->segments[static_cast<size_t>(index)].motive);
    if (motive == nullptr) return;
    NoteList rhythm = motive->notes->ToRhythm();
    // The length is carried over explicitly, so the motive stays as long as it was, whatever the
    // section's length.
    rhythm.length = motive->notes->length;
    settings->SetScale(&scale);
    GenerateMotivePitches(*settings, rhythm, motive->melody, SectionStart(index));
    *motive->notes = rhythm;
    UpdateMelody(false, true);
}

// The counterpart of GenerateNewMotive: new rhythm, old pitches. It goes by the section's rhythm
// letter, which can name another motive than its motive letter.
void MelodyEditorContext::GenerateNewRhythm(int32_t index)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0) return;
    const Section& section = settings->segments[static_cast<size_t>(index)];
    NoteListWithOptions* motive = MotiveOf(*settings, section.rhythm);
    if (motive == nullptr) return;
    const NoteList old = motive->notes->ToRhythm();
    NoteList fresh(section.length);
    // The old note count is the target for the new rhythm, with at least 1 so that an empty motive
    // can get notes again.
    if (fresh.length != 0)
        GenerateRhythmNotes(*settings, std::max(old.CountNotes(), 1), fresh, motive->rhythm, &old);
    // Lays the motive's present notes onto the new rhythm. They are still unchanged here; only the
    // assignment below replaces them.
    NoteList fitted = motive->notes->FitToRhythm(fresh, 0);
    fitted.length = fresh.length;
    *motive->notes = fitted;
    UpdateMelody(false, true);
}

// Leaves the work to RegenerateMotiveRhythm, which is given the letter and not the section, so the
// section's own length is not passed on as it is in GenerateNewRhythm.
void MelodyEditorContext::GenerateRhythmByDensity(int32_t index)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0) return;
    const int32_t letter = settings->segments[static_cast<size_t>(index)].rhythm;
    NoteListWithOptions* motive = MotiveOf(*settings, letter);
    if (motive == nullptr) return;
    motive->generated = true;
    RegenerateMotiveRhythm(*settings, letter);
    UpdateMelody(false, true);
}

void MelodyEditorContext::AppendSection()
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr) return;
    // The new section is one bar long and uses letter 1 for both motive and rhythm.
    settings->segments.push_back(NewSection(1, BarTicks(*settings)));
    settings->SetScale(&scale);
    UpdateMelody(true, true);
    ZoomOutIf(kZoomAdding);
}

void MelodyEditorContext::InsertRest(int32_t index, int32_t length)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0 || length <= 0) return;
    // The rest goes after the given section: for index 2 it becomes section 3.
    settings->segments.insert(settings->segments.begin() + index + 1, NewSection(0, length));
    // Inserting can move the sections in memory, so a pointer kept to one of them must not outlive
    // it.
    settings->edited_segment = nullptr;
    settings->SetScale(&scale);
    UpdateMelody(true, true);
    ZoomOutIf(kZoomAdding);
}

void MelodyEditorContext::NewMotiveForSection(int32_t index)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0) return;
    // With all letters taken the section stays as it is, but the update below still runs.
    if (static_cast<int32_t>(settings->motives.size()) < kMaxMotives)
    {
        Section& section = settings->segments[static_cast<size_t>(index)];
        auto motive = std::make_unique<NoteListWithOptions>(std::make_unique<NoteList>(section.length));
        settings->SetScale(&scale);
        // The options are drawn before generating, because both generators take them as input.
        DrawRhythmOptions(*settings, motive->rhythm);
        DrawMelodyOptions(*settings, motive->melody);
        motive->generated = true;
        GenerateMotiveRhythm(*settings, section.length, *motive->notes, motive->rhythm, nullptr);
        GenerateMotivePitches(*settings, *motive->notes, motive->melody, 0);
        settings->motives.push_back(std::move(motive));
        // Read after the push_back, the size is the new motive's letter: with three motives
        // before, the new one is letter 4.
        section.motive = section.rhythm = static_cast<int32_t>(settings->motives.size());
        // The old motive's transformations do not carry over to the new one. The caesura fields
        // are kept, so this is less than ResetTransformations does.
        section.shift = 0;
        section.transpose = 0;
        section.flags = 0;
        section.contour = 1.0f;
        section.variations.clear();
    }
    UpdateMelody(true, true);
    ZoomOutIf(kZoomAdding);
}

// Gives the section a motive of its own, so later changes to it leave the other sections with the
// old letter alone.
void MelodyEditorContext::CloneMotive(int32_t index)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0) return;
    Section& section = settings->segments[static_cast<size_t>(index)];
    NoteListWithOptions* motive = MotiveOf(*settings, section.motive);
    if (motive != nullptr && static_cast<int32_t>(settings->motives.size()) < kMaxMotives)
    {
        settings->motives.push_back(std::make_unique<NoteListWithOptions>(*motive));
        // Both letters move to the copy, even if the section took its rhythm from another letter
        // before.
        section.motive = section.rhythm = static_cast<int32_t>(settings->motives.size());
    }
    UpdateMelody(true, true);
}

void MelodyEditorContext::SplitSection(int32_t index, int32_t offset)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0) return;
    const Section& section = settings->segments[static_cast<size_t>(index)];
    // An offset at either edge would leave an empty part, so no split is tried there and no
    // message is shown.
    const bool inside = offset > 0 && offset < section.length;
    // The message appears only when the split failed and the letters are used up; a split that
    // fails with letters to spare stays silent.
    if (inside && !settings->SplitSegment(index, offset) &&
        static_cast<int32_t>(settings->motives.size()) >= kMaxMotives)
        Feedback("Could not split. All 8 motives are used.", true);
    UpdateMelody(true, true);
}

// Appends the next section's notes to this section's motive and removes the next section. The
// motive is shared, so other sections with this letter get the longer motive as well.
void MelodyEditorContext::GlueSectionWithNext(int32_t index)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0) return;
    if (index + 1 >= static_cast<int32_t>(settings->segments.size()))
    {
        Feedback("Could not glue.", true);
        UpdateMelody(true, true);
        return;
    }
    Section& section = settings->segments[static_cast<size_t>(index)];
    const Section& next = settings->segments[static_cast<size_t>(index + 1)];
    NoteListWithOptions* motive = MotiveOf(*settings, section.motive);
    NoteListWithOptions* following = MotiveOf(*settings, next.motive);
    // A rest has no motive to take the other side's notes, or to give them: nothing is changed.
    if (motive == nullptr || following == nullptr)
    {
        Feedback("Could not glue.", true);
        return;
    }
    const NoteList appended = *following->notes; // the same motive may be on both sides
    // The motive's own length is the offset, not the section's. With a motive of 1024, a following
    // note at 256 lands on 1280, and an appended length of 512 makes the motive 1536 long.
    const int32_t offset = motive->notes->length;
    for (int i = 0; i < appended.notes.CountItems(); ++i)
    {
        BasicNote note = *appended.notes.ItemAt(i);
        note.start += offset;
        motive->notes->AddNote(note);
    }
    motive->notes->length = offset + appended.length;
    // next refers into the segments list, so its length has to be read before the erase.
    section.length += next.length;
    settings->edited_segment = nullptr;
    settings->segments.erase(settings->segments.begin() + index + 1);
    UpdateMelody(true, true);
}

void MelodyEditorContext::DuplicateMelody()
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr) return;
    const int32_t numerator = settings->signature_numerator > 0 ? settings->signature_numerator : 4;
    // In 4/4 the limit is 4 * 8192 = 32768 ticks, or 32 bars of 1024. It is tested before
    // doubling, so a melody of 31 bars may still grow to 62.
    if (TotalLength(*settings) >= static_cast<int64_t>(numerator) * 8192)
    {
        Feedback("Bigger than 32 bars?", true);
        return;
    }
    // A copy is needed because a vector must not be given a range of itself to insert. The copied
    // sections keep their letters, so they share the motives and none is added.
    const std::vector<Section> copies = settings->segments;
    settings->segments.insert(settings->segments.end(), copies.begin(), copies.end());
    settings->edited_segment = nullptr;
    UpdateMelody(true, true);
    ZoomOutIf(kZoomAdding);
}

void MelodyEditorContext::RemoveUnusedMotives()
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr) return;
    // A letter counts as used if a section takes either its motive or its rhythm from it.
    const auto used = [settings](int32_t letter)
    {
        return std::any_of(settings->segments.begin(), settings->segments.end(),
                           [letter](const Section& section)
                           { return section.motive == letter || section.rhythm == letter; });
    };
    // This first pass only looks, so that with nothing to remove the command ends with a message
    // and without an update.
    bool anyUnused = false;
    for (int32_t letter = 1; letter <= static_cast<int32_t>(settings->motives.size()); ++letter)
        if (!used(letter)) anyUnused = true;
    if (!anyUnused)
    {
        Feedback("All motive letters are used", false);
        return;
    }
    // The letter does not advance after a removal, because the next motive has moved into its
    // place. With 2 unused out of 4, the old 3 becomes 2 and the old 4 becomes 3, and letter 2 is
    // tested again.
    for (int32_t letter = 1; letter <= static_cast<int32_t>(settings->motives.size());)
    {
        if (used(letter))
        {
            ++letter;
            continue;
        }
        settings->motives.erase(settings->motives.begin() + (letter - 1));
        for (Section& section : settings->segments)
        {
            // Sections must follow the shift at once, before the next used() test, or they would
            // name the wrong motive. No section holds the removed letter itself, so only higher
            // ones change.
            if (section.motive > letter) --section.motive;
            if (section.rhythm > letter) --section.rhythm;
        }
    }
    UpdateMelody(true, true);
}

// Writes the section's transformations into the motive's notes, then clears them on the section.
// Other sections with the same letter get the rewritten notes too.
void MelodyEditorContext::RenderMotiveWithVariations(int32_t index)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0) return;
    Section& section = settings->segments[static_cast<size_t>(index)];
    // The result goes back into one motive, so motive and rhythm must be the same letter, and a
    // rest has nothing to render.
    if (section.motive != section.rhythm || section.motive == 0) return;
    NoteListWithOptions* motive = MotiveOf(*settings, section.motive);
    if (motive == nullptr) return;
    NoteList copy = *motive->notes;
    copy.length = section.length;
    // Notes that start beyond the section's end are dropped. The loop runs backwards so that a
    // removal does not shift the notes still to be tested.
    for (int i = copy.notes.CountItems() - 1; i >= 0; --i)
        if (copy.notes.ItemAt(i)->start >= section.length) copy.notes.RemoveAt(i);
    ApplySectionTransforms(section, copy, nullptr, true, false);
    copy.PurgeRemoved();
    *motive->notes = copy;
    // Needed after rendering: the transformations are now in the notes and would otherwise be
    // applied a second time.
    ResetTransformations(section);
    UpdateMelody(true, true);
}

void MelodyEditorContext::RemoveSection(int32_t index)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0) return;
    settings->edited_segment = nullptr;
    settings->segments.erase(settings->segments.begin() + index);
    // If the hover now lies past the end it is cleared, so commands with a negative index do
    // nothing until a section is hovered again.
    if (fHoveredSection >= static_cast<int32_t>(settings->segments.size())) fHoveredSection = -1;
    UpdateMelody(true, true);
    ZoomOutIf(kZoomRemoving);
}

// Length and dx both count from the press, so repeated calls during a drag do not add up.
void MelodyEditorContext::ResizeSection(int32_t index, int32_t lengthAtPress, float dx,
                                        float pixelsPerQuarter)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0 || !(pixelsPerQuarter > 0.0f)) return;
    // Rounds to whole quarters: at 32 pixels per quarter, 70 pixels give floor(2.19 + 0.5) = 2,
    // and -40 pixels give floor(-1.25 + 0.5) = -1. The clamp below keeps at least one quarter.
    const auto quarters = static_cast<int64_t>(std::floor(dx / pixelsPerQuarter + 0.5f));
    const int64_t length = std::clamp<int64_t>(
        static_cast<int64_t>(lengthAtPress) + kTicksPerQuarter * quarters, kTicksPerQuarter, INT32_MAX / 64);
    settings->segments[static_cast<size_t>(index)].length = static_cast<int32_t>(length);
    UpdateMelody(false, false);
}

// Ends what ResizeSection began. The chords are fitted to the new total only now, so they are not
// rescaled at each step of the drag, and the resize gets its history entry here.
void MelodyEditorContext::FinishResize()
{
    MelodyEditorSettings* settings = Settings();
    if (settings == nullptr) return;
    FitChordsToLength(static_cast<int32_t>(std::min<int64_t>(TotalLength(*settings), INT32_MAX)));
    UpdateMelody(true, false);
    PushHistory();
    ZoomOutIf(kZoomResizing);
}

void MelodyEditorContext::ChooseLetter(int32_t index, bool motiveRow, int32_t letter)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    // Letter 0 is refused; sections become rests through MakeRest.
    if (index < 0 || letter < 1 || letter > static_cast<int32_t>(settings->motives.size())) return;
    Section& section = settings->segments[static_cast<size_t>(index)];
    // A rest has no notes to give another rhythm, so the rhythm row does nothing for it.
    if (!motiveRow && section.motive == 0) return;
    const int32_t current = motiveRow ? section.motive : section.rhythm;
    if (letter == current)
    {
        // The chosen letter again: a new motive or rhythm for it, one history step.
        if (motiveRow)
            GenerateNewMotive(index);
        else
            GenerateNewRhythm(index);
        UpdateMelody(true, false);
        return;
    }
    // The motive row sets both letters, so a new motive comes with its own rhythm. The rhythm row
    // changes the rhythm alone.
    if (motiveRow) section.motive = letter;
    section.rhythm = letter;
    UpdateMelody(true, true);
}

// Only the letters go to 0. Length and transformations stay, so they apply again once a letter is
// chosen.
void MelodyEditorContext::MakeRest(int32_t index)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0) return;
    Section& section = settings->segments[static_cast<size_t>(index)];
    section.motive = 0;
    section.rhythm = 0;
    UpdateMelody(true, true);
}

void MelodyEditorContext::DuplicateSection(int32_t index)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0) return;
    // Cleared before the sections list grows, as its entries may move.
    settings->edited_segment = nullptr;
    settings->DuplicateSegment(index, true);
    UpdateMelody(true, true);
    ZoomOutIf(kZoomAdding);
}

void MelodyEditorContext::ResetVariations(int32_t index)
{
    MelodyEditorSettings* settings = Settings();
    index = ResolveSection(index);
    if (index < 0) return;
    Section& section = settings->segments[static_cast<size_t>(index)];
    // The letters and the length stay, so the section goes back to its plain motive at the same
    // size.
    ResetTransformations(section);
    section.variations_applied = true;
    UpdateMelody(true, true);
}
