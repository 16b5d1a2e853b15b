#include "framework/PLock.h"
#include "framework/TList.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "theory/TheorySettings.h"
#include "theory/Voicing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace
{
constexpr int kMaxSearchPitches = 32;

// Weights of an interval by its semitones; anything wider weighs kWideIntervalWeight.
constexpr std::array<int, 24> kIntervalComplexity = {
    0, 80, 12, 2, 1, 13, 22, 1, 9, 6, 4, 9, 0, 210, 200, 220, 310, 300, 320, 510, 500, 520, 710, 720};
constexpr int kWideIntervalWeight = 1000;

int ScoreCandidate(const BasicChord& chord, int pitchCount)
{
    int score = 5;
    if (!chord.HasDegree(7))
        score = chord.HasDegree(6) ? 6 : 5;
    else if (!chord.HasDegree(9))
        score = 7;
    else if (!chord.HasDegree(11))
        score = 9;
    else if (!chord.HasDegree(13))
        score = 11;
    else
        score = 13;
    if (chord.intervals.Count() != pitchCount) score -= 20;
    int seen = 0;
    for (int16_t interval : chord.intervals)
    {
        const int bit = PitchClassMask(interval);
        if ((seen & bit) != 0)
        {
            score -= 30;
            break;
        }
        seen |= bit;
    }
    return score;
}

int IntervalMask(const BasicChord& chord)
{
    int mask = 0;
    for (int16_t interval : chord.intervals)
        mask |= PitchClassMask(interval);
    return mask;
}

// How many pitch classes a set holds, without a library call (the build targets no population count
// instruction).
constexpr int SetSize(int set)
{
    unsigned bits = static_cast<unsigned>(set) & 0xFFFu;
    bits -= (bits >> 1) & 0x555u;
    bits = (bits & 0x333u) + ((bits >> 2) & 0x333u);
    return static_cast<int>((bits & 0xFu) + ((bits >> 4) & 0xFu) + ((bits >> 8) & 0xFu));
}
static_assert(SetSize(0) == 0 && SetSize(0x890) == 3 && SetSize(0xFFF) == 12 && SetSize(0xA55) == 6);

// The set moved up by semitones (0 … 11): a chord's set on root r is its set on root 0 moved up by r.
int RaisedSet(int set, int semitones)
{
    return semitones == 0 ? set : ((set >> semitones) | (set << (12 - semitones))) & 0xFFF;
}

// The library chord voiced over the pitches when both have the same pitch classes; false otherwise.
bool MatchVoicing(const BasicChord& chord, const unsigned char* pitches, int count, bool withOctave,
                  BasicChord* candidate)
{
    int inputMask = 0;
    for (int i = 0; i < count; ++i)
        inputMask |= PitchClassMask(pitches[i]);
    int mask = IntervalMask(chord);
    if (std::popcount(static_cast<unsigned>(inputMask)) != std::popcount(static_cast<unsigned>(mask)))
        return false;
    int rotation = 0;
    while (rotation < 12 && mask != inputMask)
    {
        mask = RotatePitchClassMask(mask);
        ++rotation;
    }
    if (rotation == 12) return false;

    *candidate = chord;
    const int base = 60 + rotation;
    // Full encoding: a header with the number of offsets, the offsets, a 0 byte at the end. An entry that
    // would not leave room for the terminator ends the table.
    VoicingTable table{};
    int at = 0;
    for (int16_t interval : chord.intervals)
    {
        std::vector<int8_t> offsets;
        for (int i = 0; i < count; ++i)
        {
            const int distance = pitches[i] - (base + interval);
            if (distance % 12 == 0) offsets.push_back(static_cast<int8_t>(distance / 12));
        }
        const int values = std::min<int>(static_cast<int>(offsets.size()), 31);
        if (values == 0 || at + 1 + values >= kVoicingTableSize) break;
        table[static_cast<size_t>(at++)] = static_cast<uint8_t>(values);
        for (int v = 0; v < values; ++v)
            table[static_cast<size_t>(at++)] = static_cast<uint8_t>(offsets[static_cast<size_t>(v)]);
    }
    candidate->SetVoicing(PString("Custom@") + VoicingTableToText(table));
    candidate->root = static_cast<int16_t>(rotation);
    candidate->octave = withOctave ? base / 12 : -1;
    return true;
}
} // namespace

