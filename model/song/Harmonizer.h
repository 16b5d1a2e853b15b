#pragma once

#include "framework/PRandom.h"
#include "framework/PString.h"
#include "framework/TArray.h"
#include "model/song/TimeSignature.h"
#include "model/song/TreeSolver.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ChordProgressionRule;
class PhraseInstance;
class Scale;
class Song;
class SongFragment;

// The melody harmoniser: a melody phrase cut into sections (bars, half bars or beats), each reduced to its
// important pitch classes, and a chord chosen for each by one of three algorithms.

// One melody note as one section sees it.
struct note_desc
{
    int16_t pitch = 0;
    uint8_t velocity = 0;
    int32_t start = 0;      // absolute tick where the note starts inside the section
    int32_t length = 0;     // from start to the note's own end (not cut at the section end)
    int32_t noteStart = 0;  // absolute tick of the note's own start
    int32_t noteLength = 0; // the note's own length
    float weight = 0.0f;    // share of the section
    int32_t index = 0;      // position of the event in the phrase's note list
};

// One section of the melody, with the chord chosen for it (no intervals: none found).
class note_section_harm
{
public:
    int32_t start = 0;
    int32_t length = 0;
    std::vector<note_desc> notes;   // by descending weight after regrouping
    std::vector<note_desc> profile; // one entry per distinct pitch, weights and lengths summed
    BasicChord chord;

    // The number of pitch classes present; histogram (may be null) receives the count of each.
    int CountPitchClasses(int16_t* histogram) const;
    // The number of pitch classes present in exactly one of the two sections; the counters (may be null)
    // receive those only in this one and only in other.
    int ComparePitchClasses(const note_section_harm& other, int* onlyInThis, int* onlyInOther) const;
    // One entry per pitch class (the pitch of the first note met), weights and lengths summed, heaviest
    // first.
    static std::vector<note_desc> GetPitchClassWeights(const std::vector<note_desc>& notes);
    std::vector<note_desc> GetPitchClassWeights() const { return GetPitchClassWeights(notes); }
    // The notes with their weights scaled by their place in the bar (lengthClass 256, 512 or 1024) and the
    // outer voices favoured. The section's own weights are never changed: asking twice gives the same.
    std::vector<note_desc> WithMetricWeights(int lengthClass) const;
    // The heaviest pitch class after the metric weights; none without notes.
    std::optional<note_desc> GetMainNote() const;
    // Removes the notes of the weakest pitch classes until three remain.
    void DropIrrelevantNotes();
    // The pitch-class set of the notes (C = 0x800 … B = 0x001).
    int PitchClassMask() const;

    int32_t End() const { return start + length; }
};

using NoteSections = std::vector<std::unique_ptr<note_section_harm>>;

// Harmonisation option values (the keys the phrase inspector keeps them under are in the comments).
namespace harmonize
{
// "algo"
inline constexpr int kBasicFunctional = 0;
inline constexpr int kRuleBased = 1;
inline constexpr int kAdaptive = 2;
// "chrdpos"
inline constexpr int kOnBars = 0;
inline constexpr int kOnBarsOrStrongBeats = 1;
inline constexpr int kOnStrongBeats = 2;
inline constexpr int kOnBeats = 3;
// "startwith" | "endwith"
inline constexpr uint32_t kStartWithI = 0x1;
inline constexpr uint32_t kStartWithV = 0x2;
inline constexpr uint32_t kStartWithIOrV = 0x4;
inline constexpr uint32_t kEndWithI = 0x80;
inline constexpr uint32_t kEndWithPerfectCadence = 0x200;
inline constexpr uint32_t kEndWithImperfectCadence = 0x400;
// "invertchrd"
inline constexpr int kVoicingNone = 0;
inline constexpr int kVoicingTopToMelody = 1;
inline constexpr int kVoicingMinimizeDistance = 2;
inline constexpr int kVoicingMinimizeBassMovement = 3;
inline constexpr int kVoicingMinimizeTopMovement = 4;

inline constexpr const char* kNoSolutionText =
    "No solution found with the current rule and settings.\nPlease relax the restrictions by allowing more "
    "'good' chords.";
inline constexpr const char* kNoChordsText = "No chords found during harmonization. Bad rule?";
} // namespace harmonize

// Finds a chord for every section of the phrase's melody and writes them into the song: as chord slots of
// the master track at the phrase (target null) or as the chord slots of target. Messages go to report.
void HarmonizeMelody(Song* song, int algorithm, const Scale* scale, const char* ruleSetName,
                     PhraseInstance* phrase, uint32_t flags, int chordChange, int inversion,
                     int allowSecondary, int allowOption, int expectedness, SongFragment* target,
                     PString* report);

// The phrase's rendered notes cut into sections of one bar of signature from the grid that starts at
// firstTick.
void BuildNoteSections(PhraseInstance* phrase, NoteSections& out, TimeSignature signature, int32_t firstTick);
// Splits or merges the sections for the chord change mode, weighs and sorts their notes, drops notes out of
// the scale and weak ones, and builds each pitch profile.
void RegroupNoteSections(NoteSections& sections, int chordChange, const Scale* scale,
                         TimeSignature signature);

void HarmonizeMelodyBasicFunctional(const Scale* scale, NoteSections& sections, RandomState* random,
                                    uint32_t flags, int allowSecondary, int allowDominant7, int inversion,
                                    PString& report);
