#include "generate/recast/RecastEngine.h"
#include "generate/recast/RecastEngineParts.h"

#include "framework/TList.h"
#include "generate/generators/DivisionRhythms.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/GeneratorSetups.h"
#include "generate/generators/ModernRhythms.h"
#include "generate/generators/PatternRhythms.h"
#include "generate/generators/PhraseDB.h"
#include "generate/generators/RhythmFitting.h"
#include "generate/generators/StressRhythms.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/phrase/PhraseSlicing.h"
#include "theory/ChordDetection.h"
#include "theory/ScaleDB.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

using namespace recast_parts;

// ---- melody

void RecastEngine::RandomizePitches(bool rerun, bool freshRandom)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kRandomPitches, rerun, freshRandom);
    if (options.fPitchOffsetsUp == 0 && options.fPitchOffsetsDown == 0)
    {
        options.fPitchOffsetsUp = 3;
        options.fPitchOffsetsDown = 3;
    }
    const bool chromatic = options.fPitchChromatic != 0;
    // Scale steps move a note's degree: a note off the scale keeps its semitones from the degree.
    if (!chromatic) EncodeNotesAsKind0();
    const bool anySelected = AnySelected();
    std::vector<int> candidates;
    for (int i = 0; i < fEdit.CountEvents(); ++i)
        if (Touches(fEdit.EventAt(i), anySelected) && PhraseNoteList::IsSounding(fEdit.EventAt(i)))
            candidates.push_back(i);
    if (options.fPitchRandomCount > 0)
        while (candidates.size() > static_cast<size_t>(options.fPitchRandomCount))
            candidates.erase(
                candidates.begin() +
                RandomIndexFromFraction(static_cast<int32_t>(candidates.size()), RandomGlobalFraction15()));
    const int range = chromatic ? 12 : 7;
    const auto up = static_cast<uint16_t>(options.fPitchOffsetsUp);
    const auto down = static_cast<uint16_t>(options.fPitchOffsetsDown);
    std::vector<int> offsets;
    for (int k = 1; k <= range; ++k)
        if ((up & (1u << (k - 1))) != 0) offsets.push_back(k);
    for (int k = 0; k < range; ++k)
        if ((down & (1u << k)) != 0) offsets.push_back(-(k + 1));
    // Masks that enable no offset of the current unit leave every pitch as it is: nothing to draw from.
    if (!offsets.empty())
        for (const int index : candidates)
        {
            const int offset = offsets[static_cast<size_t>(
                RandomIndexFromFraction(static_cast<int32_t>(offsets.size()), RandomGlobalFraction15()))];
            Event& e = fEdit.EventAt(index);
            if (chromatic)
            {
                const int pitch = e.note_rendered + offset;
                if (pitch >= 0 && pitch <= 127) SetRecastPitch(e, pitch);
            }
            else
                MoveByScaleSteps(e, offset);
        }
    if (!chromatic) EncodeNotesAsKind6();
    SortNotes();
    CommitRecast();
}

void RecastEngine::RemoveShortNotes(bool rerun)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kRemoveShortNotes, rerun, false);
    const int64_t threshold = int64_t{options.fShortNoteThreshold} * 32;
    const bool anySelected = AnySelected();
    for (Event& e : fEdit.events)
        if (Touches(e, anySelected) && e.length < threshold) e.flags = Event::kDeletedSlot;
    SortNotes();
    CommitRecast();
}

