#pragma once

#include "framework/PLock.h"
#include "framework/PRandom.h"
#include "framework/PString.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseOwnHarmony.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class MIDICCCurve;
class drummap;
class PBuffer;
class PhraseController;
class RenderContext;
class TimedEventList;
class SongFragment;
class Track;

// A phrase placed on a track: its own copy of a definition, its place and length, its transposition,
// harmony overrides, magnet and lock-to-scale settings, its chain of variations, the history of earlier
// generated versions and the note lists that rendering fills. A ghost (source set) takes its notes from
// another instance.
//
// Owned by its track. Only the history has a lock of its own; the song's and the track's locks cover the
// rest.
class PhraseInstance
{
public:
    // Bits of flags: the automatic regeneration settings.
    static constexpr uint32_t kAutoRegenerate = 0x80;
    static constexpr uint32_t kRegenerateAtStop = 0x1;
    static constexpr uint32_t kShapeOnly = 0x2;
    static constexpr uint32_t kRhythmOnly = 0x4;

    enum LockToScale : int32_t
    {
        kLockOff = 0,
        kLockNearest = 1,
        kLockUpward = 2,
        kLockDownward = 3,
    };
    enum TransposeMode : int32_t
    {
        kTransposeDisabled = 0,
        kTransposeNotes = 1,
        kTransposePhrase = 2,
        kTransposeOctave = 3,
    };
    enum MagnetMode : int32_t
    {
        kMagnetOff = 0,
        kMagnetNearest = 1,
        kMagnetAverage = 2,
        kMagnetEnvelopeHighest = 0x80,
        kMagnetEnvelopeAverage = 0x81,
        kMagnetEnvelopeInKey = 0x82,
    };
    enum VoicingSource : int32_t
    {
        kVoicingOwn = 0,
        kVoicingMasterTrack = 1,
        kVoicingTrack = 2,
    };
    // The inspector's length modes.
    enum LengthMode : int32_t
    {
        kSetGeneratorLength = 0,
        kScaleLength = 1,
        kRepeatOrCrop = 2,
    };

    static constexpr uint8_t kChunkVersion = 1;
    static constexpr uint8_t kHistoryChunkVersion = 1;
    static constexpr int32_t kDefaultLength = 1024;
    static constexpr int32_t kDefaultSettingA = 3;
    static constexpr int32_t kNoArticulation = -1;
    // The pitch range fields as preparation resets them: an empty range.
    static constexpr int16_t kEmptyRangeHighest = -256;
    static constexpr int16_t kEmptyRangeLowest = 256;

    // All defaults; with def, the definition is a copy of it (generators included) and the length its length.
    explicit PhraseInstance(const PhraseDef* def = nullptr);
    // The copy a duplicate, ghost or paste makes: id 0, nothing cached, history only withHistory.
    PhraseInstance(const PhraseInstance& other, bool withHistory);
    PhraseInstance(const PhraseInstance&) = delete;
    PhraseInstance& operator=(const PhraseInstance&) = delete;
    ~PhraseInstance();

    // As the copy constructor over this instance, except that edit_notes stays and the history is always
    // taken. id, link_id and the fields the copy constructor leaves at their defaults keep their values.
    void CopyFrom(const PhraseInstance& other);

    // ---- settings that act on the selection of the track
    void SetStateBit(bool on);
    void SetMuted(bool muted);
    void SetLockToScale(int value);
    // A mode above 0 is stored and the transposition saved; 0 brings back the saved transposition (when it is
    // below 128) and marks the track for rendering again.
    void SetMagnetMode(int32_t mode);

    // ---- place and length
    int GetPosition() const { return start; }
    void SetPosition(int tick);
    void FlagRhythmGeneratorForRerun();
    // mode: LengthMode. fromBase: the change starts from edit_notes instead of the definition's notes.
    void SetLength(int newLength, int mode, bool fromBase);
    // The same change made from base, a copy of the notes the caller keeps (a drag that recomputes the
    // length from where it began at every step).
    void SetLengthFrom(int newLength, int mode, const PhraseNoteList& base);
    void SetLengthOnly(int newLength);
    // The length of the first instance of the ghost chain.
    int GetLength();
    int GetLinkedLength();

