#include "model/phrase/PhraseNoteListTimingTransforms.h"

#include "framework/TList.h"
#include "model/melody/BasicNote.h"
#include "model/melody/NoteList.h"
#include "model/melody/NoteListTicks.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseNoteGroupTransforms.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using Event = PhraseNoteEvent;

// The fixed starts of the three humanising passes when no state is given.
constexpr RandomState kTimingStart{0x1969FEB6C001DA7Eull, 0x758305720785445Aull};
constexpr RandomState kLengthStart{0x1969FEB6C001DA7Eull, 0xF58B05B2078D445Aull};
constexpr RandomState kVelocityStart{0x1969FEB6C001DA7Eull, 0x5B2078D445AF58B0ull};

struct TupletGrid
{
    int32_t step;
    int32_t cycle; // 0: the nearest grid point
};
constexpr TupletGrid kTupletGrids[kTupletGridCount] = {
    {256, 0},  {128, 0},  {64, 0},    {32, 0},    {16, 0},     {384, 768},  {170, 512},
    {85, 256}, {42, 256}, {192, 768}, {153, 768}, {204, 1024}, {146, 1024}, {219, 1536},
};

constexpr int32_t kMinimumScaledLength = 16;
constexpr int32_t kConnectionLevel = Event::kMediumAccent;

int32_t Trunc(float value)
{
    if (!(value == value)) return 0;
    return static_cast<int32_t>(std::clamp(value, -2.0e9f, 2.0e9f));
}

int64_t TimingFloorMod(int64_t value, int64_t period)
{
    const int64_t r = value % period;
    return r < 0 ? r + period : r;
}

// A note moved or lengthened past the end of the 32-bit tick range ends at it instead.
void EndWithinTheTickRange(Event& e)
{
    e.length = static_cast<int32_t>(std::min<int64_t>(e.length, int64_t{INT32_MAX} - e.start));
}

bool TimingSelected(const Event& e)
{
    return (e.flags & Event::kSelected) != 0;
}

bool Usable(const Event& e)
{
    return !e.IsDeleted() && e.note_rendered != Event::kSilentPitch;
}

// A copy of the caller's state, or none for the program-wide state.
struct Draws
{
    RandomState copy;
    RandomState* state;
    explicit Draws(RandomState* random)
        : copy(random ? *random : RandomState{}), state(random ? &copy : nullptr)
    {
    }
    float Next() { return RandomDouble(state); }
};

// A note of a varied part: the event it plays, with the start and length the variations gave it. The parts
// of a varied repetition each hold every note of the list; as slots they are a few bytes a note, and each
// event is copied once, into the result, rather than once per part and again into the result.
struct RepeatSlot
{
    int32_t start;
    int32_t length;
    int32_t event; // RepeatEvents index
};

// The events slots play: the list's own, then the notes AddRandomNote made where no note came before.
class RepeatEvents
{
public:
    explicit RepeatEvents(TArray<Event>&& own) : fOwn(std::move(own)) {}

    int32_t OwnCount() const { return fOwn.CountItems(); }
    int32_t Count() const { return fOwn.CountItems() + static_cast<int32_t>(fAdded.size()); }
    const Event& At(int32_t index) const
    {
        return index < fOwn.CountItems() ? fOwn.begin()[index]
                                         : fAdded[static_cast<size_t>(index - OwnCount())];
    }
    Event& MutableAt(int32_t index)
    {
        return index < fOwn.CountItems() ? fOwn.begin()[index]
                                         : fAdded[static_cast<size_t>(index - OwnCount())];
    }
    int32_t Add(Event&& event)
    {
        fAdded.push_back(std::move(event));
        return Count() - 1;
    }
    const TArray<Event>& Own() const { return fOwn; }
    // Each event in the melody engine's form (start, length and source aside), made when first needed.
    const std::vector<BasicNote>& Shapes()
    {
        fShapes.reserve(static_cast<size_t>(Count()));
        for (int32_t i = static_cast<int32_t>(fShapes.size()); i < Count(); ++i)
            fShapes.push_back(PhraseNoteList::ToBasicNote(At(i), 0));
        return fShapes;
    }

private:
    TArray<Event> fOwn;
    std::vector<Event> fAdded;
    std::vector<BasicNote> fShapes;
};

