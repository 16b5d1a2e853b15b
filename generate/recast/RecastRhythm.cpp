/*
 * Gives the recaster's notes a new rhythm while keeping their pitches. The main path sorts fEdit,
 * gathers its notes into groups with GroupRecastEvents and lists groups and rests as time events.
 * It then builds a row of hits from a generator or a dropped MIDI file, puts the rests back with
 * InsertRecastRests and moves the groups over with MapRecastGroups. Other operations reorder,
 * slice, displace, re-time or re-space the notes directly. They share fEdit, fRandom and the
 * options, and those that change fEdit finish with SortNotes and CommitRecast, except RetimeNotes,
 * which does neither.
 */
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

namespace
{

// Rounds up to a multiple of 256 ticks: 700 gives 768, 768 stays 768, and a negative count gives
// 0. The cap, INT32_MAX - 255, is itself a multiple of 256, so even a clipped result lies on a
// beat.
int32_t RecastRoundUpToBeat(int64_t ticks)
{
    const int64_t up = (std::max<int64_t>(ticks, 0) + 255) / 256 * 256;
    return static_cast<int32_t>(std::min<int64_t>(up, INT32_MAX - 255));
}

// The events of a grouped phrase in time order: note groups and the rests between them.
struct RecastTimeEvent
{
    bool rest = false;
    int32_t start = 0;
    int32_t length = 0;
    // Index into the groups of the RecastGroups the list was made from; -1 for a rest.
    int group = -1;
};

// The position in this list is what ties old events to new places. With a leading rest, group A, a
// rest and group B, the indices are 0 to 3, and B later takes place 3 of the rhythm. Rests of zero
// length get no entry, so two touching groups have neighbouring indices.
std::vector<RecastTimeEvent> ListRecastTimeEvents(const RecastGroups& grouped)
{
    std::vector<RecastTimeEvent> out;
    if (grouped.leadingRest > 0) out.push_back({true, 0, grouped.leadingRest, -1});
    for (size_t g = 0; g < grouped.groups.size(); ++g)
    {
        const RecastGroup& group = grouped.groups[g];
        out.push_back({false, group.start, group.span, static_cast<int>(g)});
        if (group.restAfter > 0) out.push_back({true, group.start + group.span, group.restAfter, -1});
    }
    return out;
}

// A place of a new rhythm: a hit that a note group takes, or a rest put back in.
struct RecastHit
{
    int32_t start = 0;
    int32_t length = 0;
    bool rest = false;
};

// Hits that start together keep the order they were added in, so the result is the same on each
// run.
void SortRecastHits(std::vector<RecastHit>& hits)
{
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RecastHit& a, const RecastHit& b) { return a.start < b.start; });
}

// The input's rests go back into the rhythm at the places of their event indices, so that the rhythm made for
// the notes alone grows back to the phrase with its silences.
void InsertRecastRests(const std::vector<RecastTimeEvent>& input, std::vector<RecastHit>& rhythm,
                       int32_t& rhythmLength)
{
    // Rests go in by rising index, because place j is right only once the rests before it are in.
    // Example: the input is A, a rest of 128, B, and the rhythm has hits at 0 and 256 with length
    // 512. At j = 1 the rest lands at 256, the second hit moves to 384 and the length becomes 640.
    for (size_t j = 0; j < input.size(); ++j)
    {
        if (!input[j].rest) continue;
        const int32_t restLength = input[j].length;
        // When the rhythm has fewer places than j, the rest is appended at the old end, so this
        // must be read before rhythmLength grows.
        const int32_t p = j < rhythm.size() ? rhythm[j].start : rhythmLength;
        rhythmLength += restLength;
        std::vector<RecastHit> moved;
        for (RecastHit hit : rhythm)
        {
            if (hit.start >= p) hit.start += restLength;
            if (hit.start >= rhythmLength) continue;
            // A hit may not sound past the end of the lengthened rhythm; the sum is done in 64
            // bits before it is narrowed.
            hit.length =
                static_cast<int32_t>(std::min<int64_t>(hit.length, int64_t{rhythmLength} - hit.start));
            moved.push_back(hit);
        }
        moved.push_back({p, restLength, true});
        rhythm = std::move(moved);
        SortRecastHits(rhythm);
    }
}