    // ---- note selection (the selected-note variations)
    // Appends to indices the rendered notes that selection kind (note_selection) picks with value, in the
    // order the kind produces them, and returns how many it appended. absolute makes the beat kinds test song
    // positions. Random kinds draw from state (null: the global state).
    int SelectNotes(int kind, int value, TArray<int>& indices, bool absolute, RandomState* state) const;
    void UpdateDisplayRange();

    // ---- variations, in run order
    int GetVariationCount() const { return static_cast<int>(variations.size()); }
    // Null outside 0 .. count - 1.
    PhraseController* GetVariation(int index) const;
    // Inserts a copy of source at index (appended when index is outside the list) and returns it. A copy
    // that follows another track (kFollowsTrack) is pointed at the song's reference track when the instance
    // is on a track of a song.
    PhraseController* AddVariation(const PhraseController& source, int index);
    void ClearVariations();
    // Each does nothing for an index outside the list.
    void RemoveVariation(int index);
    // The variation at indexHint when it has the name, else the first one with it (null: the empty name).
    void RemoveVariationByName(const char* name, int indexHint);
    void MoveVariationUp(int index);
    // The last one stays last.
    void MoveVariationDown(int index);

    // ---- transposition and the editors' working notes
    // amount is stored only below 128 and mode only when 0 or more, so either can be left as it is; with
    // markDirty the track is marked for a whole new rendering.
    void SetTransposeAndInversion(int amount, int mode, bool markDirty);
    int GetTransposeAmount() const { return transpose_amount; }
    int GetTransposeMode() const { return transpose_mode; }
    // edit_notes becomes a copy of the definition's notes.
    void CopyNotesToEditList();
    // The definition's notes become edit_notes; a generated definition is flagged (kRegenerateState) as
    // edited, a plain one first fits the instance to the notes.
    void CommitEditList(bool keepLength);
    // Fits the instance to edit_notes: keepLength takes their length as it is; otherwise the notes move back
    // by whole quarters to start in the first one, the length becomes their end rounded up to a quarter and
    // the instance moves forward by the same amount, so the notes keep their place in the song.
    void FitLengthToNotes(bool keepLength);

    // ---- conversions (PhraseInstanceConversions.cpp): each rewrites the definition in place; the caller
    // regenerates the instance afterwards and records the change for undo.
    // The definition becomes a plain phrase "Rendered" of the rendered notes, without generators or
    // variations (a "Transpose" variation runs once first); notes that do not sound go. Chord tones are
    // described again under a closed voicing when withLocks is set or the phrase voices its own chord
    // (then withLocks also unlocks the scale). Absolute notes among them reset the transposition.
    void ConvertToRendered(bool withLocks);
    // Every note becomes an absolute note at the pitch it has now (a fixed-pitch note at its recorded
    // pitch); notes outside 0..127 go. The transposition becomes 0.
    void ConvertToAbsoluteNotes();
    // Key-switch notes (absolute notes on a key switch of the track's articulation sets) become the
    // articulation of the notes they cover, in each note's first free slot, and are removed. Nothing
    // without a track with both sets chosen, or for a generated definition.
    void ConvertKeyswitchesToArticulations();
    // Rescales the definition's notes so their most common onset distance is a quarter, trims them to whole
    // quarters and moves the instance so the notes keep their place.
    void RescaleAndTrim();
    // Moves the definition's notes by the offset within -127..128 that aligns them best with the beats,
    // keeping them in the first quarter; the instance moves by the quarter that costs.
    void AlignToBeat();
    // Notes that start within "midi_analysis_allowed_imprecision" ticks before a beat of the song get a
    // start offset that puts their nominal start on that beat.
    void MarkEarlyNotes();
    // The same with the imprecision given (0 … 256 ticks), as an import that keeps its own settings has it.
    void MarkEarlyNotes(int32_t imprecision);

