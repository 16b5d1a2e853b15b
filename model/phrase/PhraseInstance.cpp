#include "model/phrase/PhraseInstance.h"

#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseSettings.h"
#include "model/song/Track.h"

#include <string_view>

namespace
{
constexpr std::string_view kPercussionGenerator = "Percussion Generator";
constexpr std::string_view kPianoChordPattern = "Piano Chord Pattern Generator";
constexpr std::string_view kRhythmMapper = "Rhythm Mapper";

bool HasAbsoluteNote(const PhraseNoteList& notes)
{
    for (const PhraseNoteEvent& note : notes.events)
        if (!note.IsDeleted() && (note.flags & PhraseNoteEvent::kAbsolute) != 0) return true;
    return false;
}

std::string_view GeneratorName(const PhraseDef& def)
{
    return def.note_generator ? def.note_generator->name.View() : std::string_view();
}
} // namespace

PhraseInstance::PhraseInstance(const PhraseDef* def)
{
    if (def != nullptr)
    {
        definition.CopyFrom(*def, true);
        definition.comment = def->comment;
        length = def->length;
    }
    InitFromDefinition();
}

PhraseInstance::PhraseInstance(ForReading) {}

void PhraseInstance::InitFromDefinition()
{
    own_chord.Reset();
    own_scale.Reset();
    voicing_apply_on_chord = ReadPhraseSetting(phrase_settings::kDefaultVoicingApplyOnChord);

    const std::string_view generator = GeneratorName(definition);
    if (ReadPhraseSetting(phrase_settings::kLockToScaleForAllPhrases) != 0)
    {
        if (generator != kPercussionGenerator &&
            (definition.note_generator || definition.notes.CountEvents() == 0 ||
             !HasAbsoluteNote(definition.notes)))
            lock_to_scale = kLockNearest;
    }
    else if (definition.name.View() == kPianoChordPattern)
    {
        lock_to_scale = kLockNearest;
    }
    if (generator == kRhythmMapper) rhythm_map = definition.notes;
}

PhraseInstance::PhraseInstance(const PhraseInstance& other, bool withHistory)
{
    // A full copy, comment included: a duplicate loses nothing of its phrase.
    definition.CopyFrom(other.definition, true);
    definition.comment = other.definition.comment;
    edit_notes = other.edit_notes;
    CopyCommon(other);
    if (withHistory) CopyHistoryFrom(other);
    CopyVariationsFrom(other);
}

PhraseInstance::~PhraseInstance()
{
    // The history goes with the members: no other thread can reach a phrase being destroyed, so its lock is
    // not taken (an import lets go of tens of thousands of phrases at once).
    ClearVariations();
}

void PhraseInstance::CopyFrom(const PhraseInstance& other)
{
    if (&other == this) return;
    definition = other.definition;
    // Cleared first: clearing resets the current index that the common copy takes over.
    ClearHistory();
    CopyCommon(other);
    CopyHistoryFrom(other);
    ClearVariations();
    CopyVariationsFrom(other);
    display_length = 0;
    first_note_start = 0;
}

// The members both copy operations take alike.
void PhraseInstance::CopyCommon(const PhraseInstance& other)
{
    source = other.source;
    rendered_notes = other.rendered_notes;
    start = other.start;
    length = other.length;
    setting_a = other.setting_a;
    magnet_mode = other.magnet_mode;
    magnet_transpose = other.magnet_transpose;
    track = other.track;
    transpose_amount = other.transpose_amount;
    transpose_mode = other.transpose_mode;
    edit_highest = other.edit_highest;
    edit_lowest = other.edit_lowest;
    rendered_highest = other.rendered_highest;
    rendered_lowest = other.rendered_lowest;
    phrase_articulation = other.phrase_articulation;
    controller_set = other.controller_set;
    articulation_set = other.articulation_set;
    articulation_hash = other.articulation_hash;
    lock_to_scale = other.lock_to_scale;
    history_index = other.history_index;
    selected = other.selected;
    voicing_kind = other.voicing_kind;
    voicing_source = other.voicing_source;
    voicing_name = other.voicing_name;
    voicing_apply_on_chord = other.voicing_apply_on_chord;
    muted = other.muted;
    use_own_chord = other.use_own_chord;
    own_chord = other.own_chord;
    use_own_scale = other.use_own_scale;
    own_scale = other.own_scale;
    rhythm_map = other.rhythm_map;
}

void PhraseInstance::CopyHistoryFrom(const PhraseInstance& other)
{
    std::vector<std::unique_ptr<PhraseDef>> copies;
    {
        PAutoLock lock(other.fHistoryLock);
        copies.reserve(other.fHistory.size());
        for (const auto& version : other.fHistory)
            copies.push_back(std::make_unique<PhraseDef>(*version));
    }
    PAutoLock lock(fHistoryLock);
    for (auto& copy : copies)
        fHistory.push_back(std::move(copy));
}

void PhraseInstance::CopyVariationsFrom(const PhraseInstance& other)
{
    for (const auto& variation : other.variations)
        AddVariation(*variation, GetVariationCount());
}

// ---- settings that act on the selection

void PhraseInstance::SetStateBit(bool on)
{
    auto apply = [on](PhraseInstance& p)
    {
        if (on)
            p.flags |= kAutoRegenerate;
        else
            p.flags &= ~kAutoRegenerate;
    };
    if (!ActsOnSelection())
    {
        apply(*this);
        return;
    }
    ForEachSelectedOnTrack(apply);
    MarkTrackForRerender();
}

