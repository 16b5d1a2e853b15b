#pragma once

#include "framework/PRandom.h"
#include "framework/PString.h"
#include "generate/generators/MarkovState.h"
#include "generate/recast/RecastOptions.h"
#include "model/phrase/GrooveSettings.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/TimingMap.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "theory/Signature.h"

#include <cstdint>
#include <vector>

// The recaster's engine: one edited note list that every recasting operation reads and rewrites, the
// algorithm that is current, the input it froze and the random state it started with, so that the user can
// change an option and run the same algorithm again on the same input with the same draws.
//
// Every run draws from the engine's own random state, never from the program-wide one: while an operation
// runs, the program-wide draws of this thread (the library operations it calls draw there) are redirected
// to it. So the same state and the same input give the same notes, whatever other threads draw meanwhile.
//
// Locked notes (PhraseNoteEvent::kFrozen) are left as they are by every operation. When any note is
// selected, the operations that honour the selection touch only selected notes.
//
// Not thread-safe: the recaster's window thread owns it.
class PhraseDB;

class RecastEngine
{
public:
    // Colour tokens of the feedback messages.
    static constexpr uint32_t kMessageColour = 0xAE0000;
    static constexpr uint32_t kSliceMessageColour = 0xAF0000;
    // An empty phrase: four 4/4 bars.
    static constexpr int32_t kEmptyLength = 4096;
    // The grid of the timing analysis: an eighth note.
    static constexpr int32_t kTimingGrid = 128;

    RecastEngine();

    // ---- the phrase
    // The notes become the phrase (length and events); the current algorithm and the history are reset.
    void LoadFromNoteList(const PhraseNoteList& list);
    // A dropped MIDI file's notes: with removeSilence the leading silence goes and the length fits the
    // notes; maxBars above 0 cuts the notes after that many 4/4 bars. A note starting just before a beat is
    // marked as anticipating it. The result is also the phrase Restart goes back to, and the Markov model
    // learns it.
    void LoadFromDroppedPhrase(const PhraseNoteList& list, bool removeSilence, int32_t maxBars);
    // Back to the phrase as last dropped or restored; the history starts again.
    void RestoreInitialPhrase();
    const PhraseNoteList& GetInitialPhrase() const { return fInitialPhrase; }
    // An empty phrase of kEmptyLength ticks.
    void ResetToEmpty();
    // An empty phrase under one chord, the scale's tonic; no algorithm, no history.
    void Clear();
    const PhraseNoteList& GetNotes() const { return fEdit; }
    // For the note editing of the page; call CommitRecast after a change.
    PhraseNoteList& EditNotes() { return fEdit; }

    // ---- harmony and time
    void SetScale(const Scale& scale) { fScale = scale; }
    const Scale& GetScale() const { return fScale; }
    // The chords under the phrase, in order; each chord's start and length place it.
    void SetChords(const std::vector<BasicChord>& chords) { fChords = chords; }
    const std::vector<BasicChord>& GetChords() const { return fChords; }
    void SetSignature(Signature signature) { fSignature = signature; }
    Signature GetSignature() const { return fSignature; }

    // The beat timing in force, the Markov model trained on the loaded phrase and the groove block.
    TimingMap& BeatTiming() { return fBeatTiming; }
    const TimingMap& BeatTiming() const { return fBeatTiming; }
    MarkovState& Markov() { return fMarkov; }
    const MarkovState& Markov() const { return fMarkov; }
    GrooveSettings& Groove() { return fGroove; }
    const GrooveSettings& Groove() const { return fGroove; }

    // ---- analysis (the program's scale and chord libraries)
    // The scales that fit the notes, best first, weighted by how long each pitch class sounds; when many
    // fit, only those on the heaviest pitch class stay.
    void DetectScales();
    const std::vector<Scale>& GetScaleCandidates() const { return fScaleCandidates; }
    // The chords under the notes, over the phrase's length: one tonic chord for a single line, else the
    // chords heard (weighted by the notes when detectScale, else by the scale in force).
    void DetectChords(bool detectScale);
    // Chords, then scales; the best scale becomes the scale in force.
    void RedetectScaleAndChords();
    bool IsMonophonic() const { return fMonophonic; }