bool RecastEngine::GenerateMelodyV2()
{
    ScopedRandomOverride random(fRandom);
    fMessage = PString();
    fMessageColour = 0;
    SelectAlgorithm(recast_algorithm::kMelody, true, true);
    SortNotes();
    if (fPhraseLibrary == nullptr || fEdit.length <= 0) return false;
    PhraseDef def;
    if (fPhraseLibrary->FindGenerator("Melody Generator v2", &def) != 0 || !def.note_generator) return false;
    // The rhythm is the phrase's own: its onsets, a chord counting once.
    def.rhythm_generator.reset();
    def.flags &= ~PhraseDef::kRhythmGenerated;
    PhraseController& generator = *def.note_generator;
    generator.SetParamValueByKey("scaleprob", options.fMelodyChordNotes);
    generator.SetParamValueByKey("allowedmotion", static_cast<float>(options.fAllowedMotion));
    generator.SetParamValueByKey("firstnote", 1.0f);
    generator.SetParamValueByKey("lastnote", 7.0f);
    generator.SetParamValueByKey("afterleap", static_cast<float>(options.fAfterLeap));
    generator.SetParamValueByKey("stepleapprop", options.fStepLeapRatio * 100.0f);
    generator.SetParamValueByKey("repetition", options.fRepetitionProbability * 100.0f);
    generator.SetParamValueByKey("noterange", static_cast<float>(options.fMelodyLow));
    if (const int32_t range = generator.FindParameter("noterange"); range >= 0)
        generator.SetParamValue2(range, static_cast<float>(options.fMelodyHigh));
    generator.SetParamValueByKey("expectedmovemnt", options.fExpectedMovement * 100.0f);

    constexpr int32_t kOnsetTolerance = 4;
    PhraseNoteList rhythm(PhraseNoteList::kEmpty);
    CopyMergingChords(fEdit, rhythm, kOnsetTolerance, -1);
    auto lockedAt = [&](int32_t onset) -> const Event*
    {
        for (const Event& e : fEdit.events)
            if (!e.IsDeleted() && IsRecastLocked(e) && e.start >= onset && e.start < onset + kOnsetTolerance)
                return &e;
        return nullptr;
    };
    int leading = 0;
    while (leading < rhythm.CountEvents() && lockedAt(rhythm.EventAt(leading).start))
        ++leading;
    if (leading == rhythm.CountEvents()) return false; // every onset locked (or none at all)
    if (leading > 0)
    {
        // The melody goes on from the last locked note of the opening.
        generator.SetParamValueByKey("firstnote",
                                     lockedAt(rhythm.EventAt(leading - 1).start)->note_rendered + 100.0f);
        for (int k = 0; k < leading - 1; ++k)
            rhythm.EventAt(k).flags = Event::kDeletedSlot;
        rhythm.PurgeDeletedEvents();
    }
    rhythm.length = fEdit.length;
    def.rhythm = rhythm;
    def.length = fEdit.length;
    def.notes.length = fEdit.length;
    if (generator.CountParameters() > 1)
    {
        RandomState seed;
        seed.s0 = RandomStep(fRandom);
        seed.s1 = RandomStep(fRandom);
        generator.ParameterAt(1)->random_state = seed;
    }
    PhraseInstance phrase(&def);
    phrase.SetLengthOnly(fEdit.length);

    RenderContext context;
    auto scale = std::make_unique<Scale>(fScale);
    scale->start = 0;
    scale->length = fEdit.length;
    std::vector<BasicChord> chords = fChords;
    if (chords.empty())
    {
        BasicChord tonic;
        fScale.GetTonicChord(&tonic);
        tonic.start = 0;
        tonic.length = fEdit.length;
        chords.push_back(tonic);
    }
    for (const BasicChord& chord : chords)
    {
        auto copy = std::make_unique<BasicChord>(chord);
        copy->CalculateNotes(scale.get());
        context.AddChord(std::move(copy));
    }
    context.AddScale(std::move(scale));
    context.signature.numerator = static_cast<uint8_t>(std::clamp<int>(fSignature.numerator, 1, 16));
    context.signature.denominator = static_cast<uint8_t>(std::clamp<int>(fSignature.denominator, 1, 16));
    phrase.definition.flags |= PhraseDef::kRegenerate;
    phrase.Regenerate(&context);
    const PhraseNoteList& made = phrase.rendered_notes;

    // One melody note per onset; locked notes as they were; a note whose onset got no melody note goes.
    const PhraseNoteList old = fEdit;
    PhraseNoteList rebuilt(PhraseNoteList::kEmpty);
    rebuilt.length = old.length;
    for (const Event& e : old.events)
    {
        if (e.IsDeleted()) continue;
        if (IsRecastLocked(e))
        {
            rebuilt.AddEventCopy(e);
            continue;
        }
        const Event* note = nullptr;
        for (const Event& m : made.events)
            if (!m.IsDeleted() && PhraseNoteList::IsSounding(m) && m.start <= e.start &&
                e.start < m.start + kOnsetTolerance)
            {
                note = &m;
                break;
            }
        if (!note) continue;
        bool present = false;
        for (const Event& r : rebuilt.events)
            present = present || (r.start == note->start && r.length == note->length && !IsRecastLocked(r));
        if (present) continue;
        Event copy(e);
        copy.start = note->start;
        copy.length = note->length;
        SetRecastPitch(copy, note->note_rendered);
        rebuilt.AddEvent(std::move(copy));
    }
    fEdit = std::move(rebuilt);
    SortNotes();
    CommitRecast();
    return true;
}

