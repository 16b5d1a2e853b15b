/*
 * Makes a new part of a song: chords first, or melody first with the chords harmonized to it, and
 * then the tracks' phrases. GeneratePart drives the run. CreateGeneratedPart appends a part at the
 * end of the song, GenerateProgressionForPart may fill its chord slots, and each track then
 * generates or copies its content there. Depending on the target, the part stays, replaces the
 * other parts, or is copied over a tick range and deleted. The methods share generatorSettings and
 * the root fragment, and positions are read after UpdateStructure has run. Problems are collected
 * as text in a status string.
 */
#include "framework/PLock.h"
#include "framework/PRandom.h"
#include "library/Database2.h"
#include "model/song/ProgressionAssignment.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include <memory>
#include <optional>
#include <vector>

namespace
{
// Targets 0 and 1 keep the generated part and take its length from the settings in bars. Targets 2
// and 3 write over an existing tick range, and the generated part is just a workspace that is
// deleted afterwards.
constexpr int32_t kTargetReplaceComposition = 0;
constexpr int32_t kTargetAddPart = 1;
constexpr int32_t kTargetReplaceSelection = 2;
constexpr int32_t kTargetReplaceCurrentPart = 3;

bool IsPreviewTrack(const Track* track)
{
    return track->id == Track::kPreviewTrackId || track->id == Track::kPreviewTrackId2;
}

// The end is exclusive: a fragment at 960 with length 480 ends at 1440, which is where its
// successor starts.
int32_t EndOf(const SongFragment* fragment)
{
    return fragment->start + fragment->length;
}

// Every structure edit here ends the same way: the structure is recomputed and every track renders again.
void RefreshAfterStructureEdit(Song& song)
{
    song.InvalidateAll();
    song.UpdateStructure();
}

// A library progression qualifies for the browser sources when it has two chords or more and, written in
// scale degrees, every chord resolved against scale lies in it. Absolute progressions always qualify.
bool QualifiesForScale(const ChordProgression& progression, const Scale& scale)
{
    if (progression.CountChords() < 2) return false;
    // The first chord decides for the whole progression whether it counts as absolute or as
    // written in scale degrees.
    if (progression.GetChord(0)->degreeMode == 0) return true;
    for (int i = 0; i < progression.CountChords(); ++i)
    {
        BasicChord chord;
        // Resolving rewrites the chord, so it is done on a copy and the library's own chord stays
        // in scale degrees.
        chord.Assign(*progression.GetChord(i), false);
        chord.ResolveScaleDegree(&scale);
        if (!scale.ContainsChord(chord)) return false;
    }
    return true;
}

// A copy of a random pick among the library's qualifying progressions; null when none qualifies.
std::unique_ptr<ChordProgression> PickFromLibrary(const Scale& scale)
{
    ChordProgressionDB* library = GetChordProgressionDB();
    if (library == nullptr) return nullptr;
    // The pick is drawn after the walk, from the list as it stood, so the library lock is held only to copy.
    std::vector<std::unique_ptr<ChordProgression>> candidates;
    library->ForEachProgression(
        [&](DatabaseRecord&, ChordProgression& progression)
        {
            if (QualifiesForScale(progression, scale))
            {
                auto copy = std::make_unique<ChordProgression>();
                copy->CopyFrom(&progression, false);
                candidates.push_back(std::move(copy));
            }
            return false;
        });
    if (candidates.empty()) return nullptr;
    // The empty case has to be ruled out before this, since there is no valid index to draw from
    // an empty list.
    const int32_t index = RandomIndex(static_cast<int32_t>(candidates.size()), nullptr);
    // The move is spelled out because a vector element, unlike a local variable, is not moved by a
    // plain return, and a unique_ptr cannot be copied. The other candidates are freed with the
    // vector.
    return std::move(candidates[static_cast<size_t>(index)]);
}

// A copy of the named rule set, taken under the library's lock; empty when there is none.
std::optional<ChordProgressionRule> FindRuleSet(const PString& name)
{
    // Returning a value rather than a pointer into the library lets the caller go on using the
    // rules after the lock is released here.
    std::optional<ChordProgressionRule> found;
    ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
    if (library == nullptr) return found;
    PAutoLock lock(library->GetLock());
    // A record without a payload counts as not found, so the dereference below has something to
    // copy.
    if (DatabaseRecord* record = library->FindRecord(name.String(), "");
        record != nullptr && record->payload != nullptr)
        found.emplace(*static_cast<const ChordProgressionRule*>(record->payload));
    return found;
}

// Null means there is nothing to report for this code. The caller tests for it before appending to
// the status.
const char* RuleResultText(int code)
{
    switch (code)
    {
    case rule_result::kUnassignedOrMissing:
        return "Rule includes invalid or unassigned ('?') chords.\nSolution: fix the rule.";
    case rule_result::kNextChordUnreachable:
        return "Could not connect progression to next chord.\nChord not found in rule set.";
    case rule_result::kNoStartRule:
        return "Rule did not provide starting chord.\nSolution: fix the rule.";
    case rule_result::kNoFollowerOfPrevious:
        return "Could not continue progression from previous chord.\nChord not found in rule set.";
    default:
        return nullptr;
    }
}

// The scale of an absolute progression: the library's scales holding all its chords (restricted to major
// and minor first, then any, then "None" when nothing fits), preferring one on the first chord's root.
void AssignScaleOfProgression(const ChordProgression& progression, SongFragment* part, PString& status)
{
    ScaleDB* scales = GetScaleDB();
    TObjectList<Scale*> found;
    if (scales != nullptr)
    {
        TList<BasicChord*> chords;
        for (int i = 0; i < progression.CountChords(); ++i)
            chords.AddItem(progression.GetChord(i));
        scales->FindScalesForChords(&chords, &found, true, false);
        if (found.IsEmpty()) scales->FindScalesForChords(&chords, &found, false, false);
        if (found.IsEmpty()) scales->FindScalesForChords(&chords, &found, false, true);
    }
    // With no match the part keeps the scale it already had, and the status names the progression.
    if (found.IsEmpty())
    {
        status += "Not a single scale found for progression\n";
        status += progression.name;
        return;
    }
    const BasicChord* first = progression.CountChords() > 0 ? progression.GetChord(0) : nullptr;
    // Roots are compared as pitch classes: a first chord root of 62 gives 62 % 12 = 2. A missing
    // first chord, or one without notes, counts as 0.
    const int root = first != nullptr && !first->notes.IsEmpty() ? first->root % 12 : 0;
    const Scale* chosen = found.ItemAt(0);
    // At most ten candidates are compared. If none of them has the wanted root, the first scale
    // found stays chosen.
    for (int i = 0; i < found.CountItems() && i < 10; ++i)
    {
        if (found.ItemAt(i)->root == root)
        {
            chosen = found.ItemAt(i);
            break;
        }
    }
    Scale scale;
    // The scale is looked up again by name, with the match itself as the fallback. Either way the
    // root comes from the match, and the degree table is rebuilt after that because the root may
    // have changed.
    if (scales == nullptr || !scales->FindScale(chosen->name.String(), &scale)) scale = *chosen;
    scale.root = chosen->root;
    scale.UpdateDegreeTable();
    part->scale = scale;
}

// A new last part of one line holding one placeholder chord slot, all length ticks long.
SongFragment* AddOneSlotPart(SongFragment& root, const PString& name, int32_t length)
{
    // Builds the three levels the rest of the code expects below the root: part at level 1, line
    // at level 2, chord slot at level 3.
    auto* part = new SongFragment;
    part->name = name;
    auto* line = new SongFragment;
    line->name = "Line 1";
    auto* slot = new SongFragment;
    slot->chord = BasicChord("tmp");
    line->AddChild(slot);
    part->AddChild(line);
    root.AddChild(part);
    // The three lengths must agree, as one slot fills the line and one line fills the part. The
    // placeholder chord stays until slots are pasted over it or a progression is fitted to the
    // line.
    slot->length = line->length = part->length = length;
    return part;
}

// A part's first line fitted to a length: the last slot grows, or slots go from the end until the last
// one starts before the length, and that one is cut there.
bool FitFirstLineTo(SongFragment* part, int32_t target)
{
    // Take slots of 100, 100 and 100. For a target of 400 the last one grows to 200. For 150 the
    // last starts at 200 and is removed, the next starts at 100 and stays, cut to 150 - 100 = 50.
    // False means that the part has no line; a line without slots is left alone and counts as
    // success.
    SongFragment* line = part->ChildAt(0);
    if (line == nullptr) return false;
    int32_t total = 0;
    for (int i = 0; i < line->CountChildren(); ++i)
        total += line->ChildAt(i)->length;
    if (line->CountChildren() == 0) return true;
    if (total < target)
    {
        line->ChildAt(line->CountChildren() - 1)->length += target - total;
        return true;
    }
    int32_t lastStart = total - line->ChildAt(line->CountChildren() - 1)->length;
    // The count check keeps one slot in the line even when the target is zero or negative. After a
    // removal, lastStart moves back by the length of the slot that is now last, which makes it
    // that slot's start.
    while (line->CountChildren() > 1 && lastStart >= target)
    {
        line->RemoveChild(line->ChildAt(line->CountChildren() - 1));
        lastStart -= line->ChildAt(line->CountChildren() - 1)->length;
    }
    SongFragment* last = line->ChildAt(line->CountChildren() - 1);
    // The lower bound of one tick keeps the remaining slot from getting a zero or negative length.
    last->length = std::max<int32_t>(1, target - lastStart);
    return true;
}
} // namespace

