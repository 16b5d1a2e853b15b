#include "model/phrase/PhraseInstance.h"

#include "framework/UpperBoundNear.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PitchResolution.h"
#include "model/phrase/PitchResolutionDetail.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <tuple>
#include <unordered_map>
#include <vector>

using namespace pitch_resolution;

namespace
{
constexpr int kGuitarVoicingKind = 1;
// Pitches that still count for the range of a list: a note may be octave-shifted back into MIDI later.
constexpr int kRangeLow = -64;
constexpr int kRangeHigh = 191;

// The batch resolution's harmony: a resolved, transposed copy of the chord and the scale's transposed
// intervals, made once per call.
struct BatchHarmony
{
    // The chord is made as a copy of the source (or the "tmp" chord) in place: a default chord assigned
    // from a copy ends in the same state, at three times the cost.
    explicit BatchHarmony(const BasicChord* source)
        : chord(source != nullptr ? BasicChord(*source) : BasicChord("tmp"))
    {
    }

    BasicChord chord;
    std::array<int16_t, kChordMaxVoicedNotes> notes{};
    int noteCount = 0;
    std::array<int16_t, kScaleMaxNotes> intervals{};
    int intervalCount = 0;

    std::span<const int16_t> Notes() const { return {notes.data(), static_cast<size_t>(noteCount)}; }
    std::span<const int16_t> Intervals() const
    {
        return {intervals.data(), static_cast<size_t>(intervalCount)};
    }
};

bool InWindow(const PhraseNoteEvent& note, int64_t from, int64_t to, int64_t instanceStart)
{
    const int64_t nominal = note.NominalStart();
    if (nominal >= from && nominal < to) return true;
    // A note that starts before the song and sounds into it.
    const int64_t songStart = instanceStart + note.start;
    return songStart < 0 && songStart + note.length > 0;
}

void Widen(int16_t& lowest, int16_t& highest, int pitch)
{
    if (pitch < kRangeLow || pitch > kRangeHigh) return;
    lowest = static_cast<int16_t>(std::min<int>(lowest, pitch));
    highest = static_cast<int16_t>(std::max<int>(highest, pitch));
}

// Moves pitch off the scale to the next scale note in direction (+1 above, -1 below): walks until the nearest
// degree changes, then takes that pitch less its offset.
int NextScaleNote(const Scale& scale, int pitch, int direction)
{
    int8_t offset = 0;
    const int degree = scale.FindNearestDegree(pitch, &offset, nullptr);
    // Twelve semitones pass every degree of any scale with more than one note.
    for (int q = pitch + direction; q != pitch + 13 * direction; q += direction)
    {
        int8_t at = 0;
        if (scale.FindNearestDegree(q, &at, nullptr) != degree) return q - at;
    }
    return pitch - offset + 12 * direction;
}
} // namespace

namespace pitch_resolution
{
bool HasNoteInWindow(const PhraseNoteList& list, int from, int length, int32_t instanceStart)
{
    const int64_t to = static_cast<int64_t>(from) + length;
    return std::any_of(list.events.begin(), list.events.end(),
                       [&](const PhraseNoteEvent& note)
                       { return !note.IsDeleted() && InWindow(note, from, to, instanceStart); });
}

bool TrackUsesOwnGuitarVoicing(const Track* track)
{
    return track != nullptr && track->useMasterVoicing == 0 && track->voicingKind == kGuitarVoicingKind;
}
} // namespace pitch_resolution