// The input's note groups moved onto the rhythm's places in order (rests included, so the n-th event takes
// the n-th place); a locked group, or one past the rhythm's end, keeps its notes where they were.
PhraseNoteList MapRecastGroups(const PhraseNoteList& edit, const RecastGroups& grouped,
                               const std::vector<RecastTimeEvent>& timeEvents,
                               const std::vector<RecastHit>& rhythm, int32_t rhythmLength, int lengthMode)
{
    // Only notes are copied, as rests show up merely as gaps. The list takes the rhythm's length,
    // not that of the edited phrase.
    PhraseNoteList mapped(PhraseNoteList::kEmpty);
    mapped.length = rhythmLength;
    for (size_t k = 0; k < timeEvents.size(); ++k)
    {
        const RecastTimeEvent& event = timeEvents[k];
        if (event.rest) continue;
        const RecastGroup& group = grouped.groups[static_cast<size_t>(event.group)];
        const bool placed = k < rhythm.size() && !group.locked;
        // An event lasts until the next one starts, or until the phrase ends, and the same measure
        // is used for the new places below. Both are at least 1, which keeps the division in the
        // scaling mode valid.
        const int64_t oldEnd = k + 1 < timeEvents.size() ? timeEvents[k + 1].start : edit.length;
        const int64_t oldLength = std::max<int64_t>(oldEnd - event.start, 1);
        const int64_t newStart = placed ? rhythm[k].start : event.start;
        const int64_t newEnd = k + 1 < rhythm.size() ? rhythm[k + 1].start : rhythmLength;
        const int64_t newLength = std::max<int64_t>(newEnd - newStart, 1);
        for (const int index : group.events)
        {
            Event copy(edit.EventAt(index));
            if (placed)
            {
                // Notes of a group keep their distance from its start, so a slightly spread chord
                // stays spread.
                copy.start = static_cast<int32_t>(newStart + (copy.start - group.start));
                copy.start_offset = 0;
                int64_t length = copy.length;
                switch (lengthMode)
                {
                case recast_length_mode::kScale:
                    // A note of 192 ticks in an event of 256 that moves to an event of 128 becomes
                    // 192 * 128 / 256 = 96. The product is formed in 64 bits, and a note never
                    // shrinks below 1 tick.
                    length = std::max<int64_t>(1, length * newLength / oldLength);
                    break;
                case recast_length_mode::kShorten:
                    length = std::min(length, newLength);
                    break;
                case recast_length_mode::kFromEvent:
                    length = newLength;
                    break;
                // kKeep ends up here, as does any number that is not a known mode: the length
                // stays as it was.
                default:
                    break;
                }
                copy.length = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
            }
            mapped.AddEvent(std::move(copy));
        }
    }
    return mapped;
}

} // namespace

// ---- rhythm

bool RecastEngine::RegenerateRhythm(int kind)
{
    // A negative kind repeats the last one, and with no earlier rhythm that counts as success
    // without doing anything. Otherwise the kind must lie between 1 and kRhythmNotesAndRests. True
    // means the request was accepted, not that notes changed: GenerateRhythm and
    // RearrangeNotesAndRests may still return early.
    ScopedRandomOverride random(fRandom);
    fMessage = PString();
    fMessageColour = 0;
    if (kind < 0)
    {
        if (fLastRhythmKind == 0) return true;
        RestartAlgorithm(recast_algorithm::kRhythm);
        kind = fLastRhythmKind;
    }
    else
    {
        if (kind < 1 || kind > kRhythmNotesAndRests) return false;
        // A rhythm button always works on the current notes.
        SelectAlgorithm(recast_algorithm::kRhythm, true, true);
    }
    // Remembered before the work starts, so a later call with a negative kind repeats this one
    // even if it changed nothing.
    fLastRhythmKind = kind;
    if (kind == kRhythmNotesAndRests)
        RearrangeNotesAndRests();
    else
        GenerateRhythm(kind);
    return true;
}