    // ---- randomness
    // The state the next operation draws from.
    void SetRandomState(const RandomState& state) { fRandom = state; }
    const RandomState& GetRandomState() const { return fRandom; }

    // ---- algorithm selection
    // Makes id current: freezes the current notes as its input and the random state as its draws.
    void SelectAlgorithm(int32_t id, bool flagA, bool flagB);
    // When id is current, puts its frozen input and random state back; otherwise selects it.
    void RestartAlgorithm(int32_t id);
    int32_t GetAlgorithm() const { return fAlgorithm; }
    const PhraseNoteList& GetAlgorithmInput() const { return fAlgorithmInput; }
    // The two flags the current algorithm was selected with.
    bool GetAlgorithmFlagA() const { return fAlgorithmFlagA; }
    bool GetAlgorithmFlagB() const { return fAlgorithmFlagB; }
    float GetContourFactor() const { return fContourFactor; }
    void SetContourFactor(float factor) { fContourFactor = factor; }
    // The seven amounts of the groove block (offsets, picked offsets, lengths, rests, picked rests, splits,
    // joins).
    static constexpr int kGrooveAmounts = 7;
    float GetGrooveAmount(int index) const;
    void SetGrooveAmount(int index, float amount);

    // Ends every operation: removes same-pitch overlaps, works out each note's offset from the eighth-note
    // grid and pushes a history entry.
    void CommitRecast();

    // ---- history (the edit list and the chords: the current algorithm and its frozen input stay); at most
    // 32 entries
    void PushHistory();
    int CountHistory() const { return static_cast<int>(fHistory.size()); }
    int GetHistoryIndex() const { return fHistoryPosition; }
    void ClearHistory();
    bool CanUndo() const { return fHistoryPosition > 0; }
    bool CanRedo() const { return fHistoryPosition + 1 < static_cast<int>(fHistory.size()); }
    bool Undo();
    bool Redo();

    // ---- feedback: the last message an operation gave, and its colour token; empty when it had none
    const PString& GetMessage() const { return fMessage; }
    uint32_t GetMessageColour() const { return fMessageColour; }

    // ---- rhythm
    // A new rhythm of the given kind for the phrase's pitches: 1 probabilistic, 2 subdivision, 3 generic, 4
    // Euclidean, 5 polyrhythm, 6 modern irregular (built-in rhythm generators), 7 the phrase's own note
    // events and rests in a new order (the order change options). A negative kind re-runs the last kind on
    // its frozen input and draws (what an option change does), nothing when no kind ran yet. False for an
    // unknown kind.
    bool RegenerateRhythm(int kind);
    static constexpr int kRhythmNotesAndRests = 7;
    int32_t GetLastRhythmKind() const { return fLastRhythmKind; }
    // The notes of a MIDI file dropped as a rhythm source.
    void SetDroppedRhythm(const PhraseNoteList& notes) { fDroppedRhythm = notes; }
    const PhraseNoteList& GetDroppedRhythm() const { return fDroppedRhythm; }
    void RhythmFromDroppedMidi(bool rerun);
    void SliceAndRearrange(bool rerun, bool freshRandom);
    void DisplaceRhythm(bool rerun, bool freshRandom);
    // The groove block applied again to the notes frozen when it became current (the current notes are
    // frozen when another operation is current), so that a control moved back gives the former notes.
    void ApplyGroove();
    // The notes of a MIDI file dropped as a rests source.
    void SetDroppedRests(const PhraseNoteList& notes) { fDroppedRests = notes; }
    const PhraseNoteList& GetDroppedRests() const { return fDroppedRests; }
    // The gaps between the dropped notes become the rests after the phrase's note groups, in an order drawn
    // from a copy of the engine's random state: the same state gives the same order.
    void RestsFromDroppedMidi();
    // The rests of source, permuted with a copy of random, after list's groups in order (groups past the
    // last rest keep theirs); out takes the result.
    static void ApplyRests(const PhraseNoteList& list, PhraseNoteList& out, const PhraseNoteList& source,
                           const RandomState& random, int32_t tolerance);