namespace
{
// The harmony of one window as every note of it is resolved with: the chord resolved and transposed as the
// instance asks, the scale's intervals, the bass pitch and the shift of absolute notes. False when the chord
// has no notes (then nothing is resolved).
struct WindowHarmony
{
    explicit WindowHarmony(const BasicChord* chord) : harmony(chord) {}
    BatchHarmony harmony;
    int bassPitch = 0;
    int absoluteShift = 0;
    bool colourAll = false;
};

bool PrepareWindowHarmony(const PhraseInstance& instance, const Scale& scale, bool applyTranspose,
                          WindowHarmony& window)
{
    BatchHarmony& harmony = window.harmony;
    harmony.chord.CalculateNotes(&scale);
    harmony.noteCount = harmony.chord.voicedNotes.Count();
    if (harmony.noteCount == 0) return false;
    std::copy(harmony.chord.voicedNotes.begin(), harmony.chord.voicedNotes.end(), harmony.notes.begin());
    harmony.intervalCount = scale.intervals.Count();
    std::copy(scale.intervals.begin(), scale.intervals.end(), harmony.intervals.begin());
    if (applyTranspose)
    {
        TransposeChordNotes(instance.transpose_mode, instance.transpose_amount, harmony.noteCount,
                            harmony.notes.data(),
                            pitch_resolution::TrackUsesOwnGuitarVoicing(instance.track));
        harmony.chord.voicedNotes.Assign(harmony.Notes());
        TransposeScaleNotes(instance.transpose_mode, instance.transpose_amount, harmony.intervalCount,
                            harmony.intervals.data());
    }
    // The bass moves by whole octaves only, rounded down: -1 is an octave down, 11 stays.
    window.bassPitch = harmony.chord.GetBassPitch(&scale);
    if (applyTranspose)
    {
        const int amount = ClampAmount(instance.transpose_amount);
        window.bassPitch += 12 * (amount >= 0 ? amount / 12 : -((-amount + 11) / 12));
    }
    window.absoluteShift = ClampAmount(instance.transpose_amount);
    window.colourAll = ColourAllNotes();
    return true;
}

// The list a resolution also writes into, event by event, when it holds the same notes as the one resolved
// (ListsResolveAlike): each note comes out the same in both.
struct MirrorList
{
    PhraseNoteList* list = nullptr;
    int16_t* lowest = nullptr;
    int16_t* highest = nullptr;
};

// What a resolution writes into a note.
void CopyResolution(const PhraseNoteEvent& from, PhraseNoteEvent& to)
{
    to.note_rendered = from.note_rendered;
    to.flags = from.flags;
    to.note_class = from.note_class;
    to.class_index = from.class_index;
    to.label_number = from.label_number;
    to.label_accidental = from.label_accidental;
}

// A note as one window's harmony resolved it: what the resolution reads of the note (its description and
// the classification bytes a chord note may keep) and what it wrote. Under one line's harmony the notes of
// all tracks repeat a few descriptions: each is resolved once.
struct ResolvedNote
{
    uint64_t description = 0; // flags, note index, steps, semitones, octaves
    uint32_t context = 0;     // classification bytes
    uint8_t switches = 0;     // used, missing notes rendered, every note coloured
    bool silent = false;      // no pitch: the note's range is not widened
    uint32_t flags = 0;
    int16_t rendered = 0;
    int8_t noteClass = 0, classIndex = 0, labelNumber = 0, labelAccidental = 0;
};
// Two notes for each of 128 hashes of what is read, the latest first.
using ResolvedNotes = std::array<ResolvedNote, 256>;

void Remember(ResolvedNote& known, const PhraseNoteEvent& note, uint64_t description, uint32_t context,
              uint8_t switches, bool silent)
{
    known = {description,       context,
             switches,          silent,
             note.flags,        note.note_rendered,
             note.note_class,   note.class_index,
             note.label_number, note.label_accidental};
}

void ResolveWindowNotes(PhraseNoteList& list, int16_t& lowest, int16_t& highest, int from, int length,
                        int32_t instanceStart, const WindowHarmony& window, const Scale* scale,
                        bool renderMissing, const MirrorList& mirror = {}, ResolvedNotes* resolved = nullptr)
{
    const BatchHarmony& harmony = window.harmony;
    const uint8_t switches = static_cast<uint8_t>(1 | (renderMissing ? 2 : 0) | (window.colourAll ? 4 : 0));
    const int64_t windowEnd = static_cast<int64_t>(from) + length;
    PhraseNoteEvent* const notes = list.events.begin();
    PhraseNoteEvent* const mirrored = mirror.list != nullptr ? mirror.list->events.begin() : nullptr;
    const int count = list.CountEvents();
    // By index: the twin is the mirror's event at the same one.
    for (int index = 0; index < count; ++index)
    {
        PhraseNoteEvent& note = notes[index];
        PhraseNoteEvent* twin = mirrored != nullptr ? mirrored + index : nullptr;
        if (note.IsDeleted() || !InWindow(note, from, windowEnd, instanceStart)) continue;
        if ((note.flags & PhraseNoteEvent::kHidden) != 0)
        {
            note.note_rendered = PhraseNoteEvent::kSilentPitch;
            if (twin != nullptr) twin->note_rendered = note.note_rendered;
            continue;
        }
        const NoteKind kind = KindOf(note.flags);
        ResolvedNote* known = nullptr;
        uint64_t description = 0;
        uint32_t context = 0;
        if (resolved != nullptr && kind != NoteKind::kNone)
        {
            description = uint64_t{note.flags} | uint64_t{static_cast<uint8_t>(note.note_index)} << 32 |
                          uint64_t{static_cast<uint8_t>(note.steps)} << 40 |
                          uint64_t{static_cast<uint8_t>(note.semi)} << 48 |
                          uint64_t{static_cast<uint8_t>(note.oct)} << 56;
            context = uint32_t{static_cast<uint8_t>(note.note_class)} |
                      uint32_t{static_cast<uint8_t>(note.class_index)} << 8 |
                      uint32_t{static_cast<uint8_t>(note.label_number)} << 16 |
                      uint32_t{static_cast<uint8_t>(note.label_accidental)} << 24;
            ResolvedNote* pair = &(*resolved)[(((description ^ context) * 0x9E3779B97F4A7C15ull) >> 57) * 2];
            const auto matches = [&](const ResolvedNote& at)
            { return at.switches == switches && at.description == description && at.context == context; };
            known = matches(pair[0]) ? &pair[0] : matches(pair[1]) ? &pair[1] : nullptr;
            if (known == nullptr)
            {
                // Resolved below into the first of the pair; the one there moves to the second.
                pair[1] = pair[0];
                known = &pair[0];
            }
            else
            {
                note.flags = known->flags;
                note.note_rendered = known->rendered;
                note.note_class = known->noteClass;
                note.class_index = known->classIndex;
                note.label_number = known->labelNumber;
                note.label_accidental = known->labelAccidental;
                if (known->silent)
                {
                    if (twin != nullptr) CopyResolution(note, *twin);
                    continue;
                }
                Widen(lowest, highest, note.note_rendered);
                if (twin != nullptr)
                {
                    CopyResolution(note, *twin);
                    Widen(*mirror.lowest, *mirror.highest, note.note_rendered);
                }
                continue;
            }
        }
        note.flags &= ~PhraseNoteEvent::kExtended;
        bool extended = false;
        int p = kSilent;
        switch (kind)
        {
        case NoteKind::kChordTone:
            p = ChordTonePitch(note.note_index, note.flags, harmony.Notes(), renderMissing, true, &extended);
            break;
        case NoteKind::kSemitone:
            p = note.note_index;
            break;
        case NoteKind::kBass:
            p = window.bassPitch;
            break;
        case NoteKind::kAbsolute:
            p = note.note_index;
            if ((note.flags & PhraseNoteEvent::kLocked) == 0) p += window.absoluteShift;
            break;
        case NoteKind::kScaleDegree:
            p = ScaleDegreePitch(note.note_index, note.flags, scale->root, harmony.Intervals(), renderMissing,
                                 &extended);
            break;
        case NoteKind::kNone:
            // Nothing to derive a base pitch from: the last pitch is the base and the offsets apply to it.
            // A note that was silent stays silent.
            p = note.note_rendered;
            break;
        }
        if (p == kSilent)
        {
            note.note_rendered = PhraseNoteEvent::kSilentPitch;
            if (known != nullptr) Remember(*known, note, description, context, switches, true);
            if (twin != nullptr) CopyResolution(note, *twin);
            continue;
        }
        if (extended) note.flags |= PhraseNoteEvent::kExtended;
        p = WalkScaleSteps(p, note.steps, *scale);
        p += note.semi;
        if ((note.flags & PhraseNoteEvent::kSnapToScale) != 0) p = SnapToScale(p, note.flags, *scale);
        p += 12 * note.oct;
        note.note_rendered = static_cast<int16_t>(p);
        Classify(note, &harmony.chord, scale, note.note_rendered, window.colourAll);
        if (known != nullptr) Remember(*known, note, description, context, switches, false);
        Widen(lowest, highest, note.note_rendered);
        if (twin != nullptr)
        {
            CopyResolution(note, *twin);
            Widen(*mirror.lowest, *mirror.highest, note.note_rendered);
        }
    }
}
} // namespace