namespace
{

// The built-in rhythm generator behind each rhythm kind, and the parameter whose random state it draws from
// (-1: it has no randomness).
struct RecastRhythmGenerator
{
    const char* name;
    void (*initialize)(PhraseController&);
    void (*fill)(PhraseController&, PhraseNoteList&, int32_t, const RenderContext*, int32_t);
    int seedParameter;
};

// The row is the rhythm kind minus 1, and the switch in GenerateRhythm sets parameters by the same
// kinds. Moving a row without moving its case would send the options to the wrong generator.
constexpr RecastRhythmGenerator kRecastRhythmGenerators[] = {
    {"Probabilistic Rhythm", &InitializeProbabilisticRhythm, &FillProbabilisticRhythm, 2},
    {"Subdivision", &InitializeSubdivision, &FillSubdivision, 1},
    {"Generic Rhythm", &InitializeGenericRhythm, &FillGenericRhythm, 0},
    {"Euclidean Rhythm", &InitializeEuclideanRhythm, &FillEuclideanRhythm, -1},
    {"Polyrhythm", &InitializePolyrhythm, &FillPolyrhythm, -1},
    {"Modern Irregular Rhythm", &InitializeModernIrregularRhythm, &FillModernIrregularRhythm, 0},
};

std::unique_ptr<PhraseController> CreateRecastRhythmGenerator(const RecastRhythmGenerator& generator)
{
    // The registry's copy when the generator list is built; the generator's own set-up otherwise, so that
    // the engine also works where no library was loaded.
    std::unique_ptr<PhraseController> controller = CreateRhythmController(generator.name);
    // A controller that carries another name than the one asked for is treated like none at all,
    // since its parameters need not match the keys set by GenerateRhythm.
    if (!controller || controller->name.View() != generator.name)
    {
        controller = std::make_unique<PhraseController>();
        generator.initialize(*controller);
    }
    return controller;
}

} // namespace

// Makes a rhythm for the notes without their silences, then lets the rests back in. As the space
// is the phrase length minus the rests, adding them again brings the phrase back to its old
// length. The kind must be a row of the table plus 1; RegenerateRhythm sends the rearranging kind
// elsewhere.
void RecastEngine::GenerateRhythm(int kind)
{
    SortNotes();
    const RecastGroups grouped = GroupRecastEvents(fEdit, fGroupTolerance);
    const std::vector<RecastTimeEvent> timeEvents = ListRecastTimeEvents(grouped);
    int64_t rests = 0;
    for (const RecastTimeEvent& e : timeEvents)
        if (e.rest) rests += e.length;
    const auto notes = static_cast<int32_t>(grouped.groups.size());
    const int64_t space = int64_t{fEdit.length} - rests;
    // Without notes, or when the rests fill the whole phrase, nothing is changed or committed.
    if (notes == 0 || space <= 0) return;

    const RecastRhythmGenerator& generator = kRecastRhythmGenerators[kind - 1];
    std::unique_ptr<PhraseController> controller = CreateRecastRhythmGenerator(generator);
    switch (kind)
    {
    case 1:
        controller->SetParamValueByKey("division", 0.0f);
        controller->SetParamValueByKey("density", 0.8f);
        controller->SetParamValueByKey("randomness", options.fRhythmRandomness);
        controller->SetParamValueByKey("stresslevels", 2.0f);
        break;
    case 2:
        controller->SetParamValueByKey("mode", static_cast<float>(options.fSubdivisionMode));
        controller->SetParamValueByKey("numsub", 6.0f);
        break;
    case 3:
        controller->SetParamValueByKey("stresslevels", 2.0f);
        break;
    case 4:
        controller->SetParamValueByKey("offset", static_cast<float>(options.fEuclideanOffset));
        break;
    case 6:
        controller->SetParamValueByKey("division", options.fModernDivision);
        controller->SetParamValueByKey("divused", options.fModernLengths);
        controller->SetParamValueByKey("longnote", 0.0f);
        controller->SetParamValueByKey("longlen", 1.0f);
        controller->SetParamValueByKey("lengths", options.fModernEventLength);
        break;
    default:
        break;
    }
    // The rhythm is made for the notes alone (the rests go back in afterwards); with a repetition period
    // only one period is made and repeated.
    auto spaceTicks = static_cast<int32_t>(std::min<int64_t>(space, INT32_MAX / 2));
    // These stay at the whole space and all groups unless a shorter repetition period applies.
    int32_t madeLength = spaceTicks;
    int32_t madeNotes = notes;
    const int64_t period = int64_t{fSignature.BarTicks()} * options.fRhythmRepetition;
    if (kind != 6 && period > 0 && period < space)
    {
        madeLength = static_cast<int32_t>(period);
        // The period gets its share of the notes, rounded up so that the repeats do not fall
        // short: 9 notes over 4096 ticks with a period of 2048 give 4.5, hence 5.
        madeNotes = static_cast<int32_t>((int64_t{notes} * period + space - 1) / space);
    }
    // Kind 6 is left out here and in the period above: it runs over the whole space with the
    // division and lengths the options gave it.
    if (kind != 6) FitRhythmGenerator(controller.get(), madeLength, std::max(madeNotes, 1));
    if (generator.seedParameter >= 0 && controller->CountParameters() > 0)
    {
        // The index is limited to the last parameter, so a controller with fewer parameters than
        // the table expects still receives the seed. Two steps of fRandom fill it, which makes the
        // rhythm follow from the engine's random state.
        const int parameter = std::min(generator.seedParameter, controller->CountParameters() - 1);
        RandomState seed;
        seed.s0 = RandomStep(fRandom);
        seed.s1 = RandomStep(fRandom);
        controller->ParameterAt(parameter)->random_state = seed;
    }
    RenderContext context;
    // Clamped before the cast, as a larger number would wrap around in uint8_t.
    context.signature.numerator = static_cast<uint8_t>(std::clamp<int>(fSignature.numerator, 1, 16));
    context.signature.denominator = static_cast<uint8_t>(std::clamp<int>(fSignature.denominator, 1, 16));
    PhraseNoteList made(PhraseNoteList::kEmpty);
    generator.fill(*controller, made, madeLength, &context, 0);
    made.PurgeDeletedEvents();
    made.SortEvents();
    // A generator may return another length than it was asked for. The list is then trimmed to
    // exactly madeLength, since the repetition below starts from that length.
    if (made.length != madeLength)
    {
        RemoveOverlaps(made, madeLength, false);
        made.MarkEventsDeleted(madeLength, INT32_MAX);
        made.PurgeDeletedEvents();
        made.length = madeLength;
    }
    if (madeLength < spaceTicks)
    {
        ChangeLength(made, madeLength, spaceTicks);
        made.length = spaceTicks;
    }
    // Notes that start together become one hit, because a whole group takes one place. The
    // tolerance is at least 1 even if grouping uses 0.
    PhraseNoteList merged(PhraseNoteList::kEmpty);
    CopyMergingChords(made, merged, std::max(fGroupTolerance, 1), -1);
    std::vector<RecastHit> rhythm;
    for (const Event& e : merged.events)
        if (!e.IsDeleted() && e.length > 0 && e.start < spaceTicks)
            rhythm.push_back({e.start, e.length, false});
    SortRecastHits(rhythm);
    // A generator that made no usable hit leaves the notes as they were.
    if (rhythm.empty()) return;
    int32_t rhythmLength = spaceTicks;
    InsertRecastRests(timeEvents, rhythm, rhythmLength);
    // Places beyond the last time event have no group to take them. rhythmLength stays, so the
    // last remaining place reaches to the end of the phrase.
    if (rhythm.size() > timeEvents.size()) rhythm.resize(timeEvents.size());
    // Kind 6 brings its own note lengths into play, so its notes fill their new events whatever
    // length mode is chosen.
    const int lengthMode = kind == 6 ? recast_length_mode::kFromEvent : options.fEventLengthMode;
    fEdit = MapRecastGroups(fEdit, grouped, timeEvents, rhythm, rhythmLength, lengthMode);
    SortNotes();
    CommitRecast();
}