template <typename Visit> void ChordDB::ForEachChord(Visit&& visit)
{
    PAutoLock lock(GetLock());
    for (int32_t i = 0; i < CountRecords(); ++i)
    {
        DatabaseRecord* record = GetRecord(i);
        if (record == nullptr || record->payload == nullptr) return;
        if (visit(*static_cast<const BasicChord*>(record->payload))) return;
    }
}

bool ChordDB::CopyFirstChord(const std::function<bool(const BasicChord&)>& match, BasicChord* out)
{
    bool found = false;
    ForEachChord(
        [&](const BasicChord& chord)
        {
            if (!match(chord)) return false;
            *out = chord;
            found = true;
            return true;
        });
    return found;
}

int ChordDB::GetChordByName(const char* name, BasicChord* out)
{
    if (name == nullptr) return -1;
    PAutoLock lock(GetLock());
    DatabaseRecord* record = FindRecord(name);
    if (record == nullptr || record->payload == nullptr) return -1;
    if (out != nullptr) *out = *static_cast<const BasicChord*>(record->payload);
    return 0;
}

PString ChordDB::GetNameForUnknownChord(int count, const int16_t* pitches)
{
    return NameUnknownChord(fNamingMode, count, pitches,
                            [this](const char* name) { return FindRecord(name) != nullptr; });
}

int ChordDB::FindChord(const unsigned char* pitches, int count, BasicChord* out, bool fuzzy, bool withOctave)
{
    if (out == nullptr) return 0;
    if (pitches == nullptr || count <= 0)
    {
        out->Clear();
        out->name.SetTo("-");
        out->shortNames.SetTo("-");
        return 0;
    }
    count = std::min(count, kMaxSearchPitches);
    const int lowest = pitches[0];
    const int32_t octave = withOctave ? lowest / 12 : -1;

    bool found = false;
    ForEachChord(
        [&](const BasicChord& chord)
        {
            if (chord.intervals.Count() != count) return false;
            for (int j = 0; j < count; ++j)
                if (chord.intervals[j] - chord.intervals[0] != pitches[j] - lowest) return false;
            *out = chord;
            out->root = static_cast<int16_t>(lowest % 12);
            out->octave = octave;
            found = true;
            return true;
        });
    if (found) return 0;

    if (fuzzy)
    {
        struct Candidate
        {
            int score;
            BasicChord chord;
        };
        std::vector<Candidate> candidates;
        ForEachChord(
            [&](const BasicChord& chord)
            {
                BasicChord voiced;
                if (MatchVoicing(chord, pitches, count, withOctave, &voiced))
                    candidates.push_back({ScoreCandidate(voiced, count), voiced});
                return false;
            });
        if (!candidates.empty())
        {
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
            *out = candidates.front().chord;
            return 0;
        }
    }

    out->Clear();
    std::array<int16_t, kMaxSearchPitches> wide{};
    for (int i = 0; i < count; ++i)
    {
        wide[static_cast<size_t>(i)] = pitches[i];
        out->AddInterval(pitches[i] - lowest);
    }
    out->root = static_cast<int16_t>(lowest % 12);
    out->octave = octave;
    out->name = GetNameForUnknownChord(count, wide.data());
    out->shortNames = out->name;
    return 0;
}

void ChordDB::FindOrCreateChord(const unsigned char* pitches, int count, BasicChord* out, bool withOctave,
                                bool fuzzy)
{
    FindChord(pitches, count, out, fuzzy, withOctave);
    if (!withOctave && out != nullptr) out->octave = -1;
}

