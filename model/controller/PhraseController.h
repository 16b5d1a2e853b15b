#pragma once

#include "framework/PRandom.h"
#include "framework/PString.h"
#include "framework/TObjectList.h"
#include "model/controller/ControllerCompanion.h"
#include "model/controller/PhraseParameter.h"
#include "model/controller/TrackRange.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class PBuffer;
class PhraseNoteList;

// Kind and state bits of PhraseController::flags.
struct PhraseControllerFlags
{
    static constexpr uint32_t kHandlesRange = 0x1;   // the callback processes a whole track range itself
    static constexpr uint32_t kRunningOnRange = 0x2; // set by the track before a range run
    static constexpr uint32_t kDynamics = 0x4;       // "Expression" and "Audio Gain"
    static constexpr uint32_t kTransposeValid = 0x8; // track_transpose holds a total
    static constexpr uint32_t kNeverOffered = 0x10;  // not in the add-variation menus
    static constexpr uint32_t kTrackOnly = 0x20;     // offered only when adding to a track
    static constexpr uint32_t kAddsNotes = 0x40;
    static constexpr uint32_t kDisabled = 0x400; // Run does nothing
    static constexpr uint32_t kEditorState1 = 0x800;
    static constexpr uint32_t kEditorState2 = 0x1000;
    static constexpr uint32_t kReadAfterRun = 0x2000;
    static constexpr uint32_t kReadsNextPhrase = 0x4000;
    static constexpr uint32_t kFollowsTrack = 0x8000;
    static constexpr uint32_t kStoresBlock = 0x10000; // the attached-phrase block is stored
    static constexpr uint32_t kRandom = 0x20000;      // draws random numbers ("Regenerate!")
    static constexpr uint32_t kNeedsRun = 0x40000;    // must run again before its output is used
    static constexpr uint32_t kRestGenerator = 0x100000;
    static constexpr uint32_t kSkippedByInstance = 0x200000;
    static constexpr uint32_t kVelocity = 0x400000;
    static constexpr uint32_t kEditorState3 = 0x800000;
    // A rhythm generator whose drop target's arrow is on: the rhythm browser's selection becomes its rhythm.
    // A mark of the panel the rhythm is shown in, so it is not stored.
    static constexpr uint32_t kFollowsRhythmBrowser = 0x2000000;
    static constexpr uint32_t kReprocessTrack = 0x80000000;
    // The bits a stored controller keeps; the others come from its template.
    static constexpr uint32_t kStored = kDisabled | kEditorState1 | kEditorState2 | kEditorState3;
};

// Menu group of a variation.
enum class VariationCategory : int32_t
{
    None = 0,
    NoteAndPitch = 1,
    RhythmAndTiming = 2,
    ExpressionAndDynamics = 3,
    PhraseOperations = 4,
    MidiUtilities = 5,
};

// The menu title of a category; empty for None and unknown values.
const char* VariationCategoryTitle(VariationCategory category);

// One parameterised note processor: a phrase generator (owned by a phrase definition) or a phrase variation
// (a copy of a built-in template in an instance's or a track's chain). A deep-copying value: every copy owns
// its parameters and companions. Templates are never run on user data; callers always work on a copy.
//
// Not locked: callers run it under the lock of the track or song that owns the phrase, from one thread at a
// time.
class PhraseController
{
public:
    struct PercussionTrackInfo;
    using PercussionTrackList = TObjectList<PercussionTrackInfo*>;

    static constexpr uint8_t kChunkVersion = 3;
    static constexpr uint32_t kDefaultColour = 0xFFDDDDDD;
    static constexpr uint32_t kDefaultRepeatAmount = 33;
    static constexpr int32_t kNoBlockValue = -1;
    // A stored controller needs its tag and version byte.
    static constexpr int32_t kMinChunkSize = 5;
    // Stored counts above these are refused: no processor comes near them, and each stored item costs a
    // descriptor or a whole controller.
    static constexpr int32_t kMaxStoredParameters = 10'000;
    static constexpr int32_t kMaxPercussionRows = 4'096;

    PhraseController();
    PhraseController(const PhraseController& other);
    PhraseController& operator=(const PhraseController& other);
    ~PhraseController();