// Changes the order of the groups, then deals out the silences between them, and lays everything
// out again from the start. With order change 0 the groups keep their order, but the silences can
// still move unless each is paired with its note.
void RecastEngine::RearrangeNotesAndRests()
{
    SortNotes();
    const RecastGroups grouped = GroupRecastEvents(fEdit, fGroupTolerance);
    const auto& groups = grouped.groups;
    if (groups.empty()) return;
    const bool paired = options.fPairNoteAndRest != 0;

    // order[u] is the group that stands at position u. Only positions holding unlocked groups are
    // swapped, so a locked group keeps its position and the candidates listed before the swaps
    // stay valid after them.
    std::vector<int> order(groups.size());
    for (size_t u = 0; u < order.size(); ++u)
        order[u] = static_cast<int>(u);
    auto locked = [&](int position)
    { return groups[static_cast<size_t>(order[static_cast<size_t>(position)])].locked; };

    bool failed = false;
    const int changes = std::max<int>(options.fOrderChangeCount, 0);
    if (options.fOrderChange == 1)
    {
        std::vector<int> candidates;
        for (int n = 0; n + 1 < static_cast<int>(order.size()); ++n)
            if (!locked(n) && !locked(n + 1)) candidates.push_back(n);
        // With a single pair, one swap is made whatever the count, since a second would undo the
        // first. Having no pair is a failure only if a change was asked for.
        if (candidates.empty())
            failed = changes > 0;
        else if (candidates.size() == 1)
            std::swap(order[static_cast<size_t>(candidates[0])],
                      order[static_cast<size_t>(candidates[0] + 1)]);
        else
            for (int k = 0; k < changes; ++k)
            {
                const int n = candidates[static_cast<size_t>(
                    RandomIndex(static_cast<int32_t>(candidates.size()), nullptr))];
                std::swap(order[static_cast<size_t>(n)], order[static_cast<size_t>(n + 1)]);
            }
    }
    else if (options.fOrderChange == 2)
    {
        std::vector<int> candidates;
        for (int n = 0; n < static_cast<int>(order.size()); ++n)
            if (!locked(n)) candidates.push_back(n);
        const auto c = static_cast<int32_t>(candidates.size());
        if (c <= 1)
            failed = changes > 0;
        else if (c == 2)
            std::swap(order[static_cast<size_t>(candidates[0])], order[static_cast<size_t>(candidates[1])]);
        else
            for (int k = 0; k < changes; ++k)
            {
                const int a = RandomIndex(c, nullptr);
                int b = RandomIndex(c, nullptr);
                // Up to two more draws look for a different partner. If all give a again, its
                // neighbour is taken: position 1 for a = 0, otherwise a - 1. Each round therefore
                // really swaps two units.
                for (int draw = 2; draw <= 3 && b == a; ++draw)
                    b = RandomIndex(c, nullptr);
                if (b == a) b = a == 0 ? 1 : a - 1;
                std::swap(order[static_cast<size_t>(candidates[static_cast<size_t>(a)])],
                          order[static_cast<size_t>(candidates[static_cast<size_t>(b)])]);
            }
    }
    if (failed)
    {
        // fEdit has not been touched at this point, so the notes stay as they were.
        ShowMessage("Rearranging notes is not possible due to conditions.", kMessageColour);
        return;
    }

    // The silence after each unit in its new place, and one before the first unit.
    std::vector<int32_t> restAfter(order.size(), 0);
    int32_t leading = 0;
    if (paired)
    {
        // Each group carries the silence that followed it to its new position; the silence before
        // the first group stays in front.
        for (size_t u = 0; u < order.size(); ++u)
            restAfter[u] = groups[static_cast<size_t>(order[u])].restAfter;
        leading = grouped.leadingRest;
    }
    else
    {
        std::vector<int32_t> rests;
        if (grouped.leadingRest > 0) rests.push_back(grouped.leadingRest);
        for (const RecastGroup& group : groups)
            if (group.restAfter > 0) rests.push_back(group.restAfter);
        size_t r = 0;
        // One rest more than there are units means a silence at the front and after each unit, so
        // the first one stays in front. In all other cases the phrase begins with a note.
        if (rests.size() == order.size() + 1) leading = rests[r++];
        if (rests.size() < order.size())
        {
            // With fewer rests than units, each rest goes after a unit drawn from those still
            // without one. For 3 units and 2 rests, one unit ends up with no silence behind it.
            // Removing the drawn unit keeps two rests from sharing a place.
            std::vector<int> open(order.size());
            for (size_t u = 0; u < open.size(); ++u)
                open[u] = static_cast<int>(u);
            for (; r < rests.size(); ++r)
            {
                const int pick =
                    RandomIndexFromFraction(static_cast<int32_t>(open.size()), RandomGlobalFraction15());
                restAfter[static_cast<size_t>(open[static_cast<size_t>(pick)])] = rests[r];
                open.erase(open.begin() + pick);
            }
        }
        else
            for (size_t u = 0; r < rests.size() && u < order.size(); ++r, ++u)
                restAfter[u] = rests[r];
    }

    PhraseNoteList rebuilt(PhraseNoteList::kEmpty);
    rebuilt.length = fEdit.length;
    // Kept in 64 bits while spans and rests add up, and clipped only when written to a note.
    int64_t position = leading;
    for (size_t u = 0; u < order.size(); ++u)
    {
        const RecastGroup& group = groups[static_cast<size_t>(order[u])];
        if (group.locked)
        {
            // A locked unit stays where it is; the units after it follow it.
            for (const int index : group.events)
                rebuilt.AddEventCopy(fEdit.EventAt(index));
            // Restarts from the locked unit's own end, not from the running position, so the units
            // behind it may begin earlier or later than the running sum says.
            position = int64_t{group.start} + group.span + restAfter[u];
            continue;
        }
        for (const int index : group.events)
        {
            Event copy(fEdit.EventAt(index));
            // All notes of the group start together and last the group's span; unlike in
            // MapRecastGroups, small offsets inside a chord are not kept.
            copy.start = static_cast<int32_t>(std::min<int64_t>(position, INT32_MAX));
            copy.start_offset = 0;
            copy.length = group.span;
            rebuilt.AddEvent(std::move(copy));
        }
        position += int64_t{group.span} + restAfter[u];
    }
    fEdit = std::move(rebuilt);
    SortNotes();
    CommitRecast();
}