void PhraseInstance::CalculateNotePitches(int from, int length, const BasicChord* chord, const Scale* scale,
                                          bool applyTranspose, bool renderMissing, bool editList)
{
    if (scale == nullptr) return;
    PhraseNoteList& list = editList ? edit_notes : rendered_notes;
    // A window without a note of the list is not worth preparing its harmony for: a phrase meets every
    // chord slot of the lines it spans, many of them between its notes.
    if (!HasNoteInWindow(list, from, length, start)) return;
    WindowHarmony window(chord);
    if (!PrepareWindowHarmony(*this, *scale, applyTranspose, window)) return;
    ResolveWindowNotes(list, editList ? edit_lowest : rendered_lowest,
                       editList ? edit_highest : rendered_highest, from, length, start, window, scale,
                       renderMissing);
}

namespace
{
bool ResolveBothLists(PhraseInstance& instance, int from, int length, const WindowHarmony& window,
                      const Scale* scale, bool renderMissing, bool listsAlike, bool rendered, bool edit,
                      ResolvedNotes* resolved = nullptr);

// Neighbouring fields of a note's plain values, compared as one run of bytes: a render compares every note
// of a phrase's two lists.
struct FieldRun
{
    size_t offset;
    size_t size;
};
constexpr FieldRun kWindowFields{offsetof(PhraseNoteValues, start), 12};
constexpr FieldRun kDescriptionFields{offsetof(PhraseNoteValues, note_index), 4};
constexpr FieldRun kClassificationFields{offsetof(PhraseNoteValues, note_class), 4};
static_assert(offsetof(PhraseNoteValues, start_offset) == kWindowFields.offset + 4 &&
              offsetof(PhraseNoteValues, length) == kWindowFields.offset + 8);
static_assert(offsetof(PhraseNoteValues, steps) == kDescriptionFields.offset + 1 &&
              offsetof(PhraseNoteValues, semi) == kDescriptionFields.offset + 2 &&
              offsetof(PhraseNoteValues, oct) == kDescriptionFields.offset + 3);
static_assert(offsetof(PhraseNoteValues, class_index) == kClassificationFields.offset + 1 &&
              offsetof(PhraseNoteValues, label_number) == kClassificationFields.offset + 2 &&
              offsetof(PhraseNoteValues, label_accidental) == kClassificationFields.offset + 3);

bool SameBytes(const PhraseNoteValues& a, const PhraseNoteValues& b, FieldRun run)
{
    return std::memcmp(reinterpret_cast<const unsigned char*>(&a) + run.offset,
                       reinterpret_cast<const unsigned char*>(&b) + run.offset, run.size) == 0;
}
} // namespace

