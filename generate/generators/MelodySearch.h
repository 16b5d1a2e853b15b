#pragma once

#include "framework/PRandom.h"

#include <cstdint>
#include <span>
#include <vector>

class Scale;

// One rhythm event of a melody being searched: the notes it may take and what the search has tried there.
struct MelodyNoteSlot
{
    // A used entry of the working list.
    static constexpr int16_t kUsed = -1000;
    static constexpr int32_t kMaxTries = 12;

    // Pitch classes 0..11, or MIDI notes when absolute (then exactly one).
    std::vector<int16_t> candidates;
    bool absolute = false;
    // The notes the search may still try here.
    std::vector<int16_t> working;
    int32_t remaining = 0;
    // In order; the last one is the slot's current choice.
    std::vector<int16_t> tried;
    int32_t time = 0;
    // Of the chord at the slot's time: a repetition is only tried onto one of these.
    std::vector<int16_t> chordPitchClasses;

    int16_t Current() const { return tried.empty() ? int16_t{0} : tried.back(); }
    bool Lists(int note) const;
    // Fills working with the notes reachable from previous by an allowed interval, below ceiling (0: none)
    // and inside low..high, nearest first; without any, the slot's own notes within 11 semitones. The count.
    int32_t CollectReachable(int previous, int ceiling, std::span<const int16_t> up,
                             std::span<const int16_t> down, int low, int high);
};

// The allowed up and down intervals of an "allowedmotion" mask (bits 1-9 up, 13-21 down), in list order.
void MelodyIntervals(uint32_t mask, std::vector<int16_t>& up, std::vector<int16_t>& down);
// The note itself, else the first of +1, -1, +2, -2 ... +6, -6 in the scale; the note when none is.
int SnapToScale(int note, const Scale* scale);
// An absolute note moved into low..high by octaves (up while below low, else down while above high); with a
// climax note (0: none) also down while above it, as long as the lowered note stays at or above low.
int MoveIntoRange(int note, int low, int high, int climax);

// Negative, zero or positive as a has the smaller, equal or larger absolute value.
int CompareIntervalSize(int16_t a, int16_t b);

// The randomised backtracking search that joins one note per slot by allowed intervals. The search is
// bounded: past kMaxVisits slot visits it gives up and installs the best partial path it recorded, so a
// rule set that admits no melody costs a few milliseconds instead of an exponential walk.
class MelodySearch
{
public:
    static constexpr int32_t kMaxVisits = 20'000;
    static constexpr int16_t kNoGap = 30000;

    struct Rules
    {
        int32_t ceiling = 0;
        int32_t afterLeap = 4;
        float stepProbability = 0.7f;
        std::span<const int16_t> up;
        std::span<const int16_t> down;
        float repetitionProbability = 0.0f;
        int32_t low = 0;
        int32_t high = 127;
        float expectedProbability = 0.0f;
        const Scale* scale = nullptr;
        bool modeFlag = true;
    };

    // One search over slots in list order; each slot's choice is left as its last tried note. Draws from
    // state (null: the process-wide state). Whether a complete path was found; otherwise the recorded
    // fallback path is in place and slots past it have no tried note.
    bool FindPath(std::span<MelodyNoteSlot> slots, const Rules& rules, RandomState* state);

    int32_t Visits() const { return fVisits; }

private:
    enum class Move
    {
        None,
        StepUp,
        StepDown,
        LeapUp,
        LeapDown,
    };

    bool SearchSlot(int depth, std::span<MelodyNoteSlot> slots);
    float Draw();
    int Pick(int n);
    int TakeAt(MelodyNoteSlot& slot, int index);
    int NearestAbove(const MelodyNoteSlot& slot, int note) const;
    int NearestBelow(const MelodyNoteSlot& slot, int note) const;
    // A random working entry for which accept holds, or -1.
    template <typename Accept> int PickWhere(const MelodyNoteSlot& slot, Accept accept);
    int AfterLeap(const MelodyNoteSlot& slot, int p, int q);
    int ChooseMove(MelodyNoteSlot& slot, int p, Move first, bool directionUp);
    int ExpectedMove(const MelodyNoteSlot& slot, int p);
    void RecordDeadEnd(int depth, std::span<MelodyNoteSlot> slots, int note);
    void InstallFallback(std::span<MelodyNoteSlot> slots);
    // The next slot's working list from note, as its CollectReachable makes it under the rules.
    void Reach(size_t next, std::span<MelodyNoteSlot> slots, int note);

    Rules fRules;
    RandomState* fState = nullptr;
    int16_t fTarget = 0;
    int16_t fBestGap = kNoGap;
    int32_t fDeepest = 0;
    std::vector<int16_t> fFallback;
    // The longest partial path reached, for a search that runs out of visits before any dead end.
    std::vector<int16_t> fLongest;
    int32_t fVisits = 0;
    bool fExhausted = false;
    // What Reach made, kept for the search: a slot is entered again and again from the same few notes
    // before it (a rule set without a path makes thousands of visits). Per slot, the start of its row in
    // fReachRows (-1: none yet); a row holds, per note of low..high, where in fReachable that note's list
    // starts (its length, then its notes), or -1.
    std::vector<int32_t> fReachRowOf;
    std::vector<int32_t> fReachRows;
    std::vector<int16_t> fReachable;
    int32_t fReachSpan = 0;
};