void HarmonizeMelodyAdaptive(const Scale* scale, NoteSections& sections, RandomState* random, uint32_t flags,
                             int allowSecondary, int allowOption, int inversion, PString& report);
// The degrees (0 = I … 6 = VII) that usually follow previousDegree in the scale; empty outside 0 … 6.
TArray<int> GetPreferredNextDegrees(const Scale* scale, int previousDegree);
// The voicing step after a section's chord is chosen (mode: "invertchrd").
void VoiceSectionChord(note_section_harm& section, const note_section_harm* previous, int mode,
                       const Scale* scale);

// ---- Rule Based harmonisation: a depth-first search through the transitions of a rule set

namespace harmonize
{
inline constexpr const char* kRuleNotFoundText = "Harmonization failed. Rule not found.";
inline constexpr const char* kFewerChordsText = "Harmonization stopped, less chords were found. Please make "
                                                "sure\nthe rule matches the scale of the notes "
                                                "(e.g. major/minor mismatch)\n";
} // namespace harmonize

// What bounds one search. The editor runs the search on a worker that can cancel it; tests pass a clock of
// their own.
struct RuleSearchLimits
{
    int64_t timeLimitMicros = TreeSolver::kDefaultTimeLimitMicros;
    TreeSolver::Clock clock; // null: a monotonic clock
    const std::atomic<bool>* cancel = nullptr;
    int64_t liveItemCap = TreeSolver::kDefaultLiveItemCap;
    bool rememberDeadEnds = true; // the same chords either way, found without searching twice
};

// What the last search did, for benchmarks and tests.
struct RuleSearchStats
{
    bool relaxed = false; // the second search ran
    bool stopped = false; // a search was stopped by its limits
    int64_t peakLiveItems = 0;
    int64_t memoHits = 0;
};

// One harmonisation of a melody taken apart, so that its search can run away from the song: prepared where
// the song may be read (it seeds the choices and copies the melody), searched on any thread (the Rule Based
// search stops when the limits' cancel flag is set, keeping what it found), written where the song may be
// changed. HarmonizeMelody is the three in a row.
struct MelodyHarmonyJob
{
    std::unique_ptr<PhraseInstance> melody; // a copy, on no track
    TimeSignature signature;
    std::optional<Scale> scale;
    RandomState random{};
    PString ruleSetName;
    int algorithm = 0;
    uint32_t flags = 0;
    int chordChange = 0;
    int inversion = 0;
    int allowSecondary = 0;
    int allowOption = 0;
    int expectedness = 0;
    // What the search found: one chord per section (placed), and its messages.
    std::vector<BasicChord> chords;
    bool unsolved = false;
    PString messages;

    MelodyHarmonyJob();
    ~MelodyHarmonyJob();
    MelodyHarmonyJob(const MelodyHarmonyJob&) = delete;
    MelodyHarmonyJob& operator=(const MelodyHarmonyJob&) = delete;
};
std::unique_ptr<MelodyHarmonyJob> PrepareMelodyHarmony(Song* song, int algorithm, const Scale* scale,
                                                       const char* ruleSetName, PhraseInstance* phrase,
                                                       uint32_t flags, int chordChange, int inversion,
                                                       int allowSecondary, int allowOption, int expectedness);
void FindMelodyHarmony(MelodyHarmonyJob& job, const RuleSearchLimits& limits = {});
void WriteMelodyHarmony(Song* song, MelodyHarmonyJob& job, SongFragment* target, PString* report);

// The user data of the search.
struct RuleSearchContext
{
    ChordProgressionRule* rules = nullptr;
    const Scale* scale = nullptr;
    NoteSections* sections = nullptr;
    RandomState* random = nullptr;
    uint32_t flags = 0;
    int allowSecondary = 0;    // not read by this algorithm
    int allowSixthSeventh = 0; // "allow6th7th": bit 0 sixths, bit 1 sevenths
    int inversion = 0;
    int expectedness = 0;
    bool relax = false; // the second search: a chord may repeat when nothing else holds the note
    uint64_t draws = 0; // steps taken from random
};

// Harmonises with the rule set of that name in the program's rule library.
void HarmonizeMelodyRuleBased(const Scale* scale, const char* ruleSetName, NoteSections& sections,
                              RandomState* random, uint32_t flags, int allowSecondary, int allowSixthSeventh,
                              int inversion, int expectedness, PString& report,
                              const RuleSearchLimits& limits = {}, RuleSearchStats* stats = nullptr);
// The same with the rule set given (null: "Rule not found").
void HarmonizeMelodyWithRules(const ChordProgressionRule* rules, const Scale* scale, NoteSections& sections,
                              RandomState* random, uint32_t flags, int allowSecondary, int allowSixthSeventh,
                              int inversion, int expectedness, PString& report,
                              const RuleSearchLimits& limits = {}, RuleSearchStats* stats = nullptr);
// The search's callbacks; the items are BasicChord pointers.
void ExpandRuleCandidates(RuleSearchContext* context, int level, BasicChord* previous, TList<void*>* out);
void FreeChordList(RuleSearchContext* context, TList<void*>* list);
BasicChord* CopyChord(RuleSearchContext* context, BasicChord* chord);
