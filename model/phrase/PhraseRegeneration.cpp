#include "model/phrase/PhraseRegeneration.h"

#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/GrooveSettings.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseNoteListTimingTransforms.h"
#include "model/phrase/PitchResolution.h"
#include "model/phrase/PitchResolutionDetail.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/Voicing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace
{
// The render context of one stage: the caller's, the track's, or a local neutral one released afterwards.
class StageContext
{
public:
    StageContext(PhraseInstance& instance, RenderContext* given)
    {
        fContext = given;
        if (fContext == nullptr && instance.track != nullptr)
            fContext = regeneration::TrackRenderContextFor(instance);
        if (fContext == nullptr)
        {
            fLocal = std::make_unique<RenderContext>();
            fLocal->Reset();
            fContext = fLocal.get();
        }
    }
    RenderContext& Get() { return *fContext; }
    void Release()
    {
        fLocal.reset();
        fContext = nullptr;
    }

private:
    RenderContext* fContext = nullptr;
    std::unique_ptr<RenderContext> fLocal;
};

void MarkStartingFrom(PhraseNoteList& list, int32_t from)
{
    bool deleted = false;
    for (PhraseNoteEvent& note : list.events)
    {
        if (note.IsDeleted())
            deleted = true;
        else if (note.start >= from)
        {
            note.flags = PhraseNoteEvent::kDeletedSlot;
            deleted = true;
        }
    }
    // A list without deleted slots comes out of the purge as it went in: a render passes every phrase here.
    if (deleted) list.PurgeDeletedEvents();
}

void ResetExpression(PhraseNoteList& list)
{
    for (PhraseNoteEvent& note : list.events)
        note.expr = 1.0f;
}

// Regenerated notes are pitched at once when there is a harmony to pitch them in: the caller's context or the
// track's. A loose instance (an editor's preview) has none; its owner resolves it with its own chord.
void ResolveRegeneratedPitches(PhraseInstance& instance, RenderContext* given)
{
    RenderContext* context = given;
    if (context == nullptr && instance.track != nullptr)
        context = regeneration::TrackRenderContextFor(instance);
    if (context != nullptr) ResolvePitchesInContext(instance, *context);
}

// Steps shared by regeneration and preparation: run the rhythm generator and fit its rhythm, then make the
// notes with the note generator (or from the rhythm on a percussion track). Expects a note generator.
void RunGenerators(PhraseInstance& instance, RenderContext& context, bool regenerating)
{
    PhraseDef& def = instance.definition;
    if (def.rhythm_generator)
    {
        def.rhythm_generator->Run(&instance, context);
        regeneration::ApplyGroove(def.rhythm, def.groove);
        int32_t length = instance.GetLinkedLength();
        if (length == 0) length = def.length;
        regeneration::FitRhythmToLength(*def.rhythm_generator, def.rhythm, length, regenerating, true);
    }
    const bool percussion = regeneration::TrackType(instance.track) == regeneration::kPercussionTrackType;
    if (regeneration::PlaysRhythmOnly(def, percussion, regenerating))
        regeneration::PlayRhythmAsNotes(def);
    else
        def.note_generator->Run(&instance, context);
}
} // namespace