namespace pitch_resolution
{
bool ListsResolveAlike(const PhraseNoteList& a, const PhraseNoteList& b)
{
    if (a.CountEvents() != b.CountEvents()) return false;
    const PhraseNoteEvent* other = b.events.begin();
    for (const PhraseNoteEvent& note : a.events)
    {
        const PhraseNoteEvent& twin = *other++;
        // What the resolution reads: the window a note falls in, its description, and the classification
        // bytes a chord note that is not among the chord's own notes keeps. A note without a kind starts
        // from its last pitch.
        if (!SameBytes(note, twin, kWindowFields) || note.flags != twin.flags ||
            !SameBytes(note, twin, kDescriptionFields) || !SameBytes(note, twin, kClassificationFields))
            return false;
        if (!note.IsDeleted() && KindOf(note.flags) == NoteKind::kNone &&
            note.note_rendered != twin.note_rendered)
            return false;
    }
    return true;
}

struct WindowHarmonyCache::Entries
{
    // What a kept harmony was prepared from: the chord and scale objects, the transposition, whether it was
    // applied, whether the voicing was cleared and whether the track voices for the guitar.
    using Key = std::tuple<const BasicChord*, const Scale*, int32_t, int32_t, int>;
    struct KeyHash
    {
        size_t operator()(const Key& key) const
        {
            const auto [chord, scale, mode, amount, switches] = key;
            size_t hash = std::hash<const void*>()(chord);
            for (const size_t part : {std::hash<const void*>()(scale), static_cast<size_t>(mode),
                                      static_cast<size_t>(amount), static_cast<size_t>(switches)})
                hash = hash * 0x9E3779B97F4A7C15ull + part;
            return hash;
        }
    };
    // The harmony itself is this file's own type.
    struct Kept
    {
        virtual ~Kept() = default;
    };
    // Looked up at every window of every phrase: hashed, not ordered.
    std::unordered_map<Key, std::unique_ptr<Kept>, KeyHash> kept;
    // The kept harmony of a line's chord and scale under a transposition (and whether the track voices for
    // the guitar), with that scale: CalculateLinePitches looks the line's chord and scale up only once.
    using LineKey = std::tuple<const SongFragment*, int32_t, int32_t, bool>;
    struct LineKeyHash
    {
        size_t operator()(const LineKey& key) const
        {
            const auto [line, mode, amount, guitar] = key;
            size_t hash = std::hash<const void*>()(line);
            for (const size_t part :
                 {static_cast<size_t>(mode), static_cast<size_t>(amount), static_cast<size_t>(guitar)})
                hash = hash * 0x9E3779B97F4A7C15ull + part;
            return hash;
        }
    };
    std::unordered_map<LineKey, std::pair<Kept*, const Scale*>, LineKeyHash> byLine;
    // The last of byLine's entries for each line of the index the lines are looked up in (by its place
    // there), read before the map: the tracks after the first find a line's harmony in one short array.
    struct LineSlot
    {
        LineKey key{nullptr, 0, 0, false};
        std::pair<Kept*, const Scale*> kept{nullptr, nullptr};
    };
    std::vector<LineSlot> byPlace;
    size_t placeCursor = 0;
    // The notes resolved under the kept harmonies, shared by the harmonies that come out alike (lines of the
    // same chord): by all a note's resolution reads of its harmony.
    std::map<std::vector<int32_t>, std::unique_ptr<Kept>> resolvedByHarmony;
};

namespace
{
struct KeptHarmony final : WindowHarmonyCache::Entries::Kept
{
    explicit KeptHarmony(const BasicChord* chord) : window(chord) {}
    WindowHarmony window;
    bool usable = false;
    // The notes resolved with it (or a harmony alike) so far.
    ResolvedNotes* resolved = nullptr;
};

struct KeptNotes final : WindowHarmonyCache::Entries::Kept
{
    ResolvedNotes notes;
};

// All a note's resolution reads of a prepared harmony besides the switches: the scale, the chord's notes
// (its own and voiced), the transposed voiced notes and intervals, the bass and the shift of absolute notes.
std::vector<int32_t> HarmonyReads(const WindowHarmony& window, const Scale* scale)
{
    const auto address = reinterpret_cast<uintptr_t>(scale);
    const BatchHarmony& harmony = window.harmony;
    std::vector<int32_t> reads = {static_cast<int32_t>(address & 0xFFFFFFFFu),
                                  static_cast<int32_t>(static_cast<uint64_t>(address) >> 32),
                                  window.bassPitch, window.absoluteShift};
    const auto add = [&reads](auto begin, auto end)
    {
        reads.push_back(static_cast<int32_t>(end - begin));
        reads.insert(reads.end(), begin, end);
    };
    add(harmony.Notes().begin(), harmony.Notes().end());
    add(harmony.Intervals().begin(), harmony.Intervals().end());
    add(harmony.chord.notes.begin(), harmony.chord.notes.end());
    add(harmony.chord.voicedNotes.begin(), harmony.chord.voicedNotes.end());
    return reads;
}

// The harmony kept for chord and scale under instance's transposition, prepared at its first window.
KeptHarmony& KeptFor(WindowHarmonyCache& cache, const PhraseInstance& instance, const BasicChord* chord,
                     const Scale* scale, bool applyTranspose, bool closedVoicing)
{
    if (!cache.entries) cache.entries = std::make_unique<WindowHarmonyCache::Entries>();
    const int switches = (applyTranspose ? 1 : 0) | (closedVoicing ? 2 : 0) |
                         (pitch_resolution::TrackUsesOwnGuitarVoicing(instance.track) ? 4 : 0);
    std::unique_ptr<WindowHarmonyCache::Entries::Kept>& slot =
        cache.entries->kept[WindowHarmonyCache::Entries::Key{chord, scale, instance.transpose_mode,
                                                             instance.transpose_amount, switches}];
    if (!slot)
    {
        auto made = std::make_unique<KeptHarmony>(chord);
        if (closedVoicing) made->window.harmony.chord.ClearVoicing();
        made->usable = PrepareWindowHarmony(instance, *scale, applyTranspose, made->window);
        if (made->usable)
        {
            auto& notes = cache.entries->resolvedByHarmony[HarmonyReads(made->window, scale)];
            if (!notes) notes = std::make_unique<KeptNotes>();
            made->resolved = &static_cast<KeptNotes*>(notes.get())->notes;
        }
        slot = std::move(made);
    }
    return *static_cast<KeptHarmony*>(slot.get());
}
} // namespace

WindowHarmonyCache::WindowHarmonyCache() = default;

WindowHarmonyCache::~WindowHarmonyCache() = default;

void WindowHarmonyCache::Clear()
{
    lines.Clear();
    if (!entries) return;
    entries->byLine.clear();
    entries->byPlace.clear();
    entries->placeCursor = 0;
    entries->kept.clear();
    entries->resolvedByHarmony.clear();
}

bool CalculateBothListsPitches(PhraseInstance& instance, int from, int length, const BasicChord* chord,
                               const Scale* scale, bool applyTranspose, bool renderMissing,
                               bool closedVoicing, bool listsAlike, WindowHarmonyCache* cache)
{
    const bool rendered = HasNoteInWindow(instance.rendered_notes, from, length, instance.start);
    const bool edit =
        listsAlike ? rendered : HasNoteInWindow(instance.edit_notes, from, length, instance.start);
    return CalculateBothListsPitches(instance, from, length, chord, scale, applyTranspose, renderMissing,
                                     closedVoicing, listsAlike, cache, rendered, edit);
}

bool CalculateBothListsPitches(PhraseInstance& instance, int from, int length, const BasicChord* chord,
                               const Scale* scale, bool applyTranspose, bool renderMissing,
                               bool closedVoicing, bool listsAlike, WindowHarmonyCache* cache, bool rendered,
                               bool edit)
{
    if (!rendered && !edit) return true;
    if (scale == nullptr) return false;
    // Resolving the rendered notes changes neither the chord, the scale nor the instance's transposition:
    // the edit notes take the same harmony.
    if (cache == nullptr)
    {
        WindowHarmony window(chord);
        if (closedVoicing) window.harmony.chord.ClearVoicing();
        if (!PrepareWindowHarmony(instance, *scale, applyTranspose, window)) return false;
        return ResolveBothLists(instance, from, length, window, scale, renderMissing, listsAlike, rendered,
                                edit);
    }
    KeptHarmony& kept = KeptFor(*cache, instance, chord, scale, applyTranspose, closedVoicing);
    // The setting may change between two renders.
    kept.window.colourAll = ColourAllNotes();
    if (!kept.usable) return false;
    return ResolveBothLists(instance, from, length, kept.window, scale, renderMissing, listsAlike, rendered,
                            edit, kept.resolved);
}

bool CalculateLinePitches(PhraseInstance& instance, int from, int length, const SongFragment& line,
                          bool listsAlike, WindowHarmonyCache& cache, bool colourAll)
{
    const auto holdsNotes = [&]
    {
        return HasNoteInWindow(instance.rendered_notes, from, length, instance.start) ||
               (!listsAlike && HasNoteInWindow(instance.edit_notes, from, length, instance.start));
    };
    if (!cache.entries) cache.entries = std::make_unique<WindowHarmonyCache::Entries>();
    const WindowHarmonyCache::Entries::LineKey key{&line, instance.transpose_mode, instance.transpose_amount,
                                                   TrackUsesOwnGuitarVoicing(instance.track)};
    KeptHarmony* kept = nullptr;
    const Scale* scale = nullptr;
    WindowHarmonyCache::Entries& entries = *cache.entries;
    // The line's place in the index, when it has one.
    WindowHarmonyCache::Entries::LineSlot* slot = nullptr;
    if (cache.lines.Count() > 0 && instance.track != nullptr && instance.track->song != nullptr &&
        cache.lines.Find(*instance.track->song, line.start, entries.placeCursor) == &line)
    {
        if (entries.byPlace.size() != cache.lines.Count()) entries.byPlace.assign(cache.lines.Count(), {});
        slot = &entries.byPlace[entries.placeCursor];
    }
    if (slot != nullptr && slot->key == key)
    {
        kept = static_cast<KeptHarmony*>(slot->kept.first);
        scale = slot->kept.second;
    }
    else if (const auto known = entries.byLine.find(key); known != entries.byLine.end())
    {
        kept = static_cast<KeptHarmony*>(known->second.first);
        scale = known->second.second;
        if (slot != nullptr) *slot = {key, known->second};
    }
    else
    {
        const BasicChord* chord = line.GetChord();
        SongFragment* supplier = nullptr;
        scale = line.GetScale(0, &supplier);
        // A worked-out "Auto" scale lives in storage the next lookup reuses: looked up every time, and its
        // harmony not kept.
        if (supplier != nullptr && &supplier->scale != scale)
            return CalculateBothListsPitches(instance, from, length, chord, scale, true, false, true,
                                             listsAlike, nullptr);
        if (scale == nullptr) return !holdsNotes();
        kept = &KeptFor(cache, instance, chord, scale, true, true);
        entries.byLine.emplace(key, std::make_pair(kept, scale));
        if (slot != nullptr) *slot = {key, {kept, scale}};
    }
    kept->window.colourAll = colourAll;
    if (!kept->usable) return !holdsNotes();
    // A list without notes in the window comes out of its resolution as it went in.
    return ResolveBothLists(instance, from, length, kept->window, scale, false, listsAlike, true, true,
                            kept->resolved);
}
} // namespace pitch_resolution