// Takes the hits of the dropped file, brings their number to that of the note groups by repeating
// or cutting, and then follows the same path as GenerateRhythm. The phrase length comes from the
// dropped rhythm plus the rests, so it can change here.
void RecastEngine::RhythmFromDroppedMidi(bool rerun)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kDroppedRhythm, rerun, false);
    if (fDroppedRhythm.length <= 0 || fDroppedRhythm.CountEvents() == 0)
    {
        ShowMessage("Drop a MIDI file first", kMessageColour);
        return;
    }
    SortNotes();
    const RecastGroups grouped = GroupRecastEvents(fEdit, fGroupTolerance);
    const std::vector<RecastTimeEvent> timeEvents = ListRecastTimeEvents(grouped);
    int64_t rests = 0;
    for (const RecastTimeEvent& e : timeEvents)
        if (e.rest) rests += e.length;
    const auto needed = grouped.groups.size();
    if (needed == 0 || fEdit.length - rests <= 0) return;

    // The dropped notes, a chord counting as one hit.
    PhraseNoteList dropped(fDroppedRhythm);
    dropped.PurgeDeletedEvents();
    dropped.SortEvents();
    PhraseNoteList merged(PhraseNoteList::kEmpty);
    CopyMergingChords(dropped, merged, std::max(fGroupTolerance, 1), -1);
    std::vector<RecastHit> hits;
    for (const Event& e : merged.events)
        if (!e.IsDeleted() && e.length > 0) hits.push_back({e.start, e.length, false});
    SortRecastHits(hits);
    if (hits.empty())
    {
        ShowMessage("Drop a MIDI file first", kMessageColour);
        return;
    }

    if (options.fRhythmSkip > 0)
    {
        // At least one hit is kept however large the skip. The rest moves so that the first kept
        // hit falls on 0: hits at 0, 256 and 512 with a skip of 1 become 0 and 256.
        const auto skip = std::min<size_t>(static_cast<size_t>(options.fRhythmSkip), hits.size() - 1);
        hits.erase(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(skip));
        const int32_t shift = hits.front().start;
        std::vector<RecastHit> kept;
        for (RecastHit hit : hits)
        {
            const int64_t start = int64_t{hit.start} - shift;
            const int64_t end = start + hit.length;
            if (end <= 0) continue;
            if (start > dropped.length) continue;
            hit.start = static_cast<int32_t>(std::max<int64_t>(start, 0));
            hit.length = static_cast<int32_t>(end - hit.start);
            kept.push_back(hit);
        }
        hits = std::move(kept);
    }

    const int64_t period = int64_t{fSignature.BarTicks()} * options.fRhythmRepetition;
    if (period > 0)
    {
        // Only hits that start inside the period are repeated, cut at its end. If there are none,
        // the hits stay as they are. With a period of 1024, hits at 0 and 512 and five groups,
        // three rounds give six hits and the last is cut off further down.
        std::vector<RecastHit> inPeriod;
        for (RecastHit hit : hits)
        {
            if (hit.start >= period) continue;
            hit.length = static_cast<int32_t>(std::min<int64_t>(hit.length, period - hit.start));
            inPeriod.push_back(hit);
        }
        if (!inPeriod.empty())
        {
            hits.clear();
            for (int64_t offset = 0; hits.size() < needed && offset < INT32_MAX / 2; offset += period)
                for (const RecastHit& hit : inPeriod)
                    hits.push_back({static_cast<int32_t>(hit.start + offset), hit.length, false});
        }
    }
    if (hits.empty()) return;
    // Too few hits: the rhythm repeats after its last note, on the next beat.
    const size_t baseCount = hits.size();
    while (hits.size() < needed)
    {
        // The end is measured anew on each round, copies included, while the shift is applied to
        // the original hits. If these end at 700, the first copy is moved by 768; it ends at 1468,
        // so the second is moved by 1536.
        int64_t lastEnd = 0;
        for (const RecastHit& hit : hits)
            lastEnd = std::max<int64_t>(lastEnd, int64_t{hit.start} + hit.length);
        const int32_t shift = RecastRoundUpToBeat(lastEnd);
        // Stops before start plus shift could leave the 32-bit range. Groups left without a hit
        // keep their old place in MapRecastGroups.
        if (shift <= 0 || shift >= INT32_MAX / 2) break;
        for (size_t k = 0; k < baseCount && hits.size() < needed; ++k)
            hits.push_back({hits[k].start + shift, hits[k].length, false});
        if (hits.size() == baseCount) break;
    }
    if (hits.size() > needed) hits.resize(needed);
    // Measured again, because the cut may have removed the latest hit. An end at 700 gives a
    // rhythm of 768 ticks, and a rest of 256 then makes it 1024.
    int64_t lastEnd = 0;
    for (const RecastHit& hit : hits)
        lastEnd = std::max<int64_t>(lastEnd, int64_t{hit.start} + hit.length);
    int32_t rhythmLength = RecastRoundUpToBeat(lastEnd);

    std::vector<RecastHit> rhythm = std::move(hits);
    InsertRecastRests(timeEvents, rhythm, rhythmLength);
    if (rhythm.size() > timeEvents.size()) rhythm.resize(timeEvents.size());

    PhraseNoteList mapped =
        MapRecastGroups(fEdit, grouped, timeEvents, rhythm, rhythmLength, options.fEventLengthMode);
    fEdit = std::move(mapped);
    SortNotes();
    CommitRecast();
}