struct RepeatPart
{
    std::vector<RepeatSlot> slots;
    int32_t length = 0;
};

// As PhraseNoteList::SortEvents orders the events the slots stand for.
void SortRepeatSlots(RepeatPart& part, const RepeatEvents& events)
{
    const size_t count = part.slots.size();
    if (count < 2) return;
    const auto ascending = [](const RepeatSlot& a, const RepeatSlot& b) { return a.start <= b.start; };
    if (std::adjacent_find(part.slots.begin(), part.slots.end(), std::not_fn(ascending)) == part.slots.end())
        return;
    std::vector<uint64_t> keys;
    keys.reserve(count);
    for (const RepeatSlot& slot : part.slots)
        keys.push_back(PhraseNoteList::StartOrderKey(slot.start, events.At(slot.event)));
    const std::vector<int> from = PhraseNoteList::StartOrder(keys);
    if (from.empty()) return;
    std::vector<RepeatSlot> sorted;
    sorted.reserve(count);
    for (const int index : from)
        sorted.push_back(part.slots[static_cast<size_t>(index)]);
    part.slots = std::move(sorted);
}

// The rhythm displacement of the melody engine over the part's notes; each note it gives back plays the
// event its source slot played, so relative notes keep their descriptions.
void Displace(RepeatPart& part, int singleGroup, Draws& draws, RepeatEvents& events)
{
    const std::vector<BasicNote>& shapes = events.Shapes();
    NoteList notes(part.length);
    notes.notes.SetCapacity(static_cast<int>(part.slots.size()));
    for (size_t i = 0; i < part.slots.size(); ++i)
    {
        const RepeatSlot& slot = part.slots[i];
        BasicNote note = shapes[static_cast<size_t>(slot.event)];
        note.start = slot.start;
        note.length = slot.length;
        note.source = static_cast<int32_t>(i);
        notes.notes.Add(note);
    }
    const int direction = draws.Next() >= 0.5f ? 1 : 0;
    notes.DoRhythmDisplacement(direction, singleGroup, 0, draws.state);
    if (draws.state) RandomStep(*draws.state); // the displacement drew from a copy: the next draw moves on
    std::vector<RepeatSlot> moved;
    moved.reserve(static_cast<size_t>(notes.notes.CountItems()));
    for (const BasicNote& note : notes.notes)
    {
        if (note.source < 0 || static_cast<size_t>(note.source) >= part.slots.size()) continue;
        moved.push_back({note.start, note.length, part.slots[static_cast<size_t>(note.source)].event});
    }
    part.slots = std::move(moved);
    SortRepeatSlots(part, events);
}

// AddRandomNote on the slots: the note copies the one before the gap it fills (with that note's length as
// the part has it), or is a new middle C over the gap when it opens the part.
void AddRandomRepeatSlot(RepeatPart& part, RandomState* random, RepeatEvents& events)
{
    RandomState copy = random ? *random : RandomState{};
    RandomState* state = random ? &copy : nullptr;
    std::vector<int> live;
    std::vector<int32_t> starts;
    for (size_t i = 0; i < part.slots.size(); ++i)
        if (!events.At(part.slots[i].event).IsDeleted())
        {
            live.push_back(static_cast<int>(i));
            starts.push_back(part.slots[i].start);
        }
    const RandomNotePlace place = PlaceRandomNote(starts, part.length, state);
    RepeatSlot added{};
    if (place.before >= 0)
    {
        const RepeatSlot& before = part.slots[static_cast<size_t>(live[static_cast<size_t>(place.before)])];
        added.event = before.event;
        added.length = before.length;
    }
    else
    {
        added.length = SaturateTicks(place.end - place.start);
    }
    added.start = SaturateTicks(place.start);
    if (int64_t{added.start} + added.length > part.length)
        added.length = SaturateTicks(part.length - place.start);
    if (added.length <= 0) return;
    if (place.before < 0)
    {
        Event note(0, added.length, 60, Event::kStrongAccent);
        note.flags = Event::kAbsolute | Event::kFixedPitch;
        added.event = events.Add(std::move(note));
    }
    // As InsertEventSorted: behind every live note starting at or before it, into a run of deleted slots
    // just before that place.
    size_t stop = 0;
    int64_t deletedRun = -1;
    for (; stop < part.slots.size(); ++stop)
    {
        const RepeatSlot& current = part.slots[stop];
        if (events.At(current.event).IsDeleted())
        {
            if (deletedRun < 0) deletedRun = static_cast<int64_t>(stop);
        }
        else if (current.start <= added.start)
        {
            deletedRun = -1;
        }
        else
        {
            break;
        }
    }
    if (deletedRun >= 0)
        part.slots[static_cast<size_t>(deletedRun)] = added;
    else
        part.slots.insert(part.slots.begin() + static_cast<std::ptrdiff_t>(stop), added);
}