namespace
{
bool ResolveBothLists(PhraseInstance& instance, int from, int length, const WindowHarmony& window,
                      const Scale* scale, bool renderMissing, bool listsAlike, bool rendered, bool edit,
                      ResolvedNotes* resolved)
{
    if (listsAlike)
    {
        // One resolution gives both lists their pitches.
        ResolveWindowNotes(instance.rendered_notes, instance.rendered_lowest, instance.rendered_highest, from,
                           length, instance.start, window, scale, renderMissing,
                           MirrorList{&instance.edit_notes, &instance.edit_lowest, &instance.edit_highest},
                           resolved);
        return true;
    }
    if (rendered)
        ResolveWindowNotes(instance.rendered_notes, instance.rendered_lowest, instance.rendered_highest, from,
                           length, instance.start, window, scale, renderMissing, {}, resolved);
    if (edit)
        ResolveWindowNotes(instance.edit_notes, instance.edit_lowest, instance.edit_highest, from, length,
                           instance.start, window, scale, renderMissing, {}, resolved);
    return true;
}
} // namespace

BasicChord* FindBestChordInversion(BasicChord* out, const BasicChord* chord, const Scale* scale,
                                   const BasicChord* previousChord)
{
    if (out == nullptr) return out;
    if (chord == nullptr || scale == nullptr)
    {
        *out = BasicChord();
        return out;
    }
    BasicChord resolved(*chord);
    resolved.CalculateNotes(scale);
    const int n = resolved.voicedNotes.Count();
    if (n == 0)
    {
        *out = BasicChord();
        return out;
    }
    if (previousChord == nullptr)
    {
        *out = resolved;
        return out;
    }

    std::vector<int16_t> base(resolved.voicedNotes.begin(), resolved.voicedNotes.end());
    std::sort(base.begin(), base.end());
    BasicChord candidate(resolved);
    std::vector<int16_t> best(resolved.voicedNotes.begin(), resolved.voicedNotes.end());
    int bestDistance = 100000000;
    auto score = [&](const std::vector<int16_t>& notes)
    {
        candidate.voicedNotes.Assign(notes);
        const int distance = candidate.GetVoiceLeadingDistance(*previousChord);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = notes;
        }
    };

    std::vector<int16_t> moved(base.size());
    std::vector<int16_t> inverted(base.size());
    for (int octave = -5; octave <= 4; ++octave)
    {
        for (size_t k = 0; k < base.size(); ++k)
            moved[k] = static_cast<int16_t>(base[k] + 12 * octave);
        score(moved);
        for (int j = 1; j < n; ++j)
        {
            inverted = moved;
            for (int k = 0; k < j; ++k)
                inverted[static_cast<size_t>(k)] =
                    static_cast<int16_t>(inverted[static_cast<size_t>(k)] + 12);
            std::sort(inverted.begin(), inverted.end());
            score(inverted);
        }
    }
    *out = resolved;
    out->voicedNotes.Assign(best);
    return out;
}