    // ---- parameters
    // Appends a default descriptor for a template builder to fill.
    PhraseParameter& AddParameter();
    int32_t CountParameters() const { return static_cast<int32_t>(parameters.size()); }
    // Null out of range.
    PhraseParameter* ParameterAt(int32_t index);
    const PhraseParameter* ParameterAt(int32_t index) const;
    // Index of the first descriptor with exactly that key, or -1.
    int32_t FindParameter(std::string_view key) const;

    // value of the descriptor at index clamped into the descriptors; 0 without descriptors.
    float GetParamValue(int32_t index) const;
    // Set value or value2 at the clamped index; nothing without descriptors.
    void SetParamValue(int32_t index, float number);
    void SetParamValue2(int32_t index, float number);
    // value of the first descriptor whose key is exactly key (null: the first with an empty key); no match
    // changes nothing.
    void SetParamValueByKey(const char* key, float number);
    // What a callback reads at index: 0 past the descriptors, else the single value or the envelope at tick.
    float ReadParameter(int32_t index, int32_t tick) const;
    void ClearParamCurve(int32_t index);

    PString GetName() const { return name; }

    // ---- running
    // Runs the callback on one phrase instance. Does nothing without a callback or when disabled.
    void Run(PhraseInstance* instance, RenderContext& context);
    // Runs the callback on a track range: once with the range when the callback handles ranges itself,
    // otherwise once per instance that reaches into the range.
    void Run(const TrackRange& range, RenderContext& context);
    // New seeds for the next run: every descriptor's state, attached phrases, unlocked percussion rows and
    // the generator companions.
    void PrepareForRun();

    // ---- the controller's own rhythm (note_list and rhythm_length)
    // The attached rhythm becomes one hit per chord of list (notes within 16 ticks merged), repeated up to
    // repeatLength when that is not 0. A list of length 0 is given length 64 (list itself changes); an empty
    // list gives one strong 64-tick hit at 0.
    void SetRhythm(PhraseNoteList& list, int32_t repeatLength);
    // The same from the notes of one rendered pitch only, without repetition.
    void SetRhythmFromPitch(PhraseNoteList& list, int16_t pitch);
    // out becomes a copy of the attached rhythm as absolute hits; its length is rhythm_length_fixed, else a
    // positive rhythm_length, else the last hit's end rounded up to whole quarters.
    void GetRhythm(PhraseNoteList& out) const;
    // Fits this rhythm generator to count notes over length (at least 256 ticks), or over patternLength
    // with the count scaled to it, which then becomes rhythm_length. Nothing until the generators have
    // installed their fitter (RhythmFitterHook.h).
    void FitRhythm(int32_t length, int32_t count, int32_t patternLength);

    // ---- pattern generators
    // New pattern settings for the "Piano Chord Pattern Generator" and the "Strum Pattern Generator", drawn
    // from the global random state; any other controller is left alone and draws nothing.
    void RandomizePattern();

    // ---- stored form (the "ctrl" chunk)
    // Appends the chunk, version 3. A controller read without a template writes back exactly the bytes it was
    // read from, unless those were cut short.
    int32_t Flatten(PBuffer* out) const;
    // Reads a "ctrl" (or older "ctrp") chunk of version 1 to 3 at the cursor into this controller, which
    // normally is a copy of its template. A controller with neither a name nor parameters has no template:
    // it takes the stored name and parameters, keeps the chunk's bytes and reports IsMissing().
    // 0, or -1 for a wrong tag or version, data ending before them, a nested chunk that is refused or cannot
    // be made (its kind has no factory), a count beyond the data or nesting deeper than chunk::kMaxNesting.
    int32_t Unflatten(PBuffer* in);
    // Brings every parameter's single value to one its control can hold (PhraseParameter::Constrain: a
    // slider's range, a menu's or choice row's items, a check box's 0 or 1, a toggle row's bits, a note
    // selector's codes; a range slider's two ends, ConstrainRangeEnds) and the envelope points of the kinds
    // with an envelope lane into [min, max]. The readers of a variation call it, so neither a callback nor a
    // panel meets a stored value the control could not have set; a value the control can hold is left
    // exactly as it was. Nothing for a controller kept as data.
    void ConstrainValues();
    // The same for a generator read with its phrase, its percussion rows' generators included, but hidden
    // parameters keep their values: no control of their kind shows them. The settings the generators' own
    // panels edit in codings of their own (the piano chord and strum patterns) are brought to what those
    // panels can set (ConstrainPatternValues).
    void ConstrainGeneratorValues();
    // The "PrcG" chunk of the percussion rows.
    int32_t WritePercussionTracks(PBuffer* out) const;
    int32_t ReadPercussionTracks(PBuffer* in);