RepeatPart Vary(const RepeatPart& base, uint32_t v, Draws& draws, RepeatEvents& events)
{
    RepeatPart part = base;
    if ((v & 0x03) != 0) Displace(part, 1, draws, events);
    if ((v & 0x40) != 0) Displace(part, 0, draws, events);
    if ((v & 0x0C) != 0)
    {
        AddRandomRepeatSlot(part, draws.state, events);
        if (draws.state) RandomStep(*draws.state); // the next variation draws anew
    }
    const int count = static_cast<int>(part.slots.size());
    if ((v & 0x30) != 0 && count > 0)
    {
        const int index = std::min(static_cast<int>(draws.Next() * static_cast<float>(count)), count - 1);
        part.slots.erase(part.slots.begin() + index);
    }
    // As TrimToNextStart: no note sounds past the next one's start, nor past the part's end.
    for (size_t i = 0; i < part.slots.size(); ++i)
    {
        RepeatSlot& slot = part.slots[i];
        const int64_t boundary = i + 1 < part.slots.size() ? int64_t{part.slots[i + 1].start} : part.length;
        if (int64_t{slot.start} + slot.length > boundary)
            slot.length = SaturateTicks(std::max<int64_t>(boundary - slot.start, 0));
    }
    return part;
}

} // namespace

void Humanize(PhraseNoteList& list, float timing, float lengthPercent, float velocity, RandomState* random)
{
    RandomState shared = random ? *random : RandomState{};
    auto passState = [&](const RandomState& fixed, RandomState& own) -> RandomState*
    {
        if (random) return &shared;
        own = fixed;
        return &own;
    };
    if (timing > 0.0f)
    {
        RandomState own;
        RandomState* state = passState(kTimingStart, own);
        float previous = 0.0f;
        for (Event& e : list.events)
        {
            if (e.IsDeleted()) continue;
            const float h = RandomDouble(state) - 0.5f;
            const int32_t offset = Trunc((previous + h) * timing * 0.384f);
            previous = h;
            e.start = SaturateTicks(int64_t{e.start} + offset);
            e.start_offset = SaturateTicks(int64_t{e.start_offset} + offset);
            if (e.start < 0)
            {
                e.start = 0;
                e.start_offset = 0;
            }
            EndWithinTheTickRange(e);
        }
    }
    if (lengthPercent > 0.0f)
    {
        RandomState own;
        RandomState* state = passState(kLengthStart, own);
        for (Event& e : list.events)
        {
            if (e.IsDeleted()) continue;
            const float x = RandomDouble(state);
            e.length = SaturateTicks(
                int64_t{e.length} - Trunc(lengthPercent * 0.01f * (0.5f - x) * static_cast<float>(e.length)));
            if (e.length < 0) e.length = 8;
            EndWithinTheTickRange(e);
        }
    }
    if (velocity > 0.0f)
    {
        RandomState own;
        RandomState* state = passState(kVelocityStart, own);
        for (Event& e : list.events)
        {
            if (e.IsDeleted()) continue;
            const float x = RandomDouble(state);
            const int64_t v = int64_t{DefaultLevelVelocity(e.level)} + Trunc((x - 0.5f) * velocity * 1.27f);
            e.level = static_cast<int8_t>(std::clamp<int64_t>(v, 0, 127));
            e.expr = 1.0f;
        }
    }
}