// The range goes through a scratch song, so it has been read completely before the paste starts to
// change this song's structure. That lets source and destination lie in the same song.
void Song::PlaceChordSlots(int32_t from, int32_t length, int32_t at)
{
    Song scratch;
    CopyStructureRange(from, length, &scratch);
    PasteStructureAt(at, &scratch);
}

// Sets up a part at the end of the song that mirrors the chords of start to end, for generating
// away from the real content. The caller gets null for an empty or reversed range, and hands the
// part to RemoveGenerationPart when done.
SongFragment* Song::PrepareGenerationPart(PString& status, int32_t start, int32_t end, bool newChords)
{
    if (start >= end) return nullptr;
    // Both root values are put back at the end: generating a progression overwrites chordNaming,
    // and a temporary part should not use up a hue meant for the next real one.
    const int32_t naming = rootFragment->chordNaming;
    const float hue = rootFragment->nextPartHue;
    SongFragment* part = AddOneSlotPart(*rootFragment, PString("Generated Part"), end - start);
    // The range's own tempo, signature and scale, so that what is made here fits where it goes.
    part->tempo = GetTempoAt(start);
    part->signature = GetTimeSignatureAt(start);
    if (const Scale* scale = GetScaleAt(start)) part->scale = *scale;
    // The new part needs its position before the paste, which reads part->start.
    RefreshAfterStructureEdit(*this);
    PlaceChordSlots(start, end - start, part->start);
    if (newChords)
    {
        GenerateProgressionForPart(part, status);
        RecalculateChordNotes();
    }
    rootFragment->chordNaming = naming;
    rootFragment->nextPartHue = hue;
    return part;
}