// SliceAndReorder fills result and returns the number of slices. With 0 the current notes are put
// back into result, so that the commit below does not replace them with an unsliced outcome.
void RecastEngine::SliceAndRearrange(bool rerun, bool freshRandom)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kSlice, rerun, freshRandom);
    SortNotes();
    PhraseNoteList result(PhraseNoteList::kEmpty);
    const int slices = SliceAndReorder(fEdit, options.fSliceCount, options.fSliceBoundary,
                                       options.fSliceSteps, options.fSliceNoteMode, fEdit.length, result);
    if (slices == 0)
    {
        result = fEdit;
        ShowMessage("Slicing is not possible with these settings.\nDecrease the slice minimal size to have a "
                    "few slices",
                    kSliceMessageColour);
    }
    fEdit = std::move(result);
    SortNotes();
    CleanupOverlaps(fEdit);
    CommitRecast();
}

// Takes the notes out of the old timing and puts them into the new one in two passes. The map
// passed as before must not be fBeatTiming itself, which is overwritten before the first pass
// reads it. The notes are neither sorted nor committed here.
void RecastEngine::RetimeNotes(const TimingMap& before, const TimingMap& after)
{
    RestartAlgorithm(recast_algorithm::kBeatTiming);
    fBeatTiming = after;
    for (Event& e : fEdit.events)
    {
        const int32_t s = before.UnmapTime(e.start);
        // Start and end are converted separately and the length is their difference, so a note
        // that ended where the next began still does so afterwards.
        const int32_t end = before.UnmapTime(e.start + e.length);
        e.start = s;
        e.start_offset = 0;
        e.length = end - s;
    }
    for (Event& e : fEdit.events)
    {
        const int32_t s = after.MapTime(e.start);
        const int32_t end = after.MapTime(e.start + e.length);
        e.start = s;
        e.start_offset = 0;
        e.length = end - s;
    }
}