void PhraseInstance::ApplyLockToScale(int from, int length, const BasicChord* chord, const Scale* scale,
                                      const BasicChord* previousChord, bool editList)
{
    if (chord == nullptr || scale == nullptr) return;
    BasicChord best;
    FindBestChordInversion(&best, chord, scale, previousChord);
    const int64_t windowEnd = static_cast<int64_t>(from) + length;
    const int mode = lock_to_scale;

    for (PhraseNoteEvent& note : (editList ? edit_notes : rendered_notes).events)
    {
        if (note.IsDeleted() || note.start < from || note.start >= windowEnd) continue;
        if (note.note_rendered == PhraseNoteEvent::kSilentPitch) continue;
        if (mode == kLockNearest || mode == kLockUpward || mode == kLockDownward)
        {
            int p = note.CalculatePitch(&best, scale, true, false, transpose_mode, transpose_amount, false);
            const NoteKind kind = KindOf(note.flags);
            const bool keep = kind == NoteKind::kChordTone || kind == NoteKind::kBass;
            if (!keep && p != kSilent && (note.flags & PhraseNoteEvent::kLocked) == 0 &&
                !scale->ContainsNote(p) && !scale->intervals.IsEmpty())
            {
                int8_t offset = 0;
                scale->FindNearestDegree(p, &offset, nullptr);
                if (mode == kLockNearest || (mode == kLockUpward && offset < 0) ||
                    (mode == kLockDownward && offset > 0))
                    p -= offset;
                else
                    p = NextScaleNote(*scale, p, mode == kLockUpward ? 1 : -1);
            }
            note.note_rendered = static_cast<int16_t>(p);
        }
        note.ClassifyPitch(&best, scale);
    }
}