void QuantizeTuplets(PhraseNoteList& list, int grid, float strength, bool selectedOnly)
{
    if (grid < 0 || grid >= kTupletGridCount) return;
    const TupletGrid& g = kTupletGrids[grid];
    for (Event& e : list.events)
    {
        if (e.IsDeleted() || (selectedOnly && !TimingSelected(e))) continue;
        int64_t target = 0;
        if (g.cycle == 0)
        {
            target = QuantizeTicksNearest(e.start, g.step);
        }
        else
        {
            const int64_t quarters = g.cycle / 256;
            const int64_t cycleStart = (int64_t{e.start} >> 8) / quarters * g.cycle;
            const int64_t r = TimingFloorMod(e.start - cycleStart, g.step);
            target = e.start - r + (r > g.step / 2 ? g.step : 0);
        }
        const int64_t moved = int64_t{e.start} + Trunc(static_cast<float>(target - e.start) * strength);
        e.start = moved < 0 ? 0 : SaturateTicks(moved);
    }
}

void RotateNotes(PhraseNoteList& list, int offset, int span, int grid)
{
    if (span <= 0 || grid <= 0) return;
    const int rounded = QuantizeTicksNearest(offset, grid);
    if (rounded == 0) return;
    for (Event& e : list.events)
    {
        if (e.IsDeleted()) continue;
        const int64_t moved = int64_t{e.start} + rounded;
        e.start = static_cast<int32_t>(moved >= 0 && moved < span ? moved : TimingFloorMod(moved, span));
        // A note turned later that lasted to the end of the tick range ends there still.
        e.length = static_cast<int32_t>(std::min<int64_t>(e.length, int64_t{INT32_MAX} - e.start));
    }
    list.SortEvents();
}

void ScaleTime(PhraseNoteList& list, int startCode, int lengthCode, bool selectedOnly)
{
    if (startCode == 1 && lengthCode == 1) return;
    int64_t base = 0;
    if (selectedOnly)
        for (const Event& e : list.events)
            if (!e.IsDeleted() && TimingSelected(e))
            {
                base = e.start;
                break;
            }
    for (Event& e : list.events)
    {
        if (e.IsDeleted() || (selectedOnly && !TimingSelected(e))) continue;
        const int64_t start = e.start;
        switch (startCode)
        {
        case 2:
            e.start = SaturateTicks(2 * start - base);
            break;
        case 3:
            e.start = SaturateTicks(3 * start - 2 * base);
            break;
        case -2:
            e.start = SaturateTicks(base + ((start - base) >> 1));
            break;
        case -3:
            e.start = SaturateTicks(base + (start - base) / 3);
            break;
        default:
            break;
        }
        const int64_t length = e.length;
        switch (lengthCode)
        {
        case 2:
            e.length = SaturateTicks(2 * length);
            break;
        case 3:
            e.length = SaturateTicks(3 * length);
            break;
        case -2:
            e.length = SaturateTicks(length >> 1);
            break;
        case -3:
            e.length = SaturateTicks(length / 3);
            break;
        default:
            break;
        }
        e.length = std::max(e.length, kMinimumScaledLength);
    }
    list.SortEvents();
}