// Counterpart of PrepareGenerationPart. The pointer must not be used afterwards, and null is
// accepted, so the result of a preparation that made nothing can be passed straight in.
void Song::RemoveGenerationPart(SongFragment* part)
{
    if (part == nullptr) return;
    const float hue = rootFragment->nextPartHue;
    part->Delete(true);
    rootFragment->nextPartHue = hue;
    RefreshAfterStructureEdit(*this);
}

// This tells whether a track is meant to be generated, not whether it can be: idea phrases may
// still be lacking, which GeneratePart checks separately.
bool Song::TakesPartInGeneration(const Track* track)
{
    return track != nullptr && !IsPreviewTrack(track) &&
           (track->type == Track::kTypeMIDI || track->type == Track::kTypePercussion) &&
           track->ideaEnabled != 0;
}

// Returns the messages gathered on the way, and may do so even when a part was made. Callers can
// tell from ran whether the run got past the early checks, and from newPart whether a part was
// added to or took over the song. For the range targets newPart stays null and startOut gives the
// start of the range.
PString Song::GeneratePart(int32_t* startOut, int32_t selectionStart, int32_t selectionEnd,
                           const SongFragment* current, SongFragment** newPart, bool* ran)
{
    // This is a reference, so the tempo and signature set below are stored in the song's settings
    // and outlast the run.
    CompositionGeneratorSettings& settings = generatorSettings;
    if (newPart != nullptr) *newPart = nullptr;
    if (ran != nullptr) *ran = false;
    if (startOut != nullptr) *startOut = 0;
    UpdateStructure();
    // From here on w is the existing part that serves as source. It may be null, and then there is
    // nothing to copy from or harmonize against.
    SongFragment* w = GetFragmentAtClamped(current != nullptr ? current->start : 0, 1);
    if (w != nullptr && w->level != 1) w = nullptr;
    PString status;
    int32_t a = selectionStart;
    int32_t b = selectionEnd;

    // CreateGeneratedPart and GenerateProgressionForPart read tempo and signature from the
    // settings, so the values at the start of the range are put there first.
    if (settings.target == kTargetReplaceSelection)
    {
        if (a >= b) return PString("'Replace Selection' requires valid timeline selection!");
        settings.tempo = GetTempoAt(a);
        settings.signature = GetTimeSignatureAt(a);
    }
    if (settings.target == kTargetReplaceCurrentPart && w != nullptr)
    {
        a = w->start;
        b = EndOf(w);
        settings.tempo = GetTempoAt(a);
        settings.signature = GetTimeSignatureAt(a);
    }

    // Generated, or else kept as it is, with the reason said.
    const auto generates = [&](Track* track)
    { return TakesPartInGeneration(track) && !track->LacksIdeaPhrases(&status); };
    // The content of w for a track that is not generated (or is re-varied from what it has) goes to l.
    auto copyIntoPart = [&](Track* track, SongFragment* l)
    {
        if (w != nullptr) track->CopyRange(w->start, w->length, l->start);
    };
    // The skip argument is the melody track, which workflows 1 and 2 have already handled. Rhythm
    // tracks get through the type test but do not take part in generation, so their content is
    // copied.
    auto renderInto = [&](SongFragment* l, const Track* skip)
    {
        for (int i = 0; i < tracks.CountItems(); ++i)
        {
            Track* track = tracks.ItemAt(i);
            if (track == skip || IsPreviewTrack(track)) continue;
            if (track->type == Track::kTypeAudio || track->type == Track::kTypeFolder) continue;
            UpdateStructure();
            if (generates(track))
            {
                // Without idea phrases to count, the track varies what it holds, so the current
                // part's content has to be in the new part before Generate runs.
                if (track->ideaPhraseCount == 0) copyIntoPart(track, l);
                track->Generate(l, &status);
            }
            else
                copyIntoPart(track, l);
        }
    };

    // When none of the tracks that take part can be generated, the run stops before the master track or any
    // track is touched: it would only replace the chords and lose the tracks' phrases. A track without idea
    // phrases beside others that have them keeps what it holds, as a track that takes no part.
    {
        // In workflow 1 the melody is copied rather than generated, so it must not influence the
        // count.
        const Track* harmonized = settings.workflow == 1 ? GetTrackByID(settings.melodyTrackId) : nullptr;
        int taking = 0;
        // The messages go to a string of their own, because generates asks the same question again
        // later and would otherwise put them into the status twice.
        PString lacking;
        int lack = 0;
        for (int i = 0; i < tracks.CountItems(); ++i)
            if (Track* track = tracks.ItemAt(i); track != harmonized && TakesPartInGeneration(track))
            {
                ++taking;
                lack += track->LacksIdeaPhrases(&lacking) ? 1 : 0;
            }
        // With three tracks taking part and two lacking phrases the run continues; with three
        // lacking it stops. With none taking part it also continues, so that chords can be
        // generated alone.
        if (taking > 0 && lack == taking) return lacking;
    }
    if (ran != nullptr) *ran = true;

    SongFragment* l = nullptr;
    switch (settings.workflow)
    {
    // The workflows differ in what comes first. In 0 the chords lead and the tracks follow them.
    // In 1 an existing melody is kept and the new part is harmonized to it. In 2 the melody is
    // generated first, then harmonized, and the other tracks follow.
    case 0:
        l = CreateGeneratedPart(w, status, a, b);
        if (l != nullptr) renderInto(l, nullptr);
        break;
    case 1:
    case 2:
    {
        Track* melody = GetTrackByID(settings.melodyTrackId);
        if (melody == nullptr)
            return PString("Melody track not found!\nPlease select a valid track in the Workflow menu.");
        l = CreateGeneratedPart(w, status, a, b);
        if (l == nullptr) break;
        if (settings.workflow == 1)
        {
            // The melody still lies in the current part at this point, so w is the source and l
            // receives the chords. Without a current part there is nothing to harmonize.
            if (settings.masterTrackGeneration != 0 && TakesPartInGeneration(melody) && w != nullptr)
                melody->HarmonizeToFragment(w, l, &status);
            UpdateStructure();
            copyIntoPart(melody, l);
        }
        else if (TakesPartInGeneration(melody))
        {
            if (!generates(melody))
                copyIntoPart(melody, l);
            else
            {
                // The order matters: the melody is generated and brought up to date before it is
                // harmonized, here within the new part itself, so l is both source and
                // destination.
                melody->Generate(l, &status);
                melody->MarkDirty(0, kWholeSongEnd, true);
                melody->ClearStatus();
                melody->Update();
                if (settings.masterTrackGeneration != 0) melody->HarmonizeToFragment(l, l, &status);
            }
        }
        UpdateStructure();
        // The remaining tracks come last, when the chords of the new part are settled. The melody
        // is skipped so that it is not replaced.
        renderInto(l, melody);
        break;
    }
    default:
        break;
    }

    // The new part's first line, repeated with every track's content of it.
    if (settings.repeatCount > 0 && l != nullptr &&
        (settings.target == kTargetReplaceComposition || settings.target == kTargetAddPart))
    {
        UpdateStructure();
        SongFragment* k = l->ChildAt(0);
        // Each round copies the line made by the previous one, so a repeatCount of 3 gives four
        // lines in a row. The structure is updated before the tracks duplicate their content, as
        // the copy has to have its place by then.
        for (int32_t n = 0; k != nullptr && n < settings.repeatCount; ++n)
        {
            SongFragment* copy = SongFragment_AddAfter(k);
            UpdateStructure();
            for (int i = 0; i < tracks.CountItems(); ++i)
                if (!IsPreviewTrack(tracks.ItemAt(i))) tracks.ItemAt(i)->DuplicateRange(k->start, k->length);
            k = copy;
        }
        RefreshAfterStructureEdit(*this);
    }

    if (l != nullptr)
    {
        UpdateStructure();
        switch (settings.target)
        {
        case kTargetReplaceSelection:
        case kTargetReplaceCurrentPart:
        {
            // The part was made b - a ticks long, so it fills the range exactly. Chords go in
            // before the phrases, and the structure is updated in between so that the tracks are
            // copied onto the new chords.
            PlaceChordSlots(l->start, l->length, a);
            UpdateStructure();
            for (int i = 0; i < tracks.CountItems(); ++i)
            {
                Track* track = tracks.ItemAt(i);
                // Tracks that take no part keep their phrases in the range and just get new chords
                // beneath them.
                if (!TakesPartInGeneration(track)) continue;
                track->DeletePhrasesInRange(a, b, true);
                track->CopyRange(l->start, l->length, a);
            }
            l->Delete(true);
            // Clearing the pointer after the deletion also makes startOut report the start of the
            // range below.
            l = nullptr;
            break;
        }
        case kTargetReplaceComposition:
        {
            // Deleting the other parts moves the content along; the phrase envelopes are kept as they were.
            std::vector<std::pair<Track*, std::unique_ptr<PhraseController>>> envelopes;
            for (int i = 0; i < tracks.CountItems(); ++i)
                if (Track* track = tracks.ItemAt(i); track->hasPhraseEnvelope)
                    envelopes.emplace_back(track, std::make_unique<PhraseController>(track->phraseEnvelope));
            // The parts are collected before the first one is deleted, so the walk does not run
            // over a list that is shrinking.
            SongFragment::List parts;
            rootFragment->CollectByLevel(parts, 1, 1);
            for (SongFragment* part : parts)
                if (part != l) part->Delete(true);
            UpdateStructure();
            // The part is now the whole composition, so its tempo, signature and scale become the
            // song's own. The part's values are reset to their unset forms, such as -1 for the
            // tempo, so that they no longer override the root.
            if (l->tempo > 0.0f)
            {
                rootFragment->tempo = l->tempo;
                l->tempo = -1.0f;
            }
            if (l->signature.IsValid())
            {
                rootFragment->signature = l->signature;
                l->signature = TimeSignature(0, 0);
            }
            if (SongFragment::IsScaleSet(l->scale))
            {
                rootFragment->scale = l->scale;
                l->scale.valid = 0;
            }
            for (auto& [track, envelope] : envelopes)
                track->phraseEnvelope = *envelope;
            RefreshAfterStructureEdit(*this);
            if (newPart != nullptr) *newPart = l;
            break;
        }
        case kTargetAddPart:
            if (newPart != nullptr) *newPart = l;
            break;
        default:
            break;
        }
    }

    if (startOut != nullptr) *startOut = l != nullptr ? l->start : a;
    return status;
}

