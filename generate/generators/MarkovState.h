#pragma once

#include "framework/PRandom.h"
#include "framework/PString.h"

#include <array>
#include <cstdint>
#include <vector>

class PBuffer;
class PhraseDef;
class PhraseNoteList;

// A Markov-style model of one melody: it learns a note sequence (a MIDI file's tracks, a phrase or a note
// list), re-expresses it as steps of the scale it finds, and generates new melodies by walking the source,
// at every step jumping to the place whose rhythm, shape and scale degree best resemble what was generated
// last. The DUVO Duvazozuriz generator owns one and stores it as the chunk "MARK".
class MarkovState
{
public:
    // One learned or generated note. For an ornament (a note folded into a main note), step is its distance
    // in semitones from the main note, velocity the difference to the main note's and ioi its offset from the
    // start of its group.
    struct MarkovNote
    {
        int16_t step = 0;
        int8_t chroma = 0; // semitones added to the scale pitch (a note moved onto the scale)
        int8_t velocity = 0;
        int32_t length = 0;
        int32_t ioi = 0; // start to the next note's start
        int32_t groupSpan = 0;
        int32_t mainOffset = 0;
        std::vector<MarkovNote> ornaments;
        int16_t pitch = 0; // the source's MIDI pitch
        int32_t start = 0;
        int8_t track = 0;
    };

    // One candidate of a generation step, with the parts of its score.
    struct IndexAndGoodness
    {
        int32_t index = 0;
        float goodness = 0.0f;
        float rhythm = 0.0f;
        int32_t order = 1;
        float context = 0.0f;
        int32_t signature = 0;
        float melody = 0.0f;
        float sameDegree = 0.0f;
        float sameStep = 0.0f;
        float penalty = 0.0f;
        float ban = 0.0f;
    };

    // One unit of the structure formula: a letter slot (0 = 'A') and its length as a fraction.
    struct Unit
    {
        uint8_t letter = 0;
        uint8_t numerator = 0;
        uint8_t denominator = 0;
    };

    static constexpr int kMaxUnits = 16;
    static constexpr int kChunkVersion = 2;
    static constexpr int32_t kFromPhrase = -1;

    MarkovState();

    // ---- the "MARK" chunk
    void Flatten(PBuffer& out) const;
    // 0, or -1 for a wrong tag or version (the state is then unchanged).
    int32_t Unflatten(PBuffer& in);

    // ---- generation
    void ResetGeneration();
    void ChooseStartNote(std::vector<MarkovNote>& generated);
    // Chooses the next note after generated's last into step; false when there is no candidate.
    bool FindNextNote(std::vector<MarkovNote>& generated, std::vector<MarkovNote>& step);
    void AppendChosen(int32_t index, std::vector<MarkovNote>& out, const std::vector<MarkovNote>* generated);
    void Generate(int32_t lengthLimit, std::vector<MarkovNote>& generated);
    void RenderToPhrase(const std::vector<MarkovNote>& generated, PhraseDef& target, int32_t lengthLimit,
                        int32_t firstIndex, int32_t startTick) const;
    void RenderSourceToPhrase(PhraseNoteList& target) const;
    // A whole run as the generators make it: start note, walk over lengthLimit ticks, notes into target.
    // Nothing without learned notes.
    void GenerateInto(PhraseDef& target, int32_t lengthLimit);

    // Every candidate for the note after generated's last, scored (unsorted, without the repetition bans).
    std::vector<IndexAndGoodness> ScoreCandidates(const std::vector<MarkovNote>& generated) const;

    // The structure formula parsed into units; a letter past 'P', a seventeenth unit or a length whose
    // divisor would be 0 ends the formula.
    static std::vector<Unit> ParseStructure(const char* text);
    static int32_t UnitLength(const Unit& unit);

    // ---- learning
    int32_t LearnFromNoteList(const PhraseNoteList& list, const char* name);
    void PrepareScale();
    void GroupFastNotes();
    int16_t StepOf(int32_t pitch) const;
    int16_t StepOfNearest(int32_t pitch, int8_t& chroma) const;
    // The MIDI pitch of a step with its chromatic offset under the learned scale.
    int32_t PitchOf(int32_t step, int32_t chroma) const;

    // ---- the learned source and the options
    std::vector<MarkovNote> notes;
    RandomState rng{};
    int32_t longestChain = 4;
    uint8_t scaleOption = 2;
    uint8_t chordNotesOption = 1;
    uint8_t dropOutOfScale = 0;
    float expectedness = 0.8f;
    int32_t graceThreshold = 32;
    int16_t noteRangeLow = 24;
    int16_t noteRangeHigh = 84;
    int16_t biggestLeap = 12;
    int16_t allowedRepetitions = 0;
    uint8_t velocityEqualization = 1;
    int8_t velocityRise = 30;
    int8_t velocityFall = 5;
    float sameStepWeight = 0.25f;
    float matchScale = 0.5f;
    float matchRhythm = 0.75f;
    float matchMelody = 0.5f;
    PString structure;

    // ---- the generation state
    std::array<Unit, kMaxUnits> units{};
    int8_t unitCount = 0;
    std::array<int32_t, kMaxUnits> letterLength{};
    std::array<int32_t, kMaxUnits> letterFirst{};
    int32_t replayIndex = 0;
    int32_t unitIndex = 0;
    int32_t unitStart = 0;
    RandomState seedAtStart{0x12345678ABCDEF01ull, 0xBABEFACE12345678ull};
    int32_t firstChosen = -1;
    PString sourceName;
    int32_t sourceTracks = 0;
    int32_t analysisStatus = 0;
    int32_t chainCount = 0;
    int32_t prevVelocity = -1;
    int32_t holdUntil = 0;
    int32_t position = 0;
    std::vector<int32_t> history;
    std::vector<int16_t> scaleIntervals;
    int16_t rootPitch = 60;

private:
    bool StructureInForce() const;
    // ScoreCandidates into a list the walk keeps from step to step, so that a step allocates nothing.
    // Whether a score came out as not a number (the ranking then sorts the whole list stably).
    bool ScoreCandidatesInto(const std::vector<MarkovNote>& generated,
                             std::vector<IndexAndGoodness>& candidates) const;
    // The candidates the repetition bans rule out against the history, each once, into banned; their count.
    int BannedCandidates(int32_t banned[4]) const;
    // The places of the best candidates (at most ten, into best), best first; their count.
    int32_t RankCandidates(std::vector<IndexAndGoodness>& candidates, bool anyNaN, int32_t* best) const;
    float Draw();
    bool InScale(int32_t pitch) const;
    void AdoptLearned(std::vector<MarkovNote>&& learned);

    // The candidates of the current step (storage kept between steps, not state).
    std::vector<IndexAndGoodness> fCandidates;
    // A position's interval signature and how many of its intervals lead up to the first missing one.
    struct SourceShape
    {
        int32_t signature = 0;
        int32_t reach = 0;
    };
    // The shape of every source position, for the length of one walk: the source does not change while it
    // walks, and every step compares each position's shape anew.
    std::vector<SourceShape> fSourceShapes;
};

// Installs the factory that recreates stored Markov states inside phrase controllers (the "MARK" chunk
// of a DUVO Duvazozuriz controller).
void InstallMarkovStateCompanion();