void AddConnectionToNext(PhraseNoteList& list, int count, int mode, int noteLength, RandomState* random,
                         int targetPitch, const Scale& scale)
{
    if (list.CountEvents() == 0) return;
    if (count != 1 && count != 2)
    {
        list.SortEvents();
        return;
    }
    Draws draws(random);
    int8_t semi = 0;
    int8_t octave = 0;
    const int degree = scale.FindNearestDegree(targetPitch, &semi, &octave);
    Event approach;
    approach.flags = Event::kScaleDegree;
    approach.note_index = static_cast<int8_t>(degree);
    approach.oct = octave;
    approach.semi = 0;
    approach.level = kConnectionLevel;
    approach.expr = 1.0f;
    approach.start_offset = 0;
    approach.length = noteLength;

    const int64_t lastStart = int64_t{list.length} - int64_t{count} * noteLength;
    RemoveOverlaps(list, SaturateTicks(lastStart), false);
    if (list.CountEvents() == 0)
    {
        list.SortEvents();
        return;
    }
    const int p = list.EventAt(list.CountEvents() - 1).note_rendered;

    if (count == 1)
    {
        int step = 0;
        if (mode == 2)
            step = draws.Next() >= 0.5f ? 1 : -1;
        else if (targetPitch != p)
            step = (targetPitch < p ? 1 : -1) * (mode == 1 ? -1 : 1);
        if (step != 0)
        {
            approach.start = SaturateTicks(int64_t{list.length} - noteLength);
            approach.steps = static_cast<int8_t>(step);
            list.InsertEventSorted(approach, true);
        }
    }
    else
    {
        int first = 0;
        int second = 0;
        if (mode == 2)
        {
            const bool high = draws.Next() >= 0.5f;
            const bool up = high ? targetPitch >= p : targetPitch < p;
            first = up ? 1 : -1;
            second = -first;
        }
        else if (targetPitch != p)
        {
            const bool fromAbove = (targetPitch < p) != (mode == 1);
            first = fromAbove ? 2 : -2;
            second = fromAbove ? 1 : -1;
        }
        if (first != 0)
        {
            approach.start = SaturateTicks(int64_t{list.length} - 2 * int64_t{noteLength});
            approach.steps = static_cast<int8_t>(first);
            list.InsertEventSorted(approach, false);
            approach.start = SaturateTicks(int64_t{list.length} - noteLength);
            approach.steps = static_cast<int8_t>(second);
            list.InsertEventSorted(approach, false);
        }
    }
    list.SortEvents();
}

int CountLongGroups(PhraseNoteList& list, int minDuration)
{
    list.SortEvents();
    const int count = list.CountEvents();
    int first = 0;
    while (first < count && !Usable(list.EventAt(first)))
        ++first;
    int groups = 0;
    for (int i = first + 1; i < count;)
    {
        const int64_t now = PhraseNoteList::NominalStartOf(list.EventAt(i));
        const int64_t before = PhraseNoteList::NominalStartOf(list.EventAt(i - 1));
        if (now == before)
        {
            ++i;
            continue;
        }
        if (now - before >= minDuration) ++groups;
        while (i < count && !Usable(list.EventAt(i)))
            ++i;
        ++i;
    }
    if (count > 0)
    {
        const Event& last = list.EventAt(count - 1);
        if (Usable(last) && int64_t{list.length} - last.start >= minDuration) ++groups;
    }
    return groups;
}

int GetLongGroup(PhraseNoteList& list, int n, int minDuration, TList<PhraseNoteEvent*>* events,
                 int* groupStart)
{
    list.SortEvents();
    const int count = list.CountEvents();
    int found = 0;
    for (int first = 0; first < count;)
    {
        const int64_t start = PhraseNoteList::NominalStartOf(list.EventAt(first));
        int end = first + 1;
        while (end < count && PhraseNoteList::NominalStartOf(list.EventAt(end)) == start)
            ++end;
        bool sounds = false;
        for (int i = first; i < end; ++i)
            sounds = sounds || Usable(list.EventAt(i));
        const int64_t next =
            end < count ? PhraseNoteList::NominalStartOf(list.EventAt(end)) : int64_t{list.length};
        const int64_t duration = next - start;
        if (sounds && duration >= minDuration && found++ == n)
        {
            if (events)
            {
                events->MakeEmpty();
                for (int i = first; i < end; ++i)
                    events->AddItem(&list.EventAt(i));
            }
            if (groupStart) *groupStart = SaturateTicks(start);
            return SaturateTicks(duration);
        }
        first = end;
    }
    if (groupStart) *groupStart = 0;
    return 0;
}