    // ---- splits (PhraseInstanceSplit.cpp). Both first make the instance a plain phrase of its rendered
    // notes (a ghost a phrase of its own), then cut it; the new part is the caller's. Null, with nothing
    // changed, when the cut lies outside the instance; null also when the new part would hold no note (the
    // instance stays frozen and cut).
    // This instance keeps [start, tick); the new one holds the rest, placed at tick.
    std::unique_ptr<PhraseInstance> SplitAtTick(int tick);
    // This instance keeps the notes at or below pitch, the new one those at or above it; pitch must lie
    // strictly between the lowest and highest rendered pitch.
    std::unique_ptr<PhraseInstance> SplitAtPitch(int16_t pitch);

    // ---- history of generated versions (guarded by the history lock) and automatic regeneration
    int CountHistory() const;
    // A copy of the version at index; null outside the list.
    std::unique_ptr<PhraseDef> CopyHistoryAt(int index) const;
    // Empties the history; the current index becomes 0.
    void ClearHistory();
    // Appends a copy of the definition (generators included) as the current state, then trims the history
    // to the "past_history_states_to_store" preference.
    void PushHistory();
    // Drops the oldest states until keep remain, but never the current one; 0 clears, negative keeps all.
    void TrimHistory(int keep);
    // Removes the current state; the index moves back when it was the last (-1 for an empty history).
    void DeleteCurrentHistoryState();
    // The definition becomes a copy of the current state; nothing when the index is outside the list.
    void RestoreHistoryState();
    // The current state becomes a copy of the definition; nothing when the index is outside the list.
    void StoreHistoryState();
    // One playback event (a loop end, or a stop with atLoopEnd false) for an instance with kAutoRegenerate:
    // counts it, and every (interval + 1)th event of the kind the flags ask for regenerates a generated
    // definition, keeping the past states the flags ask for. Whether it regenerated. Runs the track's
    // regeneration: never on the real-time thread.
    bool AutoRegenerate(bool atLoopEnd);
    // The current cycle counter (bits 24 to 31 of flags).
    int GetAutoRegenerateCounter() const;
    void SetAutoRegenerateCounter(int value);

    // Fills the text variables that names of exported items are expanded from ("{name}", "{length}" ...).
    void SetNameVariables();

    bool IsGhost() const { return source != nullptr || link_id != 0; }
    // The instance this one is linked to; null when it is not linked.
    PhraseInstance* GetLinkSource() const { return source; }
    // The end of the chain of links (a chain that closes on itself ends where it closes); null when this
    // instance is not linked.
    PhraseInstance* GetRootLinkSource() const
    {
        PhraseInstance* root = source;
        for (int i = 0; i < 1000 && root != nullptr && root->source != nullptr && root->source != this; ++i)
            root = root->source;
        return root;
    }