    // ---- beat timing
    // The frozen notes (placed by before) placed again by after, which becomes the timing in force: each
    // start and end is taken back to straight time by before, then into after. No history entry: the end of
    // the timing edit commits.
    void RetimeNotes(const TimingMap& before, const TimingMap& after);

    // ---- melody
    // The phrase library the melody generator is taken from; without one the melody algorithm does nothing.
    void SetPhraseLibrary(PhraseDB* library) { fPhraseLibrary = library; }
    // A new melody by the built-in melody generator on the phrase's own onsets (chords become one line);
    // locked notes stay, and a locked opening gives the melody its first note. Whether a melody was made.
    bool GenerateMelodyV2();
    void RandomizePitches(bool rerun, bool freshRandom);
    void RemoveShortNotes(bool rerun);
    // Connecting notes before melody notes: fConnectCount of the places between two unlocked neighbours,
    // drawn at random, get a note of fConnectLength that leads into the next note from one scale step
    // away (fConnectPosition: 0 from the side the melody comes from, 1 from the other side, 2 above, 3
    // below), taking its time from the end of the note before. Always starts again from the input it froze.
    void AddConnectingNotes(bool freshRandom);
    // A new melody from the Markov model of the loaded phrase, continuing from the locked notes at the
    // start; every locked note stays. Leaves the current algorithm as it is; nothing without a model.
    void RegenerateWithMarkov();
    // A note starting less than this before a beat anticipates it.
    static constexpr int32_t kAnticipation = 24;

    // ---- chords and voicing
    void VoiceChords(bool widen);
    // Every chord's voicing one chord note further down.
    void ExtendVoicingDown();
    void FormNewChords(bool rerun, bool freshRandom);
    // interval +3, +5, +7 above the highest notes, -3, -5, -7 below the lowest.
    void AddChordNote(int interval);
    // side -1 the lowest notes, +1 the highest, where they sound together with another note.
    void RemoveOuterNotes(int side);

    // ---- a new progression under the notes (RecastProgression.cpp)
    // A progression formula of the library: its chords by scale degree ("I", "VIm"), with their lengths (0:
    // a bar), and whether it is one for major scales.
    struct ProgressionFormula
    {
        std::vector<BasicChord> chords;
        bool major = true;
    };
    // "Randomize progression": a formula of the scale's tonality with options.fProgressionChordCount chords
    // (0: as many as the phrase has now, then in their places; 5: five or more), drawn from the recaster's
    // random state, becomes the chords under the phrase, spread over it by the formula's lengths on whole
    // beats; the notes are re-fitted to it. False, with "No progression found.", when no formula fits (the
    // chords stay).
    bool RandomizeProgression(const std::vector<ProgressionFormula>& formulas);

    // ---- re-encodings (RecastNoteEncoding.cpp): every sounding note described again against the scale and
    // the chord in force at its nominal start, keeping its pitch: kind 0 a scale degree and the semitones
    // from it, kind 6 an absolute note (the description the earlier re-encoding wrote, resolved). The melody
    // and chord algorithms move notes by scale steps between kind 0 and kind 6, so a note off the scale keeps
    // its distance from the degree it leans on.
    void EncodeNotesAsKind0();
    void EncodeNotesAsKind6();
    // The chord in force at tick, resolved under the scale (the nearest chord outside them all, the scale's
    // tonic without chords).
    BasicChord ChordInForce(int32_t tick) const;
    // The pitch a note's description sounds under the harmony in force at its nominal start.
    int ResolvedPitch(const PhraseNoteEvent& event) const;
    // A note described as a scale degree (kind 0) moved by steps degrees; false, and the note as it was,
    // for another description or a pitch off the keyboard.
    bool MoveByScaleSteps(PhraseNoteEvent& event, int steps) const;