void RecastEngine::ApplyGroove()
{
    fMessage = PString();
    fMessageColour = 0;
    RestartAlgorithm(recast_algorithm::kGroove);
    fGroove.Apply(fEdit);
    // Puts the notes back in order before the commit, should the groove have changed their starts.
    SortNotes();
    CommitRecast();
}

// Copies list to out and replaces the silences between its groups with shuffled gaps from source.
// The random state is copied, so the caller's stays as it was and the same input gives the same
// result.
void RecastEngine::ApplyRests(const PhraseNoteList& list, PhraseNoteList& out, const PhraseNoteList& source,
                              const RandomState& random, int32_t tolerance)
{
    out = list;
    out.PurgeDeletedEvents();
    out.SortEvents();
    PhraseNoteList sorted(source);
    sorted.PurgeDeletedEvents();
    sorted.SortEvents();
    std::vector<int32_t> rests;
    for (int i = 0; i + 1 < sorted.CountEvents(); ++i)
    {
        const Event& e = sorted.EventAt(i);
        // Measured between neighbouring events, so n events give n - 1 gaps. Overlapping notes and
        // the notes of a chord give 0, not a negative gap.
        const int64_t gap = int64_t{sorted.EventAt(i + 1).start} - e.start - e.length;
        rests.push_back(static_cast<int32_t>(std::max<int64_t>(gap, 0)));
    }
    const auto count = static_cast<int32_t>(rests.size());
    if (count == 2)
    {
        std::swap(rests[0], rests[1]);
    }
    else if (count > 2)
    {
        RandomState draws = random;
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t j = RandomIndexFromFraction(count, RandomFraction31(RandomStep(draws)));
            // A gap never stays put by being swapped with itself: the next one is taken instead,
            // or the previous one for the last.
            if (j == i) j = i + 1 < count ? i + 1 : i - 1;
            std::swap(rests[static_cast<size_t>(i)], rests[static_cast<size_t>(j)]);
        }
    }
    const RecastGroups grouped = GroupRecastEvents(out, tolerance);
    if (grouped.groups.empty()) return;
    // The first group keeps its start and the others follow by span and rest. With spans of 256, a
    // start at 0 and gaps of 128 and 64, the groups begin at 0, 384 and 704.
    int64_t start = grouped.groups.front().start;
    for (size_t g = 0; g < grouped.groups.size(); ++g)
    {
        const RecastGroup& group = grouped.groups[g];
        const int64_t shift = start - group.start;
        for (int index : group.events)
            out.EventAt(index).start = static_cast<int32_t>(out.EventAt(index).start + shift);
        // Once the source's gaps are used up, a group keeps the silence that followed it before.
        const int32_t rest = g < rests.size() ? rests[g] : group.restAfter;
        start += int64_t{group.span} + rest;
    }
    out.length = static_cast<int32_t>(std::clamp<int64_t>(start, 1, INT32_MAX));
    // Sorted only now, because the group indices used in the loop refer to the earlier order of
    // out.
    out.SortEvents();
}