void PhraseInstance::SetMuted(bool value)
{
    if (!ActsOnSelection() && (muted != 0) == value) return;
    const int32_t stored = value ? 1 : 0;
    if (ActsOnSelection())
        ForEachSelectedOnTrack([stored](PhraseInstance& p) { p.muted = stored; });
    else
        muted = stored;
    MarkTrackForRerender();
}

void PhraseInstance::SetLockToScale(int value)
{
    if (!ActsOnSelection() && (lock_to_scale != 0) == (value != 0)) return;
    if (ActsOnSelection())
        ForEachSelectedOnTrack([value](PhraseInstance& p) { p.lock_to_scale = value; });
    else
        lock_to_scale = value;
    MarkTrackForRerender();
}

void PhraseInstance::SetMagnetMode(int32_t mode)
{
    constexpr int32_t kNoSavedTransposition = 128;
    if (mode > 0)
    {
        magnet_mode = mode;
        magnet_transpose = transpose_amount;
        return;
    }
    magnet_mode = kMagnetOff;
    if (magnet_transpose < kNoSavedTransposition) transpose_amount = magnet_transpose;
    MarkTrackForRerender();
}

void PhraseInstance::ForEachSelectedOnTrack(const std::function<void(PhraseInstance&)>& action)
{
    bool self = false;
    for (PhraseInstance* p : track->phrases)
    {
        if (p == nullptr || p->selected == 0) continue;
        action(*p);
        self = self || p == this;
    }
    // An instance the track does not list (an editor's working copy) still takes its own setting.
    if (!self) action(*this);
}

void PhraseInstance::MarkTrackForRerender()
{
    // The owning track keeps the dirty range: the whole track is rendered again.
    if (track != nullptr) track->MarkAllDirty(false);
}

// ---- place and length

void PhraseInstance::SetPosition(int tick)
{
    if (tick != start)
    {
        if (definition.rhythm_generator &&
            (definition.rhythm_generator->flags & PhraseControllerFlags::kFollowsTrack) != 0)
            FlagRhythmGeneratorForRerun();
        for (const auto& variation : variations)
            if ((variation->flags & PhraseControllerFlags::kFollowsTrack) != 0) FlagRhythmGeneratorForRerun();
    }
    start = tick;
}

void PhraseInstance::FlagRhythmGeneratorForRerun()
{
    if (!definition.rhythm_generator) return;
    definition.rhythm_generator->flags |= PhraseControllerFlags::kNeedsRun;
    MarkTrackForRerender();
}

void PhraseInstance::PrepareRhythmForLengthChange(int mode, const PhraseNoteList& base)
{
    PhraseController* rhythm = definition.rhythm_generator.get();
    if (rhythm == nullptr || (definition.flags & PhraseDef::kRhythmGenerated) == 0) return;
    if (rhythm->rhythm_length == 0) rhythm->rhythm_length = definition.notes.length;
    if (rhythm->rhythm_length_fixed == 0)
        rhythm->rhythm_length_fixed = mode == kScaleLength ? definition.notes.length : base.length;
    rhythm->stretch_to_length = mode == kScaleLength ? 1 : 0;
}

void PhraseInstance::SetLength(int newLength, int mode, bool fromBase)
{
    // A copy: the result replaces the definition's notes, which may be the base itself.
    const PhraseNoteList base = fromBase ? edit_notes : definition.notes;
    SetLengthFrom(newLength, mode, base);
}

void PhraseInstance::SetLengthFrom(int newLength, int mode, const PhraseNoteList& base)
{
    if (definition.IsGenerated())
    {
        if (mode == kRepeatOrCrop)
        {
            PrepareRhythmForLengthChange(mode, base);
            SetLengthRepeated(definition.notes, newLength, base);
        }
        else if (mode == kScaleLength)
        {
            PrepareRhythmForLengthChange(mode, base);
            SetLengthScaled(definition.notes, newLength, base);
        }
        else
        {
            definition.flags |= PhraseDef::kRegenerate;
        }
    }
    else if (mode == kRepeatOrCrop)
    {
        SetLengthRepeated(definition.notes, newLength, base);
    }
    else
    {
        SetLengthScaled(definition.notes, newLength, base);
    }
    length = newLength;
    definition.length = newLength;
    display_length = 0;
}

void PhraseInstance::SetLengthOnly(int newLength)
{
    length = newLength;
    definition.length = newLength;
    edit_notes.length = newLength;
    display_length = 0;
}

int PhraseInstance::GetLength()
{
    // A chain of ghosts leads to the instance that holds the notes; a damaged chain that loops ends at the
    // cap instead of running for ever.
    constexpr int kMaxChain = 10'000;
    PhraseInstance* first = this;
    for (int hops = 0; first->source != nullptr && hops < kMaxChain; ++hops)
        first = first->source;
    if (first->length == 0) first->length = first->definition.length;
    return first->length;
}

int PhraseInstance::GetLinkedLength()
{
    if (display_length > 0) return display_length;
    int result;
    if (source != nullptr)
    {
        result = source->GetLength();
    }
    else
    {
        if (length == 0) length = definition.length;
        result = length;
    }
    display_length = result;
    return result;
}

void PhraseInstance::UpdateDisplayRange()
{
    // Recomputed from the length: a cached value would keep the range from ever shrinking.
    display_length = 0;
    const int linked = GetLinkedLength();
    const int lastEnd = rendered_notes.GetLastNoteEnd();
    display_length = lastEnd > linked ? lastEnd : linked;

    bool any = false;
    int32_t earliest = 0;
    for (const PhraseNoteEvent& note : rendered_notes.events)
    {
        if (note.IsDeleted()) continue;
        if (!any || note.start < earliest) earliest = note.start;
        any = true;
    }
    first_note_start = earliest;
}