namespace regeneration
{
bool NeedsGeneratorRun(const PhraseDef& def)
{
    if ((def.flags & (PhraseDef::kRegenerate | PhraseDef::kRunGenerators)) != 0) return true;
    return def.rhythm_generator && (def.rhythm_generator->flags & PhraseControllerFlags::kNeedsRun) != 0;
}

bool PlaysRhythmOnly(const PhraseDef& def, bool percussionTrack, bool consultGeneratorFlag)
{
    if (!percussionTrack) return false;
    static constexpr std::array<std::string_view, 3> kPercussionAware = {"Phrase Container", "Vidude Zazavev",
                                                                         "Percussion Generator"};
    const std::string_view name(def.name.String());
    for (std::string_view aware : kPercussionAware)
        if (name == aware) return false;
    if (consultGeneratorFlag && def.note_generator && (def.note_generator->flags & kRunsOnPercussion) != 0)
        return false;
    return true;
}

void PlayRhythmAsNotes(PhraseDef& def)
{
    constexpr int8_t kMiddleC = 60;
    def.notes = def.rhythm;
    for (PhraseNoteEvent& note : def.notes.events)
    {
        if (note.IsDeleted()) continue;
        note.flags = PhraseNoteEvent::kAbsoluteNote;
        note.note_index = kMiddleC;
        note.steps = 0;
        note.semi = 0;
        note.oct = 0;
    }
}

std::vector<int> VoicingOctaves(const BasicChord& chord, int tone)
{
    // The table's walk as the chord itself reads it: a header per entry (extension headers jump to their
    // tone), its low five bits the number of octave offsets that follow. The entry's first offset is where
    // the tone sounds; a voicing applied plainly (SetVoicing) lists its further octaves, by entry, in the
    // extra placements. A pattern keeps every octave in the table and maps them onto the chord's own notes,
    // so it has no further octaves here.
    const VoicingTable& table = chord.voicingTable;
    std::vector<int> octaves;
    int entry = -1;
    int at = 0;
    int current = 0;
    int index = 0;
    while (at < kVoicingTableSize && table[static_cast<size_t>(at)] != 0)
    {
        const uint8_t header = table[static_cast<size_t>(at++)];
        if (header == kVoicingLeftOut)
        {
            ++current;
            ++index;
            continue;
        }
        switch (header & 0xE0)
        {
        case kVoicing7th:
            current = 3;
            break;
        case kVoicing9th:
            current = 4;
            break;
        case kVoicing11th:
            current = 5;
            break;
        case kVoicing13th:
            current = 6;
            break;
        default:
            break;
        }
        const int count = std::min<int>(header & 31, kVoicingTableSize - at);
        if (current == tone && count > 0)
        {
            octaves.assign(1, static_cast<int8_t>(table[static_cast<size_t>(at)]));
            entry = index;
        }
        at += count;
        ++current;
        ++index;
    }
    if (entry < 0) return octaves;

    const VoicingTable& extra = chord.extraPlacements;
    at = 0;
    while (at + 1 < kVoicingTableSize && extra[static_cast<size_t>(at)] != kExtraPlacementsEnd)
    {
        const int owner = extra[static_cast<size_t>(at)];
        const int count = std::min<int>(extra[static_cast<size_t>(at + 1)], kVoicingTableSize - at - 2);
        if (owner == entry)
            for (int v = 0; v < count; ++v)
                octaves.push_back(static_cast<int8_t>(extra[static_cast<size_t>(at + 2 + v)]));
        at += 2 + std::max(count, 0);
    }
    return octaves;
}

bool GhostChainLoops(const PhraseInstance& instance)
{
    // Most phrases are no ghost: no visited list to make for them (every render asks twice per phrase).
    if (instance.source == nullptr) return false;
    // Chains are short; a visited list also stops at a loop that does not pass through instance.
    std::vector<const PhraseInstance*> seen{&instance};
    for (const PhraseInstance* at = instance.source; at != nullptr; at = at->source)
    {
        if (at == &instance) return true;
        for (const PhraseInstance* earlier : seen)
            if (earlier == at) return false;
        seen.push_back(at);
    }
    return false;
}

bool BreakGhostLoop(PhraseInstance& instance)
{
    if (!GhostChainLoops(instance)) return false;
    instance.source = nullptr;
    instance.display_length = 0;
    return true;
}

void FitRhythmToLength(PhraseController& generator, PhraseNoteList& rhythm, int32_t length,
                       bool clearNeedsRun, bool recordLength)
{
    const int32_t current = rhythm.length;
    // The resolved length, never the user's setting: "same as the phrase" and a count of bars must still
    // mean that when the phrase changes length or the signature changes.
    if (recordLength) generator.rhythm_length_fixed = current;
    if (current < length)
    {
        if (generator.stretch_to_length != 0)
        {
            rhythm.ScaleTimes(current, length);
        }
        else if (current != 0)
        {
            RemoveOverlaps(rhythm, current, false);
            MarkStartingFrom(rhythm, current);
            const bool varied = generator.repeat_variations != 0 && generator.repeat_variation_amount != 0 &&
                                ApplyRepeatVariation(generator, rhythm, length);
            if (!varied) ChangeLength(rhythm, current, length);
        }
    }
    else if (current > length && length != 0)
    {
        RemoveOverlaps(rhythm, length, false);
        MarkStartingFrom(rhythm, length);
        ChangeLength(rhythm, current, length);
    }
    rhythm.length = length;
    if (clearNeedsRun) generator.flags &= ~PhraseControllerFlags::kNeedsRun;
}

int32_t TrackType(const Track* track)
{
    return track != nullptr ? track->type : 0;
}

// ---- hooks into the track, the song and the feel transforms
// The track's own context, prepared for the line under the instance's start (the composition when no line
// holds it). Callers that prepared it themselves pass it explicitly: this prepares it anew.
RenderContext* TrackRenderContextFor(PhraseInstance& instance)
{
    Track* track = instance.track;
    if (track == nullptr) return nullptr;
    SongFragment* line = track->FindRenderLine(instance.start, track->FollowsOtherMasterTrack());
    track->PrepareRenderContext(line, &instance);
    return &track->renderContext;
}

// Only the song-wide pass renders tracks in an order; outside it every track's notes are as good as they get.
bool TrackAwaitsRendering(const Track* track)
{
    return track != nullptr && track->song != nullptr && track->song->renderPassActive != 0 &&
           track->renderedInPass == 0;
}

// The song-wide pass renders the track again over the waiting instances once their sources are done.
void AddToWaitingForSource(Track* track, PhraseInstance& instance)
{
    if (track == nullptr || track->pendingPhrases.HasItem(&instance)) return;
    track->pendingPhrases.AddItem(&instance);
}

void ApplyGroove(PhraseNoteList& rhythm, const GrooveSettings& groove)
{
    groove.Apply(rhythm);
}

bool ApplyRepeatVariation(PhraseController& generator, PhraseNoteList& rhythm, int32_t length)
{
    // The generator's state is copied by the repetition itself: the same rhythm repeats the same way.
    BuildVariedRepetition(rhythm, rhythm.length, length, static_cast<uint32_t>(generator.repeat_variations),
                          generator.repeat_variation_amount, &generator.random_state);
    return true;
}
} // namespace regeneration