void ResolveUnplacedPitches(PhraseInstance& instance, int length, const BasicChord& chord, const Scale& scale,
                            const BasicChord* leadIn, bool renderMissing, bool editList)
{
    instance.CalculateNotePitches(0, length, &chord, &scale, false, renderMissing, editList);
    if (instance.lock_to_scale == PhraseInstance::kLockOff) return;
    if (leadIn != nullptr && leadIn->voicedNotes.Count() == 0) leadIn = nullptr;
    instance.ApplyLockToScale(0, length, &chord, &scale, leadIn, editList);
}

void PhraseInstance::UpdatePitchRange(int16_t* lowest, int16_t* highest)
{
    constexpr int16_t kUnset = 255;
    int lo = 200;
    int hi = -200;
    for (const PhraseNoteEvent& note : rendered_notes.events)
    {
        if (note.IsDeleted() || note.note_rendered < 0 || note.note_rendered > 127) continue;
        lo = std::min<int>(lo, note.note_rendered);
        hi = std::max<int>(hi, note.note_rendered);
    }
    rendered_lowest = static_cast<int16_t>(lo);
    rendered_highest = static_cast<int16_t>(hi);
    // A phrase with nothing sounding leaves the caller's range alone instead of writing 200 and -200 into it.
    if (lo > hi) return;
    if (lowest != nullptr && (*lowest == kUnset || *lowest > lo)) *lowest = static_cast<int16_t>(lo);
    if (highest != nullptr && (*highest == kUnset || *highest < hi)) *highest = static_cast<int16_t>(hi);
}

uint8_t PhraseInstance::GetNoteKindMask(int endTick) const
{
    uint8_t mask = 0;
    for (const PhraseNoteEvent& note : rendered_notes.events)
    {
        if (note.IsDeleted() || note.note_rendered < 0 || note.note_rendered > 127) continue;
        const int64_t tick = static_cast<int64_t>(start) + note.start;
        if (tick < 0 || tick >= endTick) continue;
        if ((note.flags & PhraseNoteEvent::kAbsolute) != 0)
            mask |= 4;
        else if ((note.flags & PhraseNoteEvent::kScaleDegree) != 0)
            mask |= 2;
        else if ((note.flags & PhraseNoteEvent::kChordTone) != 0)
            mask |= 1;
    }
    return mask;
}

