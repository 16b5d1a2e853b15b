#include "model/song/Track.h"

#include "framework/PFontManager.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseRhythmSections.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/Song.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <vector>

namespace
{
// A note generator with this flag keeps its definition's flags when its phrase becomes a rhythm.
constexpr uint32_t kGeneratorKeepsFlagsAsRhythm = 0x100000;
constexpr float kRhythmLaneScale = 1.3f;

// The encoding that gives back the description most notes of p have; absolute wins a tie.
int32_t PrevailingNoteKind(const PhraseInstance& p)
{
    using Event = PhraseNoteEvent;
    std::array<int, 7> counts{};
    for (const Event& note : p.definition.notes.events)
    {
        if (note.IsDeleted()) continue;
        const uint32_t kind = note.Kind();
        const bool steps = (note.flags & Event::kStepOffset) != 0;
        if (kind == Event::kScaleDegree)
            ++counts[pitch_encoding::kScaleRelative];
        else if (kind == Event::kChordTone || kind == 0)
            ++counts[steps ? pitch_encoding::kChordRelative : pitch_encoding::kChordToneSemitone];
        else if (kind == Event::kBass)
            ++counts[steps ? pitch_encoding::kBassRelative : pitch_encoding::kBassSemitone];
        else
            ++counts[pitch_encoding::kAbsolute];
    }
    int32_t best = pitch_encoding::kAbsolute;
    for (int32_t kind = 0; kind < static_cast<int32_t>(counts.size()); ++kind)
        if (counts[kind] > counts[best]) best = kind;
    return best;
}

} // namespace

PhraseInstance* Track::SplitPhraseAt(PhraseInstance* p, int32_t tick)
{
    if (p == nullptr || (p->definition.flags & PhraseDef::kForwarded) != 0) return nullptr;
    // A tick outside p leaves p alone, even an empty one.
    const bool inside = p->start < tick && int64_t{tick} < int64_t{p->start} + p->GetLength();
    std::unique_ptr<PhraseInstance> right = p->SplitAtTick(tick);
    if (inside && p->definition.notes.CountEvents() == 0) RemovePhrase(p, true, true);
    PhraseInstance* placed = right ? AddNewPhrase(std::move(right), tick) : nullptr;
    MarkAllDirty(true);
    return placed;
}

PhraseInstance* Track::GluePhrases(const TList<PhraseInstance*>& list)
{
    // Each phrase of this track once: a phrase listed twice would lend its notes twice, and one of another
    // track would be emptied without being removed.
    std::vector<PhraseInstance*> parts;
    for (PhraseInstance* p : list)
        if (ContainsPhrase(p) && std::find(parts.begin(), parts.end(), p) == parts.end()) parts.push_back(p);
    if (parts.size() < 2) return nullptr;

    int64_t gluedStart = INT64_MAX;
    int64_t gluedEnd = INT64_MIN;
    for (PhraseInstance* p : parts)
    {
        gluedStart = std::min<int64_t>(gluedStart, p->start);
        gluedEnd = std::max<int64_t>(gluedEnd, int64_t{p->start} + p->GetLength());
        // A linked copy holds no notes of its own: it lends those of its source.
        if (p->source != nullptr) p->definition.CopyFrom(p->source->definition, true);
        PhraseDef& def = p->definition;
        if (def.IsGenerated())
        {
            if ((def.flags & PhraseDef::kGeneratorState1) != 0)
            {
                def.flags &= ~(PhraseDef::kGeneratorState1 | PhraseDef::kGeneratorState2);
                def.notes = p->rendered_notes;
            }
            p->ClearHistory();
        }
        def.RemoveGenerators();
    }

    auto glued = std::make_unique<PhraseInstance>();
    const int32_t span = static_cast<int32_t>(std::clamp<int64_t>(gluedEnd - gluedStart, 0, INT32_MAX));
    glued->start = static_cast<int32_t>(gluedStart);
    glued->length = span;
    glued->definition.length = span;
    glued->definition.notes.Clear(span);
    for (PhraseInstance* p : parts)
    {
        // Each part's notes follow the chords again in the kind most of them were written in: the glued
        // phrase carries no transposition, so they are described against the harmony where they play
        // before they move.
        const int32_t kind = PrevailingNoteKind(*p);
        p->ConvertToAbsoluteNotes();
        if (kind != pitch_encoding::kAbsolute) FitPhraseToChords(kind, p);
        const int64_t offset = int64_t{p->start} - gluedStart;
        for (const PhraseNoteEvent& note : p->definition.notes.events)
        {
            if (note.IsDeleted()) continue;
            PhraseNoteEvent moved(note);
            moved.start =
                static_cast<int32_t>(std::clamp<int64_t>(note.start + offset, INT32_MIN, INT32_MAX));
            glued->definition.notes.InsertEventSorted(moved, false);
        }
    }

    glued->definition.name = "Glued";
    glued->definition.notes.length = span;
    // Placed before the parts go, so a refused placement loses no notes.
    PhraseInstance* placed = AddNewPhrase(std::move(glued), static_cast<int32_t>(gluedStart));
    if (placed != nullptr)
        for (PhraseInstance* p : parts)
            RemovePhrase(p, true, true);
    MarkAllDirty(true);
    return placed;
}

void Track::ConvertToRhythmTrack()
{
    Regenerate();
    for (PhraseInstance* p : phrases)
    {
        PhraseNoteList hits = p->rendered_notes;
        ConvertToRhythm(hits);
        CleanupOverlaps(hits);
        p->definition.notes = hits;
        const PhraseController* generator = p->definition.note_generator.get();
        if (generator == nullptr || (generator->flags & kGeneratorKeepsFlagsAsRhythm) == 0)
            p->definition.flags = 0;
    }
    type = kTypeRhythm;
    for (PhraseController* processor : processors)
        delete processor;
    processors.MakeEmpty();
    processorsChanged = 1;
    if (ccCurves) ccCurves->MakeEmpty();
    laneHeight = static_cast<int32_t>(PFontManager::ScaleSize(kRhythmLaneScale));
    MarkAllDirty(true);
}

void Track::ConvertToRendered()
{
    if (type == kTypeAudio || type == kTypeFolder) return;
    if (song != nullptr && !song->trackLock.Lock()) return;
    for (PhraseInstance* p : phrases)
        p->ConvertToRendered(false);
    MarkAllDirty(true);
    for (int i = processors.CountItems() - 1; i >= 0; --i)
    {
        PhraseController* processor = processors.ItemAt(i);
        if (processor != nullptr && processor->name == "Expression") continue;
        processors.RemoveAt(i);
        delete processor;
    }
    processorsChanged = 1;
    if (song != nullptr) song->trackLock.Unlock();
}