    // True for a controller whose template nobody registered: it is shown as missing and kept as data.
    bool IsMissing() const { return fMissing; }

    std::vector<PhraseParameter> parameters;
    std::unique_ptr<PhraseNoteList> note_list;
    uint32_t flags = 0;
    uint32_t colour = kDefaultColour;
    int32_t track_transpose = 0;
    VariationCategory category = VariationCategory::None;
    int32_t rhythm_length = 0;
    int32_t rhythm_length_fixed = 0;
    RandomState random_state{};
    uint8_t stretch_to_length = 0;
    int32_t repeat_variations = 0;
    uint32_t repeat_variation_amount = kDefaultRepeatAmount;
    PString name;
    PString help;
    PhraseCallback callback = nullptr;
    // The attached-phrase block (stored when flags has kStoresBlock).
    std::vector<std::unique_ptr<ControllerCompanion>> phrase_defs;
    std::vector<std::unique_ptr<ControllerCompanion>> phrase_instances;
    RandomState random_state2{};
    std::array<int32_t, 4> block_values{kNoBlockValue, kNoBlockValue, kNoBlockValue, kNoBlockValue};
    std::unique_ptr<PercussionTrackList> percussion_tracks;
    std::unique_ptr<ControllerCompanion> phrase_def;
    std::unique_ptr<ControllerCompanion> melody_settings;
    std::unique_ptr<ControllerCompanion> markov;
    std::unique_ptr<ControllerCompanion> accent_model;

private:
    int32_t ClampIndex(int32_t index) const;
    void CopyFrom(const PhraseController& other);
    int32_t ReadBody(PBuffer* in, int32_t version, bool withoutTemplate);
    int32_t ReadParameters(PBuffer* in, const PString& storedName, bool withoutTemplate);
    int32_t ReadBlock(PBuffer* in);
    void ConstrainParameters(bool hiddenToo);
    // The "Piano Chord Pattern Generator"'s and the "Strum Pattern Generator"'s settings brought to values
    // their panels can set, so that neither the panel nor the generator meets one they were not made for:
    // hand bits, positions, modes, placement and bass codes with an N of 1 to 16, velocities and key
    // switches of 0 to 127 (a bass velocity from 1), switches of 0 or 1, and the strum steps' strings,
    // directions and delays. A value a panel can set is left exactly as it was; any other controller is
    // left alone.
    void ConstrainPatternValues();
    void WriteBlock(PBuffer* out) const;

    bool fMissing = false;
    // The chunk as read, for a controller without a template, and whether it stands alone: a chunk cut
    // short is written from what was read instead.
    std::vector<uint8_t> fStoredChunk;
    bool fStoredChunkWhole = false;
};

// One drum row of a percussion generator.
struct PhraseController::PercussionTrackInfo
{
    static constexpr int16_t kDefaultNote = 60;

    PercussionTrackInfo() : controller(std::make_unique<PhraseController>()) {}
    PercussionTrackInfo(const PercussionTrackInfo& other)
        : muted(other.muted), locked(other.locked), aux_flag(other.aux_flag), note(other.note),
          offset(other.offset), controller(std::make_unique<PhraseController>(*other.controller))
    {
    }
    PercussionTrackInfo& operator=(const PercussionTrackInfo&) = delete;

    bool muted = false;
    bool locked = false; // PrepareForRun leaves the row's seeds alone
    bool aux_flag = false;
    int16_t note = kDefaultNote;
    int32_t offset = 0;
    std::unique_ptr<PhraseController> controller; // the row's rhythm generator, never null
};