// Makes the part at the end of the song and decides where its chords come from: a clone of the
// current part, the slots of the tick range, or a new progression. In workflows 1 and 2 no
// progression is generated here, as GeneratePart harmonizes the melody afterwards if master track
// generation is on.
SongFragment* Song::CreateGeneratedPart(SongFragment* current, PString& status, int32_t start, int32_t end)
{
    const CompositionGeneratorSettings& settings = generatorSettings;
    // Any one of these is reason enough to start from existing slots: chords are not to be
    // generated, the melody is kept, or the rhythm of the chord changes is.
    const bool copiesCurrent =
        settings.masterTrackGeneration == 0 || settings.workflow == 1 || settings.keepHarmonicRhythm != 0;
    const bool wholeTargets =
        settings.target == kTargetReplaceComposition || settings.target == kTargetAddPart;
    bool copyRange = false;
    SongFragment* part = nullptr;

    if (copiesCurrent && wholeTargets && current != nullptr)
    {
        part = current->Clone();
        part->name = rootFragment->GetNextChildName();
        rootFragment->AddChild(part);
        part->tempo = settings.tempo;
        part->signature = settings.signature;
        // A clone has the length of its source, while workflow 2 promises the length set in bars,
        // so the first line is cut or extended to it.
        if (settings.workflow == 2 &&
            !FitFirstLineTo(part, settings.lengthInBars * settings.signature.TicksPerBar()))
            status += "Unexpected error #1";
        // Without a rhythm to keep, the clone is finished, chords included. Otherwise it goes on
        // below, where workflow 0 puts new chords into its slots.
        if (settings.keepHarmonicRhythm == 0)
        {
            RefreshAfterStructureEdit(*this);
            RecalculateChordNotes();
            return part;
        }
    }
    else
    {
        copyRange = copiesCurrent && !wholeTargets;
        const bool numbered =
            settings.target == kTargetAddPart || settings.target == kTargetReplaceCurrentPart;
        const int32_t length =
            wholeTargets ? settings.lengthInBars * settings.signature.TicksPerBar() : end - start;
        part = AddOneSlotPart(
            *rootFragment, numbered ? rootFragment->GetNextChildName() : PString("Generated Part"), length);
        part->tempo = settings.tempo;
        part->signature = settings.signature;
    }

    RefreshAfterStructureEdit(*this);
    // Copying the range takes precedence, and then no progression is generated. The refresh above
    // has to come first because part->start is read here.
    if (copyRange)
        PlaceChordSlots(start, end - start, part->start);
    else if (settings.workflow == 0)
    {
        GenerateProgressionForPart(part, status);
        RecalculateChordNotes();
    }
    return part;
}