void PhraseInstance::Regenerate(RenderContext* context)
{
    RegenerateNotes(context, false);
}

bool PhraseInstance::RegenerateForResolution(RenderContext* context)
{
    return RegenerateNotes(context, true);
}

bool PhraseInstance::RegenerateNotes(RenderContext* context, bool resolutionFollows)
{
    rendered_highest = kEmptyRangeHighest;
    rendered_lowest = kEmptyRangeLowest;
    regeneration::BreakGhostLoop(*this);

    if (source != nullptr)
    {
        PhraseInstance& from = *source;
        if (from.track == track && start < from.start) from.rendered_notes = from.definition.notes;
        if (from.track != track && regeneration::TrackAwaitsRendering(from.track))
        {
            regeneration::AddToWaitingForSource(track, *this);
            return false;
        }
        if (inhibit_copying_variations != 0)
        {
            definition.notes = from.definition.notes;
            rendered_notes = definition.notes;
        }
        else
        {
            definition.notes = from.rendered_notes;
            rendered_notes = from.rendered_notes;
            // Voicing duplicates belong to the source's chords; this instance makes its own.
            for (PhraseNoteEvent& note : rendered_notes.events)
                if (!note.IsDeleted() && (note.flags & PhraseNoteEvent::kOctaveDuplicate) != 0)
                    note.flags = PhraseNoteEvent::kDeletedSlot;
            rendered_notes.PurgeDeletedEvents();
        }
        if (from.definition.curves)
            definition.curves = std::make_unique<MIDICCCurveList>(*from.definition.curves);
        else
            definition.curves.reset();
        ResetExpression(definition.notes);
        ResetExpression(rendered_notes);
        ResolveRegeneratedPitches(*this, context);
        return false;
    }

    if (definition.IsGenerated() && regeneration::NeedsGeneratorRun(definition))
    {
        if (!definition.note_generator) return false;
        StageContext stage(*this, context);
        RunGenerators(*this, stage.Get(), true);
        if (definition.notes.length == 0) definition.notes.length = definition.length;
        definition.flags &= ~(PhraseDef::kRegenerate | PhraseDef::kRegenerateState);
        stage.Release();
    }

    rendered_notes = definition.notes;
    while (rendered_notes.CountEvents() > 0)
    {
        const int last = rendered_notes.CountEvents() - 1;
        if (rendered_notes.events.begin()[last].start < rendered_notes.length) break;
        rendered_notes.events.RemoveAt(last);
    }
    if (resolutionFollows && !definition.IsGenerated() &&
        std::none_of(rendered_notes.events.begin(), rendered_notes.events.end(),
                     [](const PhraseNoteEvent& note) {
                         return !note.IsDeleted() &&
                                pitch_resolution::KindOf(note.flags) == pitch_resolution::NoteKind::kNone;
                     }))
        return true;
    ResolveRegeneratedPitches(*this, context);
    return false;
}