void AddConnectingNotes(PhraseNoteList& list, int passes, int type, int noteLength, RandomState* random)
{
    if (list.CountEvents() == 0) return;
    Draws draws(random);
    const bool two = type >= 4;
    const int64_t lead = two ? 2 * int64_t{noteLength} : noteLength;
    const int minimum = SaturateTicks(lead + 64);
    PhraseNoteList working = list;
    for (int pass = 0; pass < passes; ++pass)
    {
        const int longGroups = CountLongGroups(working, minimum);
        if (longGroups < 2) break;
        const int g = static_cast<int>(draws.Next() * static_cast<float>(longGroups - 1));
        TList<PhraseNoteEvent*> chosen;
        int h = 0;
        const int l = GetLongGroup(working, g, minimum, &chosen, &h);

        TArray<int> group;
        list.FindEventsStartingAt(h, group);
        float a1 = 0.0f;
        for (const int i : group)
        {
            Event& e = list.EventAt(i);
            const int64_t room = int64_t{l} - lead;
            if (e.length > room) e.length = SaturateTicks(room);
            a1 += static_cast<float>(e.note_rendered);
        }
        if (!group.IsEmpty()) a1 /= static_cast<float>(group.CountItems());
        TArray<int> targets;
        list.FindEventsStartingAt(SaturateTicks(int64_t{h} + l), targets);
        float a2 = 0.0f;
        for (const int i : targets)
            a2 += static_cast<float>(list.EventAt(i).note_rendered);
        if (!targets.IsEmpty()) a2 /= static_cast<float>(targets.CountItems());

        int m = 0;
        switch (type & 3)
        {
        case 0:
            m = a1 < a2 ? -1 : 1;
            break;
        case 1:
            m = a1 < a2 ? 1 : -1;
            break;
        case 2:
            m = 1;
            break;
        default:
            m = -1;
            break;
        }
        std::vector<Event> added;
        for (const int i : targets)
        {
            const Event& target = list.EventAt(i);
            const int64_t nominal = PhraseNoteList::NominalStartOf(target);
            Event note = target;
            note.start = SaturateTicks(nominal - lead);
            note.start_offset = 0;
            note.length = noteLength;
            // A passing note is played as a plain strong note, whatever the note it leads into carries.
            note.expr = 1.0f;
            note.level = Event::kStrongAccent;
            note.steps = static_cast<int8_t>(target.steps + m);
            added.push_back(note);
            if (two)
            {
                note.start = SaturateTicks(nominal - noteLength);
                note.steps = static_cast<int8_t>(target.steps - m);
                added.push_back(note);
            }
        }
        for (const Event& e : added)
            list.AddEventCopy(e);
        for (int i = 0; i < chosen.CountItems(); ++i)
            chosen.ItemAt(i)->note_rendered = Event::kSilentPitch;
    }
    list.SortEvents();
}