// Chooses a progression by source, sets the part's scale to match, and writes the chords into the
// part's first line. If nothing usable is found, the slots stay as they are and the status says
// why.
void Song::GenerateProgressionForPart(SongFragment* part, PString& status)
{
    if (part == nullptr)
    {
        status += "Internal error: Part is NULL!\n";
        return;
    }
    CompositionGeneratorSettings& settings = generatorSettings;
    // Sources 0, 2 and 4 make a progression of their own; source 1 uses the list's in place.
    std::unique_ptr<ChordProgression> made;
    // This pointer does not own anything: it refers either to made or to an entry of the settings'
    // list, which must not be freed here.
    ChordProgression* progression = nullptr;
    auto pickFromList = [&]() -> ChordProgression*
    {
        if (settings.progressions.IsEmpty())
        {
            status += "Progression list is empty!\n";
            return nullptr;
        }
        return settings.progressions.ItemAt(
            RandomIndex(static_cast<int32_t>(settings.progressions.CountItems()), nullptr));
    };
    // A null progression has been reported where it arose, so this speaks up just for one that
    // exists but has no chords, for example when the rule set was not found.
    auto reportEmpty = [&]()
    {
        if (progression != nullptr && progression->CountChords() == 0)
            status += "No chord progression was found for this scale\n";
    };

    switch (settings.progressionSource)
    {
    case 0:
        made = PickFromLibrary(settings.scale);
        if (made == nullptr) status += "No relative progressions found in the browser?!\n";
        progression = made.get();
        part->scale = settings.scale;
        reportEmpty();
        break;
    case 1:
        progression = pickFromList();
        part->scale = settings.scale;
        reportEmpty();
        break;
    case 2:
    {
        part->scale = settings.scale;
        if (settings.keepHarmonicRhythm != 0)
        {
            SongFragment::List slots;
            rootFragment->CollectByLevel(slots, 3, 3);
            settings.chordCount = slots.CountItems();
        }
        made = std::make_unique<ChordProgression>();
        progression = made.get();
        if (std::optional<ChordProgressionRule> rules = FindRuleSet(settings.chordRulesName))
        {
            // The allowReturning switch is passed inverted: 0 becomes 1.0f and any other value
            // 0.0f. The chords are written straight into made.
            const int code = rules->GenerateProgression(*made, settings.chordCount, true,
                                                        settings.allowReturning == 0 ? 1.0f : 0.0f,
                                                        settings.diversity, nullptr, nullptr, 0);
            if (const char* text = RuleResultText(code)) status += text;
        }
        reportEmpty();
        break;
    }
    case 3:
        progression = pickFromList();
        // The scale is worked out from the chords here, and a roman numeral has no definite root
        // until a scale is known. Dropping the progression leaves the part's chords and scale
        // untouched.
        if (progression != nullptr && progression->CountChords() > 0 &&
            progression->GetChord(0)->degreeMode != 0)
        {
            status +=
                "Progression list should not contain chords\nwith roman numeral notation otherwise the\n"
                "scale cannot be figured out.\n";
            progression = nullptr;
        }
        if (progression != nullptr)
        {
            AssignScaleOfProgression(*progression, part, status);
            if (progression->CountChords() == 0) status += "No chord progression was found for this scale\n";
        }
        break;
    case 4:
        made = PickFromLibrary(settings.scale);
        if (made == nullptr)
        {
            status += "No absolute progressions found in the browser?!\n";
            // An empty progression keeps the dereference below valid. It has no chords, so it is
            // reported as empty and the line is not rewritten.
            made = std::make_unique<ChordProgression>();
        }
        progression = made.get();
        AssignScaleOfProgression(*progression, part, status);
        reportEmpty();
        break;
    default:
        break;
    }

    // The lowest bit of options selects the naming: 5 gives 1 and 4 gives 0. It is set before the
    // chords are applied because ApplyProgressionKeepingRhythm reads it.
    rootFragment->chordNaming = settings.options & 1;
    part->tempo = settings.tempo;
    if (progression != nullptr && progression->CountChords() > 0)
    {
        // The other branch may lay out slots anew to fill the line; this one puts the new chords
        // into the existing lengths.
        if (settings.progressionSource == 2 && settings.keepHarmonicRhythm != 0)
            ApplyProgressionKeepingRhythm(*progression, part->ChildAt(0));
        else
            FitProgressionToLine(*progression, part->ChildAt(0));
    }
    RefreshAfterStructureEdit(*this);
    InvalidateTracks(part->start, EndOf(part), true);
}