void PhraseInstance::PrepareEditNotes(RenderContext* context)
{
    edit_highest = kEmptyRangeHighest;
    edit_lowest = kEmptyRangeLowest;
    regeneration::BreakGhostLoop(*this);

    if (source != nullptr)
    {
        if (source->start >= start) source->PrepareEditNotes(context);
        edit_notes = source->edit_notes;
        return;
    }

    if (definition.IsGenerated())
    {
        // Without a note generator nothing can be made: the editors see the notes as they are.
        if ((definition.flags & (PhraseDef::kRegenerate | PhraseDef::kRunGenerators)) != 0 &&
            definition.note_generator)
        {
            StageContext stage(*this, context);
            RunGenerators(*this, stage.Get(), false);
            definition.flags &= ~PhraseDef::kRegenerate;
        }
        edit_notes = definition.notes;
        // The definition's notes keep the length the generator gave them, but a copy of length 0 would lose
        // every note to the trim below.
        if (edit_notes.length == 0) edit_notes.length = definition.length;
    }
    else
    {
        edit_notes = definition.notes;
        // An open length (-1) lasts up to the next note that starts inside the phrase. Walked by pointer: a
        // render passes every note of every phrase here.
        PhraseNoteEvent* const first = edit_notes.events.begin();
        PhraseNoteEvent* const last = edit_notes.events.end();
        for (PhraseNoteEvent* note = first; note != last; ++note)
        {
            if (note->IsDeleted() || note->length != -1) continue;
            int64_t end = edit_notes.length;
            for (const PhraseNoteEvent* next = note + 1; next != last; ++next)
                if (!next->IsDeleted() && next->start < end) end = next->start;
            note->length = static_cast<int32_t>(end - note->start);
        }
    }

    // Every note loses its pitch, and the notes from the list's end on go (MarkStartingFrom), in one pass.
    bool deleted = false;
    for (PhraseNoteEvent& note : edit_notes.events)
    {
        if (note.IsDeleted())
            deleted = true;
        else if (note.start >= edit_notes.length)
        {
            note.flags = PhraseNoteEvent::kDeletedSlot;
            deleted = true;
        }
        else
            note.note_rendered = PhraseNoteEvent::kSilentPitch;
    }
    if (deleted) edit_notes.PurgeDeletedEvents();
}

void PhraseInstance::RegenerateRhythm(PhraseDef* target, bool applyGroove)
{
    if (!definition.rhythm_generator) return;
    {
        StageContext stage(*this, nullptr);
        definition.rhythm_generator->Run(this, stage.Get());
    }
    if (target != nullptr && target != &definition)
        target->CopyFrom(definition, true);
    else
        target = &definition;
    if (applyGroove) regeneration::ApplyGroove(target->rhythm, target->groove);
    target->notes = target->rhythm;
}

void PhraseInstance::RunVariations(RenderContext* context)
{
    if (variations.empty()) return;
    StageContext stage(*this, context);
    // By index: a variation may not change the list, but a stale iterator would be worse than a bound check.
    for (size_t i = 0; i < variations.size(); ++i)
    {
        PhraseController* variation = variations[i].get();
        if (variation == nullptr || (variation->flags & PhraseControllerFlags::kSkippedByInstance) != 0)
            continue;
        variation->Run(this, stage.Get());
    }
}

void PhraseInstance::ApplyChordVoicing(const BasicChord& chord)
{
    ApplyChordVoicingIn(chord, INT32_MIN, INT32_MAX);
}

void PhraseInstance::ApplyChordVelocityIn(const BasicChord& chord, int64_t from, int64_t to)
{
    if (!chord.HasVelocityPattern()) return;
    for (PhraseNoteEvent& note : rendered_notes.events)
    {
        if (note.IsDeleted() || (note.flags & PhraseNoteEvent::kChordTone) == 0) continue;
        const int64_t at = PhraseNoteList::NominalStartOf(note);
        if (at < from || at >= to) continue;
        const int velocity = chord.ToneVelocity(note.note_index);
        note.level = static_cast<int8_t>(velocity);
        note.expr = static_cast<float>(velocity) / 127.0f;
    }
}

bool PhraseInstance::ApplyChordVoicingIn(const BasicChord& chord, int64_t from, int64_t to)
{
    const int toneCount = chord.notes.Count();
    if (chord.voicingTable[0] == 0 || toneCount == 0) return false;
    const int count = rendered_notes.CountEvents();
    bool added = false;
    for (int i = 0; i < count; ++i)
    {
        // By index and by copy: appending may move the events.
        const PhraseNoteEvent note = rendered_notes.EventAt(i);
        if (note.IsDeleted() || (note.flags & PhraseNoteEvent::kChordTone) == 0) continue;
        if (note.note_rendered == PhraseNoteEvent::kSilentPitch) continue;
        const int64_t at = PhraseNoteList::NominalStartOf(note);
        if (at < from || at >= to) continue;
        int tone = note.note_index;
        if (tone < 0) tone = (tone + 120 * toneCount) % toneCount;
        if (tone < 0) tone = ((tone % toneCount) + toneCount) % toneCount; // below -120 chords
        if (tone >= toneCount) tone %= toneCount;
        const std::vector<int> octaves = regeneration::VoicingOctaves(chord, tone);
        for (size_t o = 1; o < octaves.size(); ++o)
        {
            if (octaves[o] == octaves[0]) continue;
            PhraseNoteEvent duplicate = note;
            duplicate.oct = static_cast<int8_t>(std::clamp(note.oct + octaves[o] - octaves[0], -128, 127));
            duplicate.flags |= PhraseNoteEvent::kOctaveDuplicate;
            rendered_notes.AddEvent(duplicate);
            added = true;
        }
    }
    if (added) rendered_notes.SortEvents();
    return added;
}