void BuildVariedRepetition(PhraseNoteList& list, int partLength, int totalLength, uint32_t operations,
                           uint32_t order, RandomState* random)
{
    // A part of no length would never reach the total.
    if (partLength <= 0) return;
    RandomState seeded;
    if (!random) RandomSeed(&seeded);
    Draws draws(random ? random : &seeded);

    RepeatEvents events(std::move(list.events)); // the list is rebuilt from the parts below
    RepeatPart first;
    first.length = partLength;
    first.slots.reserve(static_cast<size_t>(events.OwnCount()));
    for (int32_t i = 0; i < events.OwnCount(); ++i)
        first.slots.push_back({events.At(i).start, events.At(i).length, i});
    const RepeatPart second = Vary(first, operations & 0xFF, draws, events);
    const RepeatPart third = Vary(first, (operations >> 8) & 0xFF, draws, events);
    const RepeatPart fourth = Vary(second, (operations >> 16) & 0xFF, draws, events);
    const RepeatPart fifth = Vary(third, (operations >> 24) & 0xFF, draws, events);
    const RepeatPart* parts[] = {&first, &first, &second, &third, &fourth, &fifth};

    std::vector<uint32_t> digits;
    for (uint32_t rest = order == 0 ? 1 : order; rest != 0; rest >>= 4)
        digits.push_back(rest & 0xF);
    struct Placement
    {
        const RepeatPart* part;
        int32_t offset;
    };
    std::vector<Placement> placements;
    size_t next = 0;
    for (int64_t position = 0; position < totalLength; position += partLength)
    {
        const uint32_t digit = digits[next];
        const bool known = digit >= 1 && digit <= 5;
        placements.push_back({parts[known ? digit : 1], SaturateTicks(position)});
        next = known ? (next + 1) % digits.size() : 0;
    }
    list.events.MakeEmpty();
    const bool plain =
        std::none_of(events.Own().begin(), events.Own().end(), [](const Event& e) { return e.IsDeleted(); });
    if (!plain)
    {
        // Deleted slots take part in where copies go: each part becomes a note list of its own first.
        std::vector<std::pair<const RepeatPart*, PhraseNoteList>> shaped;
        for (const Placement& placement : placements)
        {
            auto found = std::find_if(shaped.begin(), shaped.end(),
                                      [&](const auto& entry) { return entry.first == placement.part; });
            if (found == shaped.end())
            {
                PhraseNoteList notes(PhraseNoteList::kEmpty);
                notes.length = placement.part->length;
                notes.events.SetCapacity(static_cast<int>(placement.part->slots.size()));
                for (const RepeatSlot& slot : placement.part->slots)
                {
                    Event e = events.At(slot.event);
                    e.start = slot.start;
                    e.length = slot.length;
                    notes.events.Add(std::move(e));
                }
                shaped.emplace_back(placement.part, std::move(notes));
                found = shaped.end() - 1;
            }
            list.InsertCopiesShifted(found->second, placement.offset, totalLength);
        }
        return;
    }
    // Copies inserted one part after the other into a list without deleted slots each go behind every event
    // of their start or earlier: the list ends as all the copies in placement order, stably sorted by start.
    // Sorting small keys and copying each event once keeps the parts from being merged again and again.
    struct Key
    {
        int32_t start;
        uint32_t placement;
        int32_t index;
    };
    std::vector<Key> keys;
    std::vector<size_t> runs; // where each placement's keys begin, then the end
    std::vector<int32_t> uses(static_cast<size_t>(events.Count()), 0);
    for (size_t k = 0; k < placements.size(); ++k)
    {
        runs.push_back(keys.size());
        const std::vector<RepeatSlot>& slots = placements[k].part->slots;
        for (size_t i = 0; i < slots.size(); ++i)
        {
            const int64_t moved = int64_t{slots[i].start} + placements[k].offset;
            if (moved >= totalLength) break;
            keys.push_back({static_cast<int32_t>(moved), static_cast<uint32_t>(k), static_cast<int32_t>(i)});
            ++uses[static_cast<size_t>(slots[i].event)];
        }
    }
    runs.push_back(keys.size());
    // A stable sort by start, done as one: each placement's run sorted on its own (it usually is already),
    // then neighbouring runs merged pairwise, the earlier first on equal starts.
    const auto byStart = [](const Key& a, const Key& b) { return a.start < b.start; };
    const auto at = [&keys](size_t index) { return keys.begin() + static_cast<std::ptrdiff_t>(index); };
    for (size_t r = 0; r + 1 < runs.size(); ++r)
        if (!std::is_sorted(at(runs[r]), at(runs[r + 1]), byStart))
            std::stable_sort(at(runs[r]), at(runs[r + 1]), byStart);
    while (runs.size() > 2)
    {
        std::vector<size_t> merged;
        size_t r = 0;
        for (; r + 2 < runs.size(); r += 2)
        {
            std::inplace_merge(at(runs[r]), at(runs[r + 1]), at(runs[r + 2]), byStart);
            merged.push_back(runs[r]);
        }
        if (r + 1 < runs.size()) merged.push_back(runs[r]); // a run without a partner this round
        merged.push_back(runs.back());
        runs = std::move(merged);
    }
    // One exact allocation: grown in steps, an array this size would pass through blocks the allocator
    // maps and unmaps each time.
    list.events.SetCapacity(static_cast<int>(keys.size()));
    for (const Key& key : keys)
    {
        const RepeatSlot& slot = placements[key.placement].part->slots[static_cast<size_t>(key.index)];
        // The last placement of an event takes it, as a copy of it would be (a note's own curve stays
        // behind, an empty curve list is not kept); the others copy it.
        Event& source = events.MutableAt(slot.event);
        if (--uses[static_cast<size_t>(slot.event)] == 0)
        {
            source.curve.reset();
            if (!source.HasCurvePoints()) source.curves.reset();
            source.start = key.start;
            source.length = slot.length;
            list.events.Add(std::move(source));
            continue;
        }
        Event placed(source);
        placed.start = key.start;
        placed.length = slot.length;
        list.events.Add(std::move(placed));
    }
}