// Gives the line new chords while each slot keeps its length. The chords are assigned first, and
// then every slot is inserted again as a fresh fragment at its old position.
void Song::ApplyProgressionKeepingRhythm(ChordProgression& progression, SongFragment* line)
{
    if (line == nullptr) return;
    AssignToPart(progression, line, -1, true);
    PAutoLock lock(trackLock);
    if (!lock) return;
    AssignPhrasesToFragments();

    // The slots are rewritten one by one, so their chords and lengths are read first.
    std::vector<std::unique_ptr<SongFragment>> fresh;
    for (int i = 0; i < line->CountChildren(); ++i)
    {
        const SongFragment* slot = line->ChildAt(i);
        auto copy = std::make_unique<SongFragment>();
        copy->chord.Assign(slot->chord, false);
        copy->scale = slot->scale;
        copy->scale.name.SetTo("");
        copy->length = slot->length;
        copy->level = 3;
        // Invalid signature and negative tempo mark the slot as having none of its own, so it
        // follows what is set above it.
        copy->signature = TimeSignature(0, 0);
        copy->tempo = -1.0f;
        copy->song = this;
        copy->selected = true;
        fresh.push_back(std::move(copy));
    }
    // The bounds are noted before the rewrite, because inserting may change the line and the same
    // ticks have to be invalidated at the end.
    const int32_t lineStart = line->start;
    const int32_t lineEnd = EndOf(line);
    int32_t pos = lineStart;
    for (std::unique_ptr<SongFragment>& slot : fresh)
    {
        // The length is read before the insertion, which may take the slot over. Slots of 960, 480
        // and 480 in a line at 0 thus go to 0, 960 and 1440.
        const int32_t length = slot->length;
        if (rootFragment->chordNaming == 0 && !slot->chord.name.IsEmpty())
            slot->chord.ResolveScaleDegree(GetScaleAt(pos));
        // On success the song's structure owns the slot, so the unique_ptr lets go of it. If the
        // insertion is refused, the slot is freed with the vector.
        if (InsertFragmentAt(pos, slot.get())) slot.release();
        pos += length;
    }

    // The tracks follow the structure, so it has to be up to date before they are asked to.
    UpdateStructure();
    for (int i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->FollowStructure();
    InvalidateAll();
    InvalidateTracks(lineStart, lineEnd, true);
}