    // ---- regeneration (context may be null: the track's context, or a local neutral one)
    // Rebuilds rendered_notes from the ghost's source, the generators or the definition's notes.
    void Regenerate(RenderContext* context);
    // As Regenerate, for a caller that resolves every note of rendered_notes again right after, window by
    // window (the track's render): a plain phrase's notes (no source, no generator) are then copied but left
    // unresolved, as that pass gives each note the same pitch whatever it had before. Not so when a note
    // has no kind: its last pitch is its base, so each resolution builds on the one before. Whether the
    // notes were left unresolved.
    bool RegenerateForResolution(RenderContext* context);
    // Rebuilds edit_notes, the notes the editors work on.
    void PrepareEditNotes(RenderContext* context);
    // Runs only the rhythm generator and makes its rhythm the notes of target (null: the own definition).
    void RegenerateRhythm(PhraseDef* target, bool applyGroove);
    // Runs the variations in list order on rendered_notes, skipping those flagged kSkippedByInstance.
    void RunVariations(RenderContext* context);
    // Adds octave duplicates (kOctaveDuplicate) of the resolved chord tones that chord's voicing places in
    // more than one octave, then sorts by start.
    void ApplyChordVoicing(const BasicChord& chord);
    // The same for the notes whose nominal start lies in [from, to) (phrase ticks): the part of the phrase
    // under one line's chord. Whether any duplicate was added.
    bool ApplyChordVoicingIn(const BasicChord& chord, int64_t from, int64_t to);
    // The chord's velocity pattern given to the chord tones of rendered_notes whose nominal start lies in
    // [from, to): each plays with its tone's velocity, as its level and its expression alike, so that an
    // "Expression" variation after it keeps it. Nothing for a chord without a pattern.
    void ApplyChordVelocityIn(const BasicChord& chord, int64_t from, int64_t to);

    // ---- pitch resolution (PitchResolution*.cpp)
    // Resolves the events of rendered_notes (edit_notes with editList) whose nominal start lies in
    // [from, from + length) under chord ("tmp" when null) and scale, writes note_rendered and widens that
    // list's pitch range. Nothing without a scale or without voiced notes.
    void CalculateNotePitches(int from, int length, const BasicChord* chord, const Scale* scale,
                              bool applyTranspose, bool renderMissing, bool editList);
    // The lock_to_scale pass, with chord inverted towards previousChord, over the notes of rendered_notes
    // (edit_notes with editList) that start in [from, from + length).
    void ApplyLockToScale(int from, int length, const BasicChord* chord, const Scale* scale,
                          const BasicChord* previousChord, bool editList = false);
    // Recomputes rendered_lowest and rendered_highest and widens the caller's range (255: unset; either
    // pointer may be null).
    void UpdatePitchRange(int16_t* lowest, int16_t* highest);
    // Which kinds sound in rendered_notes before song tick endTick: 4 absolute, 2 scale degree, 1 chord tone.
    uint8_t GetNoteKindMask(int endTick) const;
    // The pitch of event (one of this instance's) under the chord and main scale the song has at its tick,
    // the chord voiced for the guitar on a track with its own guitar voicing; 0 without track, song, fragment
    // or harmony. Extended: the chord first grows to a thirteenth chord that fits the scale.
    int16_t CalculateEventPitch(const PhraseNoteEvent* event) const;
    int16_t CalculateEventPitchExtended(const PhraseNoteEvent* event) const;

    // ---- playback (PhraseEventCollection.cpp)
    // Adds the MIDI events of the song-tick window [from, to): note-ons of the notes starting inside it with
    // their articulations, note-offs falling inside it, and the phrase's and notes' controller curves. In the
    // song's live mode the notes are first placed into the active section. Reads rendered_notes only.
    void CollectMIDIEvents(int from, int to, TimedEventList* list);
    // The velocity a level byte stands for: the level itself below 128; the three accents from the track's
    // "Expression" processor when it has one.
    uint8_t GetAccentVelocity(uint8_t level) const;

    // ---- drum maps (PhraseInstanceDrumMap.cpp)
    // drum_names becomes "name=note;" for every drum of map (shown entries only) that the rendered notes
    // play; empty without a map.
    void StoreDrumNames(drummap* map);
    // Moves the recorded drums to the entries of map whose names match best (case, abbreviations and
    // qualifier words considered): absolute notes of a plain phrase change their note, a generated phrase is
    // transposed from middle C. A drum without a match keeps its note. Clears drum_names.
    void ConvertForNewDrumMap(drummap* map);