    // ---- chords edited under the notes (RecastChordRefit.cpp)
    // The chords become chords; every unlocked note under a chord that is now another one keeps its place
    // against it (the same chord tone, or the same steps and semitones from one) and sounds under the new
    // chord. A note whose place the new chord cannot sound keeps its pitch. One history entry when a note
    // changed. How many notes changed.
    int RefitNotesToChords(const std::vector<BasicChord>& chords);
    // ---- note tools (RecastNoteTools.cpp)
    // The quantise divisions, by the index of the division choice: 0 … 4 straight grids counted from tick 0,
    // 5 … 13 tuplet grids counted from the start of the span they divide.
    static constexpr int32_t kQuantizeDivisions = 14;
    // Where quantising moves a note starting at start; start itself for an index out of range.
    static int32_t QuantizeTarget(int32_t start, int32_t division);
    // Quantises the frozen input again with options.fQuantizeDivision and fQuantizeAmount (selected notes
    // when any is, locked ones too); a division below 0 leaves the input as it was.
    void Quantize();
    // Lock (or unlock): two clicks every note; Shift the unselected notes; otherwise the selected ones.
    void LockNotes(bool lock, int clicks, bool shift);
    // Moves every unlocked note (only selected ones when any is) by steps semitones or scale steps; a note
    // that would leave 0 … 127 keeps its pitch. No history entry: the caller commits.
    void TransposeNotes(int steps, bool chromatic);
    // One wheel step of the transposition, committed.
    void TransposeStep(int direction, bool chromatic);
    // Every unlocked note (only selected ones when any is) at velocity, with the gain back at 1.
    void SetVelocities(int velocity);
    // Velocity plus delta, held within 8 … 127; an accent level counts as its velocity.
    void AdjustVelocities(int delta);
    // Every unlocked note (selected ones when anySelected, else all) gets length, or its length plus it
    // (never below 32 ticks) when relative.
    void SetLengths(int32_t length, bool relative, bool anySelected);
    // Every unlocked note (selected ones when any is) as long as it can be without overlapping.
    void MaximiseLengths();
    // The selected unlocked notes mirrored within their span, else every unlocked note within the phrase.
    void MirrorHorizontally();
    // The pitches mirrored within the range they span: by semitones when chromatic, else by scale steps.
    // With a selection, only selected unlocked notes, and nothing when fewer than two are selected.
    void MirrorVertically(bool chromatic);
    // Every unlocked note (selected ones when any is) at its distance from the phrase's first note times the
    // contour factor, always from the notes as they were when the contour was first changed.
    void ChangeContour();
    // One smoothing step: inner peaks down, valleys up, a note equal to one neighbour towards the other;
    // locked notes and the first and last note stay. False (with a message) when no note moved.
    bool FlattenContour();
    // One note per group of notes starting together, the highest; locked notes (and, with a selection, the
    // unselected ones) stay and take the group's place. Each kept note ends where the next group starts.
    void MakeMonophonic();
    // Whether any sounding note starts more than tolerance before the end of an earlier one (a sorted list).
    static bool NotesOverlap(const PhraseNoteList& list, int32_t tolerance);
    // Strong and weak velocities (options.fStrongAccent and fWeakAccent, percent of 127) on every
    // options.fAccentEvery-th beat or event (options.fAccentUnit).
    void SetAccents();
    void RandomizeAccents(bool rerun, bool freshRandom);
    // The velocity a note stands for: its level, or 127, 100, 76 for the accent levels.
    static int VelocityOf(const PhraseNoteEvent& event);
    void SetGroupTolerance(int32_t tolerance) { fGroupTolerance = tolerance; }
    int32_t GetGroupTolerance() const { return fGroupTolerance; }