int ChordComplexity(const BasicChord& chord)
{
    if (chord.intervals.Count() == 2 && chord.intervals[0] == 0 && chord.intervals[1] == 7) return 4;
    int sum = 0;
    for (int16_t interval : chord.intervals)
        sum += interval >= 0 && interval < static_cast<int>(kIntervalComplexity.size())
                   ? kIntervalComplexity[static_cast<size_t>(interval)]
                   : kWideIntervalWeight;
    return sum;
}

int ChordDB::FindSimplestChordByMaskIncludingNotes(int mask, int root, BasicChord* out)
{
    // The first of the least complex chords that hold the mask, in record order (on the given root first).
    // A chord's set on any root follows from its intervals, so only a chord that becomes the answer is
    // copied; its complexity does not depend on the root, so of its roots only the first that fits counts.
    bool found = false;
    int least = 0;
    BasicChord best;
    const int size = SetSize(mask);
    const auto offer = [&](const BasicChord& chord, int on, bool setRoot)
    {
        const int complexity = ChordComplexity(chord);
        if (found && complexity >= least) return;
        BasicChord copy(chord);
        if (setRoot)
        {
            copy.root = 0;
            copy.SetRoot(on);
        }
        else
            copy.root = static_cast<int16_t>(on);
        best = copy;
        least = complexity;
        found = true;
    };
    if (root >= 0)
        ForEachChord(
            [&](const BasicChord& chord)
            {
                if ((mask & RaisedSet(IntervalMask(chord), root % 12)) == mask)
                    offer(chord, root % 12, false);
                return false;
            });
    if (!found)
        ForEachChord(
            [&](const BasicChord& chord)
            {
                const int set = IntervalMask(chord);
                // Moving a set keeps its size: a smaller chord holds the mask on no root.
                if (SetSize(set) < size) return false;
                for (int j = 0; j < 12; ++j)
                    if ((mask & RaisedSet(set, j)) == mask)
                    {
                        offer(chord, j, true);
                        break;
                    }
                return false;
            });
    if (!found) return -1;
    if (out != nullptr) *out = best;
    return 0;
}

int ChordDB::FindChordByMask(int mask, int root, BasicChord* out)
{
    // A chord's set on any root follows from its intervals: only the chord found is copied (most searches of
    // chord detection find nothing and read every record two or three times).
    bool found = false;
    const int size = SetSize(mask);
    auto onAnyRoot = [&](const BasicChord& chord)
    {
        const int set = IntervalMask(chord);
        // Moving a set keeps its size: a chord of another size fits on no root.
        if (SetSize(set) != size) return false;
        for (int j = 0; j < 12; ++j)
            if (RaisedSet(set, j) == mask)
            {
                BasicChord copy(chord);
                copy.root = 0;
                copy.SetRoot(j);
                if (out != nullptr) *out = copy;
                found = true;
                return true;
            }
        return false;
    };
    if (root >= 0)
    {
        ForEachChord(
            [&](const BasicChord& chord)
            {
                if (RaisedSet(IntervalMask(chord), root % 12) != mask) return false;
                BasicChord copy(chord);
                copy.root = static_cast<int16_t>(root % 12);
                if (out != nullptr) *out = copy;
                found = true;
                return true;
            });
        if (found) return 0;
    }
    if (ReadTheorySetting(theory_settings::kSeventhChordHasHigherPriority) != 0)
    {
        ForEachChord([&](const BasicChord& chord) { return chord.HasDegree(7) && onAnyRoot(chord); });
        if (found) return 0;
    }
    ForEachChord(onAnyRoot);
    return found ? 0 : -1;
}