    // ---- snapshots, articulations and export (PhraseInstanceSnapshot.cpp)
    // This instance becomes a plain phrase with other's place, transposition and rendered state: its
    // snapshot (the alternative one when this instance's track asks for it), none when other is muted.
    void CopySnapshotFrom(const PhraseInstance& other);
    // Removes the first articulation of every note of the definition and of edit_notes.
    void ClearArticulations();
    // Writes the instance, regenerated and resolved under chord and scale without its transposition, as a
    // Standard MIDI File of format 1 (96 ticks per quarter, 4/4, tempo truncated to whole beats per minute)
    // with one note track named after the definition; times are song ticks. 0, or -1 when the file cannot be
    // written (an old file is kept). Defined with the MIDI file code (fileio/PhraseMIDIExport.cpp).
    int32_t ExportMIDIFile(const char* path, const BasicChord* chord, const Scale* scale, float tempo);

    // ---- the "phrs" chunk with its "hist" chunk
    void Flatten(PBuffer* out) const;
    // 0, or -1 for a wrong tag or version, a refused definition or variation, a "hist" chunk missing or
    // of another version, a count beyond the data or nesting deeper than chunk::kMaxNesting. A variation
    // nobody registered is kept as data and written back. On -1 the instance is partly filled; callers
    // discard it.
    int32_t Unflatten(PBuffer* in);
    // A new instance read from the chunk, for the composition and track readers: none of the defaults that
    // the chunk replaces are worked out first (the scale, the phrase settings), which is much of a large
    // song's reading time. Null where Unflatten returns -1.
    static std::unique_ptr<PhraseInstance> ReadNew(PBuffer* in, Track* track);

    uint32_t flags = 0;
    int32_t setting_a = kDefaultSettingA;
    int32_t lock_to_scale = kLockOff;
    PhraseDef definition;
    PhraseNoteList rendered_notes{PhraseNoteList::kEmpty};
    PhraseNoteList edit_notes{PhraseNoteList::kEmpty};
    PhraseNoteList snapshot_notes{PhraseNoteList::kEmpty};
    PhraseNoteList snapshot_notes_alt{PhraseNoteList::kEmpty};
    PhraseInstance* source = nullptr; // not owned
    int32_t inhibit_copying_variations = 0;
    int32_t id = 0;
    int32_t link_id = 0;
    int32_t start = 0;
    int32_t length = kDefaultLength;
    int32_t display_length = 0;
    int32_t first_note_start = 0;
    int32_t transpose_amount = 0;
    int32_t transpose_mode = kTransposePhrase;
    int32_t extra_oct = 0;
    int32_t extra_steps = 0;
    int32_t extra_semi = 0;
    std::vector<std::unique_ptr<PhraseController>> variations;
    // The selected mark: set by the editors' picks (clicks, bands, tick ranges); not stored in files.
    uint8_t selected = 0;
    // The note kind the phrase's notes were last converted to (pitch_encoding: 0 scale, 3 chord, 4 bass, 6
    // absolute); the note editing tools and the track conversions set it.
    int32_t note_mapping = 3;
    // How many instances of the same list drawn just before this one start at its tick; the piano roll
    // writes it while painting and its hit test reads it. Not stored, not copied.
    int32_t stack_level = 0;
    Track* track = nullptr; // not owned
    int16_t edit_highest = 0;
    int16_t edit_lowest = kEmptyRangeLowest;
    int16_t rendered_highest = 0;
    int16_t rendered_lowest = kEmptyRangeLowest;
    int32_t phrase_articulation = kNoArticulation;
    int32_t controller_set = 0;
    int32_t articulation_set = 0;
    int32_t articulation_hash = 0;
    int32_t magnet_mode = kMagnetOff;
    int32_t magnet_transpose = 0;
    int32_t history_index = 0;
    PString drum_names;
    int32_t voicing_kind = 0;
    int32_t voicing_source = kVoicingTrack;
    PString voicing_name;
    int32_t voicing_apply_on_chord = 1;
    int32_t muted = 0;
    int32_t use_own_chord = 0;
    int32_t use_own_scale = 0;
    // Held only once written: read as the major chord and scale until then.
    PhraseOwnHarmony<BasicChord> own_chord;
    PhraseOwnHarmony<Scale> own_scale;
    PhraseNoteList rhythm_map{PhraseNoteList::kEmpty};
    int32_t forward_source = 0;
    int32_t chord_editor_value = 0;
    // The line the instance was anchored to before a structure edit and its offset from the line's start
    // (Song::AssignPhrasesToFragments); the line is cleared again once the instance has followed it. Not
    // owned, not stored, not copied.
    SongFragment* line = nullptr;
    int32_t line_offset = 0;