void RecastEngine::AddConnectingNotes(bool freshRandom)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kConnectingNotes, true, freshRandom);
    SortNotes();
    const int32_t length = std::clamp<int32_t>(options.fConnectLength, 1, 4096);
    constexpr int32_t kShortestKept = 32;
    // The melody line: one note per start (the highest), in time order.
    std::vector<int> line;
    for (int i = 0; i < fEdit.CountEvents(); ++i)
    {
        const Event& e = fEdit.EventAt(i);
        if (e.IsDeleted() || !PhraseNoteList::IsSounding(e)) continue;
        if (!line.empty() && fEdit.EventAt(line.back()).start == e.start)
        {
            if (e.note_rendered > fEdit.EventAt(line.back()).note_rendered) line.back() = i;
            continue;
        }
        line.push_back(i);
    }
    std::vector<size_t> places;
    for (size_t k = 1; k < line.size(); ++k)
    {
        const Event& before = fEdit.EventAt(line[k - 1]);
        const Event& next = fEdit.EventAt(line[k]);
        if (IsRecastLocked(before) || IsRecastLocked(next)) continue;
        // Room for the new note, and for what the note before keeps of itself.
        if (int64_t{next.start} - length - before.start >= kShortestKept) places.push_back(k);
    }
    const int wanted = std::max<int>(options.fConnectCount, 0);
    std::vector<size_t> chosen;
    while (static_cast<int>(chosen.size()) < wanted && !places.empty())
    {
        const auto pick = static_cast<size_t>(RandomIndex(static_cast<int32_t>(places.size()), nullptr));
        chosen.push_back(places[pick]);
        places.erase(places.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    std::vector<Event> added;
    for (const size_t k : chosen)
    {
        Event& before = fEdit.EventAt(line[k - 1]);
        const Event& next = fEdit.EventAt(line[k]);
        const int from = before.note_rendered;
        const int to = next.note_rendered;
        int side = 0; // +1: the new note lies above the next one
        switch (options.fConnectPosition)
        {
        case 0:
            side = from > to ? 1 : -1;
            break;
        case 1:
            side = from > to ? -1 : 1;
            break;
        case 2:
            side = 1;
            break;
        default:
            side = -1;
            break;
        }
        const int pitch = fScale.TransposeByDegrees(to, side);
        if (pitch < 0 || pitch > 127 || pitch == to) continue;
        const int32_t start = next.start - length;
        if (RecastEnd(before) > start) before.length = start - before.start;
        Event note(next);
        note.start = start;
        note.start_offset = 0;
        note.length = length;
        note.flags &= ~(Event::kFrozen | Event::kSelected | Event::kHidden);
        SetRecastPitch(note, pitch);
        added.push_back(std::move(note));
    }
    for (Event& e : added)
        fEdit.AddEvent(std::move(e));
    SortNotes();
    CleanupOverlaps(fEdit);
    CommitRecast();
}

void RecastEngine::RegenerateWithMarkov()
{
    ScopedRandomOverride random(fRandom);
    fMessage = PString();
    fMessageColour = 0;
    if (fMarkov.notes.empty()) return;
    SortNotes();
    // The locked notes at the start lead the walk into the new melody.
    std::vector<MarkovState::MarkovNote> generated;
    int kept = 0;
    int32_t start = 0;
    const int count = fEdit.CountEvents();
    while (kept < count && IsRecastLocked(fEdit.EventAt(kept)))
    {
        const Event& e = fEdit.EventAt(kept);
        MarkovState::MarkovNote note;
        note.step = fMarkov.StepOfNearest(e.note_rendered, note.chroma);
        note.pitch = e.note_rendered;
        note.velocity = static_cast<int8_t>(std::clamp(e.MidiVelocity(), 0, 127));
        note.length = e.length;
        note.start = e.start;
        note.ioi = kept + 1 < count ? fEdit.EventAt(kept + 1).start - e.start : e.length;
        generated.push_back(note);
        ++kept;
    }
    // Every note locked: nothing is left to write.
    if (kept == count && count > 0) return;
    if (kept < count) start = kept > 0 ? fEdit.EventAt(kept).start : 0;
    const int32_t limit = fEdit.length - start;
    if (limit <= 0) return;

    fMarkov.rng.s0 = RandomStep(fRandom);
    fMarkov.rng.s1 = RandomStep(fRandom);
    fMarkov.ResetGeneration();
    if (generated.empty()) fMarkov.ChooseStartNote(generated);
    fMarkov.Generate(limit, generated);
    PhraseDef made;
    made.notes.Clear(0);
    fMarkov.RenderToPhrase(generated, made, fEdit.length, kept, start);

    PhraseNoteList result(PhraseNoteList::kEmpty);
    result.length = fEdit.length;
    for (const Event& e : fEdit.events)
        if (IsRecastLocked(e)) result.AddEventCopy(e);
    for (const Event& e : made.notes.events)
        if (!e.IsDeleted() && e.start >= start && e.start < fEdit.length && e.length > 0)
            result.AddEventCopy(e);
    fEdit = std::move(result);
    SortNotes();
    CommitRecast();
}