    RecastOptions options;

    // ---- parts of the operations, open for the page's displays and for tests
    // The note start offset the timing analysis gives a note starting at start.
    static int32_t GridOffset(int32_t start, int32_t tolerance);
    // One voicing candidate of a chord: a MIDI pitch that is a note of the chord.
    struct VoicingCandidate
    {
        int16_t pitch = 0;
        int16_t chordNoteIndex = 0; // 0 root, 1 third, …
        std::vector<int> notes;     // indices of the section's notes at that pitch
        bool free = true;           // none of its notes is locked
    };
    // The notes under one chord and the pitches its voicing may use.
    struct NoteSection
    {
        int32_t start = 0;
        int32_t length = 0;
        std::vector<int> notes;
        std::vector<VoicingCandidate> candidates; // every chord pitch 0 … 127, ascending
        std::vector<int> allowed; // indices into candidates of the pitches in the voicing range, ascending
    };
    std::vector<NoteSection> CollectNoteSections() const;
    // Every voicing VoiceChords may choose for a section (each a list of pitches, ascending), with its score.
    struct Voicing
    {
        std::vector<int16_t> pitches;
        float score = 0.0f;
    };
    std::vector<Voicing> EnumerateVoicings(const NoteSection& section) const;

private:
    void RearrangeNotesAndRests();
    // fromDescription: the pitch each description sounds, else the pitch the note sounds now.
    void EncodeNotes(int kind, bool fromDescription);
    // The chord of the list in force at tick (null without chords), and a copy of it resolved under the
    // scale.
    const BasicChord* ChordSourceAt(int32_t tick) const;
    BasicChord ResolveChord(const BasicChord* source) const;
    int PitchUnder(const PhraseNoteEvent& event, BasicChord& chord) const;
    // Kinds 1 to 6: a built-in rhythm generator's rhythm over the phrase without its rests.
    void GenerateRhythm(int kind);
    // Selection per the calling convention: a run chains from the current notes unless rerun; a re-run with
    // freshRandom starts from the frozen input with new draws.
    void BeginAlgorithm(int32_t id, bool rerun, bool freshRandom);
    void ShowMessage(PString text, uint32_t colour);
    bool AnySelected() const;
    // Whether an operation that honours the selection may change the event.
    bool Touches(const PhraseNoteEvent& event, bool anySelected) const;
    void SortNotes();
    std::vector<int> OuterNotes(int side) const;

    PhraseNoteList fEdit{PhraseNoteList::kEmpty};
    int32_t fAlgorithm = recast_algorithm::kNone;
    bool fAlgorithmFlagA = false;
    bool fAlgorithmFlagB = false;
    PhraseNoteList fAlgorithmInput{PhraseNoteList::kEmpty};
    PhraseNoteList fInitialPhrase{PhraseNoteList::kEmpty};
    PhraseDB* fPhraseLibrary = nullptr;
    std::vector<Scale> fScaleCandidates;
    bool fMonophonic = true;
    RandomState fAlgorithmRandomState{};
    RandomState fRandom = kGlobalRandomStart;
    int32_t fGroupTolerance = 8;
    int32_t fLastRhythmKind = 0;
    float fContourFactor = 1.0f;
    Scale fScale;
    std::vector<BasicChord> fChords;
    Signature fSignature;
    TimingMap fBeatTiming;
    MarkovState fMarkov;
    GrooveSettings fGroove;
    PhraseNoteList fDroppedRhythm{PhraseNoteList::kEmpty};
    PhraseNoteList fDroppedRests{PhraseNoteList::kEmpty};
    void AmendHistoryChords();
    struct HistoryEntry
    {
        PhraseNoteList notes;
        std::vector<BasicChord> chords;
    };
    std::vector<HistoryEntry> fHistory;
    int fHistoryPosition = -1;
    PString fMessage;
    uint32_t fMessageColour = 0;
};