void ResolvePitchesInContext(PhraseInstance& instance, RenderContext& context)
{
    // Windows are phrase ticks, [from, from + length), kept inside the int range. A note that starts before
    // the song is resolved by every window; going backwards leaves it with the first harmony, its own.
    constexpr int64_t kFar = INT32_MAX / 2;
    // A song holds far more harmonies than one phrase spans: windows without a note of the phrase are passed
    // over instead of preparing their harmony for nothing. A note sounding in from before the song belongs
    // to every window, so then none is passed over.
    std::vector<int64_t> starts;
    bool fromBeforeSong = false;
    starts.reserve(static_cast<size_t>(instance.rendered_notes.CountEvents()));
    for (const PhraseNoteEvent& note : instance.rendered_notes.events)
    {
        if (note.IsDeleted()) continue;
        starts.push_back(note.NominalStart());
        const int64_t songStart = int64_t{instance.start} + note.start;
        fromBeforeSong = fromBeforeSong || (songStart < 0 && songStart + note.length > 0);
    }
    std::sort(starts.begin(), starts.end());

    // Every chord or scale change splits the song into stretches of one harmony; resolve each stretch's notes
    // with it. The first harmony also covers everything before it. Only the changes the phrase's notes can
    // meet are sorted: those after its first note up to its last, and the one in force at its first note
    // (sorting all of a long song's chords for each of its phrases cost more than resolving them).
    const bool narrow = !fromBeforeSong && !starts.empty();
    const int64_t firstNote = narrow ? int64_t{instance.start} + starts.front() : 0;
    const int64_t lastNote = narrow ? int64_t{instance.start} + starts.back() : 0;
    std::vector<int32_t> changes;
    int64_t inForce = INT64_MIN;
    int64_t earliest = INT64_MAX; // the first harmony, when none is in force at the first note
    const auto consider = [&](int32_t change)
    {
        earliest = std::min<int64_t>(earliest, change);
        if (!narrow)
            changes.push_back(change);
        else if (change > firstNote && change <= lastNote)
            changes.push_back(change);
        else if (change <= firstNote)
            inForce = std::max<int64_t>(inForce, change);
    };
    // The starts of a song's chords or scales: of a list in order, the first item, the last one by the first
    // note and those after it up to the last note are all the walk over the whole list would keep.
    // Both searches start near where the context's last one ended: the phrases of a render come in song
    // order.
    const auto considerStarts = [&](const auto& list, bool sorted, size_t& near)
    {
        if (narrow && sorted && !list.IsEmpty())
        {
            const auto byStart = [](int64_t tick, const auto* item) { return tick < item->start; };
            consider((*list.begin())->start);
            const auto afterFirst = UpperBoundNear(list.begin(), list.end(), near, firstNote, byStart);
            near = static_cast<size_t>(afterFirst - list.begin());
            const auto afterLast = UpperBoundNear(afterFirst, list.end(), 0, lastNote, byStart);
            if (afterFirst != list.begin()) consider((*(afterFirst - 1))->start);
            for (auto it = afterFirst; it != afterLast; ++it)
                consider((*it)->start);
        }
        else
            for (const auto* item : list)
                if (item != nullptr) consider(item->start);
    };
    considerStarts(context.ChordsInUse(), context.ChordsInUseSorted(), context.chord_search_from);
    considerStarts(context.ScalesInUse(), context.ScalesInUseSorted(), context.scale_search_from);
    if (inForce != INT64_MIN) changes.push_back(static_cast<int32_t>(inForce));
    if (changes.empty() && earliest != INT64_MAX) changes.push_back(static_cast<int32_t>(earliest));
    std::sort(changes.begin(), changes.end());
    changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
    if (changes.empty()) changes.push_back(0);
    for (size_t i = changes.size(); i-- > 0;)
    {
        const int64_t songFrom = i == 0 ? -kFar : changes[i];
        const int64_t songTo = i + 1 < changes.size() ? changes[i + 1] : kFar;
        const int64_t from = std::max<int64_t>(songFrom - instance.start, -kFar);
        const int64_t to = std::min<int64_t>(songTo - instance.start, kFar);
        if (to <= from) continue;
        const auto first = std::lower_bound(starts.begin(), starts.end(), from);
        if (!fromBeforeSong && (first == starts.end() || *first >= to)) continue;
        const BasicChord* chord = context.GetChordAt(changes[i]);
        const Scale* scale = context.GetScaleAt(changes[i]);
        instance.CalculateNotePitches(static_cast<int>(from), static_cast<int>(to - from), chord, scale, true,
                                      false, false);
    }
}