void RecastEngine::RestsFromDroppedMidi()
{
    fMessage = PString();
    fMessageColour = 0;
    SelectAlgorithm(recast_algorithm::kDroppedRhythm, true, true);
    if (fDroppedRests.CountEvents() == 0)
    {
        ShowMessage("Drop a MIDI file first", kMessageColour);
        return;
    }
    // The result is built in a separate list, as ApplyRests reads fEdit while it writes its
    // output.
    PhraseNoteList result(PhraseNoteList::kEmpty);
    ApplyRests(fEdit, result, fDroppedRests, fRandom, fGroupTolerance);
    fEdit = result;
    SortNotes();
    CommitRecast();
}

void RecastEngine::DisplaceRhythm(bool rerun, bool freshRandom)
{
    ScopedRandomOverride random(fRandom);
    BeginAlgorithm(recast_algorithm::kDisplacement, rerun, freshRandom);
    SortNotes();
    // Kept unchanged until the end: the source of each displaced note is an index into this list,
    // so its order must not change in between.
    const PhraseNoteList before = fEdit;
    NoteList notes = before.ToNoteList();
    for (int k = 0; k < options.fDisplaceCount; ++k)
    {
        int direction = options.fDisplaceDirection;
        // Drawn inside the loop, so one run can displace both to the left and to the right.
        if (direction == 2) direction = RandomDouble(nullptr) >= 0.5f ? 1 : 0;
        notes.DoRhythmDisplacement(direction, options.fDisplaceScope, options.fDisplaceOffset, nullptr);
    }
    notes.PurgeRemoved();
    // Back to phrase events: each moved note keeps everything of the event it came from but its timing.
    PhraseNoteList moved(PhraseNoteList::kEmpty);
    moved.length = notes.length > 0 ? notes.length : before.length;
    for (const BasicNote& note : notes.notes)
    {
        // Notes without length, or without a valid event to copy from, are left out.
        if (note.length <= 0 || note.source < 0 || note.source >= before.CountEvents()) continue;
        Event copy(before.EventAt(note.source));
        // A locked event goes back with its original timing even if the displacement moved its
        // note.
        if (!IsRecastLocked(copy))
        {
            copy.start = note.start;
            copy.length = note.length;
            copy.start_offset = 0;
        }
        moved.AddEvent(std::move(copy));
    }
    fEdit = std::move(moved);
    SortNotes();
    CommitRecast();
}