void ChordDB::CollectChordsContainingMask(int mask, TList<BasicChord*>* out, bool skipBasic)
{
    if (out == nullptr) return;
    ForEachChord(
        [&](const BasicChord& chord)
        {
            if (skipBasic && (chord.name == "Major" || chord.name == "Minor" || chord.name == "5th"))
                return false;
            BasicChord copy(chord);
            copy.root = 0;
            int set = copy.GetPitchClassSet();
            for (int j = 0; j < 12; ++j, set = RotatePitchClassMask(set))
                if ((mask & set) == mask)
                {
                    auto* added = new BasicChord(copy);
                    added->SetRoot(j);
                    added->CalculateNotes(nullptr);
                    out->AddItem(added);
                }
            return false;
        });
}

void ChordDB::CollectChordsForRoot(const Scale* scale, int root, TList<BasicChord*>* out)
{
    if (out == nullptr) return;
    ForEachChord(
        [&](const BasicChord& chord)
        {
            BasicChord copy(chord);
            copy.SetRoot(root);
            if (scale == nullptr || scale->ContainsChord(copy)) out->AddItem(new BasicChord(copy));
            return false;
        });
}

// ---- the program's library

int FindChordForPitches(const short* pitches, int count, BasicChord* out, bool fuzzy)
{
    std::array<unsigned char, kMaxSearchPitches> bytes{};
    count = std::clamp(count, 0, kMaxSearchPitches);
    for (int i = 0; i < count; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(pitches[i] & 0xFF);
    if (ChordLibrary* library = GetChordLibrary())
        return library->FindChord(bytes.data(), count, out, fuzzy, false);
    return 0;
}

void FindChordForIntervals(int basePitch, const std::vector<int>& intervals, BasicChord* out)
{
    std::vector<unsigned char> pitches;
    for (int interval : intervals)
        pitches.push_back(static_cast<unsigned char>(std::clamp(basePitch + interval, 0, 127)));
    if (ChordDB* library = GetChordDB())
        library->FindOrCreateChord(pitches.data(), static_cast<int>(pitches.size()), out, false, false);
    else
    {
        std::vector<short> wide(pitches.begin(), pitches.end());
        FindChordForPitches(wide.data(), static_cast<int>(wide.size()), out, false);
    }
}

void FindChordForKeys(const bool keys[128], BasicChord* out)
{
    std::array<unsigned char, kMaxSearchPitches> pitches{};
    int count = 0;
    for (int key = 0; key < 128 && count < kMaxSearchPitches; ++key)
        if (keys[key]) pitches[static_cast<size_t>(count++)] = static_cast<unsigned char>(key);
    if (ChordDB* db = GetChordDB())
        db->FindOrCreateChord(pitches.data(), count, out, true, true);
    else if (ChordLibrary* library = GetChordLibrary())
        library->FindChord(pitches.data(), count, out, true, true);
}

void IdentifyChord(const BasicChord& chord, BasicChord* out, bool fuzzy)
{
    std::array<unsigned char, kMaxSearchPitches> pitches{};
    const int count = std::min(chord.intervals.Count(), kMaxSearchPitches);
    for (int i = 0; i < count; ++i)
        pitches[static_cast<size_t>(i)] =
            static_cast<unsigned char>(chord.root + chord.rootAlteration + chord.intervals[i]);
    if (ChordDB* db = GetChordDB())
        db->FindOrCreateChord(pitches.data(), count, out, false, fuzzy);
    else if (ChordLibrary* library = GetChordLibrary())
        library->FindChord(pitches.data(), count, out, fuzzy, false);
}

int FindChordByMask(int mask, int root, BasicChord* out)
{
    ChordDB* db = GetChordDB();
    return db != nullptr ? db->FindChordByMask(mask, root, out) : -1;
}

void CollectChordsContainingMask(int mask, TList<BasicChord*>* out, bool skipBasic)
{
    if (ChordDB* db = GetChordDB()) db->CollectChordsContainingMask(mask, out, skipBasic);
}

void CollectChordsForRoot(const Scale* scale, int root, TList<BasicChord*>* out)
{
    if (ChordLibrary* library = GetChordLibrary()) library->CollectChordsForRoot(scale, root, out);
}