    // ---- magnets (PhraseInstanceRendering.cpp): each searches transpose_amount, resolving the notes under
    // chord and scale for every amount tried; the notes stay resolved for the last one.
    // Pairs the highest notes of the first onset with reference's notes that end at its end and keeps the
    // amount (within +-47) with the smallest summed difference.
    void AutoTransposeForMagnet_MinimizeNoteDifference(const PhraseInstance* reference,
                                                       const BasicChord* chord, const Scale* scale);
    // TransposeToAverageHeight towards previous's average sounding pitch; nothing when none sounds.
    void ApproachPreviousAverageHeight(const PhraseInstance* previous, const BasicChord* chord,
                                       const Scale* scale);
    // The amount (within +-47) whose average sounding pitch comes nearest target; ties keep the first found.
    void TransposeToAverageHeight(float target, const BasicChord* chord, const Scale* scale);
    // Transposes in mode so that the highest note comes nearest target under the chord and main scale of the
    // fragment at the start (within +-60, a tie going to the upper amount); regenerates first while the
    // definition asks for it. The amount kept, also returned; 0 without notes, song or fragment.
    int AutoTransposeForMagnet_HighestNoteFollowsEnvelope(float target, int mode);
    // The notes become one absolute note per onset (events within 16 ticks merged), pitched at the value of
    // envelope's first parameter at their tick, moved into the scale in force there (scale when the instance
    // has no track).
    void FollowEnvelopeWithinKey(const PhraseController& envelope, const Scale* scale);

private:
    bool RegenerateNotes(RenderContext* context, bool resolutionFollows);
    struct ForReading
    {
    };
    // Only what the chunk does not always replace gets its default: the chord, which the chunk's voicing is
    // decoded against. The scale is C major only when the chunk's cannot be read.
    explicit PhraseInstance(ForReading);
    // fresh: the instance came from the reading constructor.
    int32_t ReadChunk(PBuffer* in, bool fresh);
    void InitFromDefinition();
    void CopyCommon(const PhraseInstance& other);
    void CopyHistoryFrom(const PhraseInstance& other);
    void CopyVariationsFrom(const PhraseInstance& other);
    // Whether the setters act on the track's selection instead of this instance alone.
    bool ActsOnSelection() const { return selected != 0 && track != nullptr; }
    void MarkTrackForRerender();
    // Calls action on every selected instance of the track, and on this one when the track does not list it.
    void ForEachSelectedOnTrack(const std::function<void(PhraseInstance&)>& action);
    void PrepareRhythmForLengthChange(int mode, const PhraseNoteList& base);
    // The common first step of both splits.
    void FreezeForSplit();
    // Finds a closed-voicing description of each chord tone that gives its rendered pitch.
    void ReexpressChordTones();
    int32_t ReadVariations(PBuffer* in);
    int32_t ReadHistory(PBuffer* in);
    // Appends a state read from a chunk.
    void AppendHistory(std::unique_ptr<PhraseDef> version);
    void WriteHistory(PBuffer* out) const;

    std::vector<std::unique_ptr<PhraseDef>> fHistory;
    mutable PLock fHistoryLock;
};

// How well a drum-map entry's name matches a recorded drum name: shared words score, missing ones cost; the
// conversion takes a match above 3.
int DrumNameMatchScore(std::string_view entryName, std::string_view recordedName);
