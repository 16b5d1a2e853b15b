#pragma once

#include "framework/PRandom.h"
#include "framework/PString.h"
#include "framework/TArray.h"
#include "model/curves/MIDICCCurve.h"

#include <cstdint>
#include <functional>

class PBuffer;

// Control kinds of a parameter; the panels build a control from the kind, the callbacks rely on the value
// coding each kind gives (see PhraseParameter::value).
namespace parameter_kind
{
inline constexpr int32_t kSlider = 0;           // value within [min, max]
inline constexpr int32_t kCheckBox = 2;         // 0 or 1
inline constexpr int32_t kMenu = 3;             // index of the chosen item ("-" separators take an index too)
inline constexpr int32_t kThreePartSlider = 4;  // value, value2, value3
inline constexpr int32_t kLabelledSlider = 5;   // as a slider; label in text_min, second text in text_mid
inline constexpr int32_t kBitMenu = 6;          // bit set, item i is bit 1 << i
inline constexpr int32_t kFunctionDisplay = 7;  // no value (key "graf")
inline constexpr int32_t kRangeSlider = 8;      // value to value2; value3 the knobs' least gap
inline constexpr int32_t kTrackMenu = 9;        // int_value is the chosen track's id
inline constexpr int32_t kPhraseCount = 13;     // as kChoices
inline constexpr int32_t kArrangement = 14;     // as kChoices; the items follow the phrase count before it
inline constexpr int32_t kChoices = 15;         // index of the choice
inline constexpr int32_t kWideChoices = 16;     // index of the choice
inline constexpr int32_t kToggles = 17;         // bit set
inline constexpr int32_t kWideToggles = 18;     // bit set
inline constexpr int32_t kRhythmDrop = 19;      // the rhythm as text in text_min (stored)
inline constexpr int32_t kHighlightSlider = 21; // as kSlider
// The strum pattern panel: the envelope's points are the pattern's steps, in playing order.
inline constexpr int32_t kStrumPattern = 25;
inline constexpr int32_t kNoteSelector = 26;  // 0-127 note, 128 bass, 130+i degree, 150+i chord note, -1 none
inline constexpr int32_t kMelodyDrop = 27;    // held by the processor
inline constexpr int32_t kSliceFormula = 29;  // shown and edited by the phrase editor's slice editor
inline constexpr int32_t kNoteSelection = 32; // the selection text in format (stored)
inline constexpr int32_t kLearnPhrase = 33;   // held by the processor (key "learn")
inline constexpr int32_t kLearnFile = 34;     // held by the processor (key "learn")
inline constexpr int32_t kRhythmEditor = 35;  // held by the processor
inline constexpr int32_t kNoteSelectionWide = 36; // as kNoteSelection
} // namespace parameter_kind

// Values of a note selector (parameter_kind::kNoteSelector) beside the notes 0 to 127.
namespace note_selector_code
{
inline constexpr int32_t kNone = -1;
inline constexpr int32_t kBass = 128;
inline constexpr int32_t kFirstDegree = 130; // + scale degree index 0 … 11
inline constexpr int32_t kLastDegree = 141;
inline constexpr int32_t kFirstChordNote = 150; // + chord note index 0 … 9
inline constexpr int32_t kLastChordNote = 159;
} // namespace note_selector_code

// One parameter descriptor of a phrase controller: how the parameter is shown (kind, range, texts), its
// single value and its envelope over song time. Templates fill every field; a stored controller keeps only
// the values, the two low flags, the ranges, the random state, the envelope and the two stored texts.
class PhraseParameter
{
public:
    // flags
    static constexpr uint32_t kSingleValue = 0x1;   // readers use value; clear: the envelope curve
    static constexpr uint32_t kEnvelopeShown = 0x2; // stored only when envelope_flags has bit 0 or 1
    static constexpr uint32_t kHidden = 0x40;       // no control is built
    static constexpr uint32_t kControlsNext = 0x80; // the next control shows while the item ends with ':'
    static constexpr uint32_t kOpensSliderRow = 0x100;
    static constexpr uint32_t kClosesSliderRow = 0x200;
    static constexpr uint32_t kNarrowInTrackRow = 0x1000;
    static constexpr uint32_t kRegeneratesTrack = 0x1000000;
    static constexpr uint32_t kChanged = 0x10000000;
    static constexpr uint32_t kStoredFlags = kSingleValue | kEnvelopeShown;

    // envelope_flags
    static constexpr uint32_t kEditSwitchesToSingle = 0x1;
    static constexpr uint32_t kOffersEnvelope = 0x2;

    // The controller number of a parameter's envelope.
    static constexpr uint8_t kEnvelopeController = 253;
    static constexpr int32_t kDefaultIntValue = 100;
    static constexpr int32_t kChunkVersion = 3;

    // A plain value: copies take every field, the envelope's points included.

    // The value a callback reads: value in single-value mode, otherwise the envelope at the tick (relative
    // to the curve's owner, normally the phrase start or a note's song tick).
    float ReadAt(int32_t tick) const;

    // The items of the label after its title ('|' separated); for menus, choice rows and toggles.
    TArray<PString> GetChoices() const;
    // A number kept to what the kind can hold: sliders within [min, max], check boxes 0 or 1, index kinds a
    // whole index from 0 to max and to the label's last item (an arrangement to max alone), bit-set kinds a
    // whole bit set of the label's items, note selectors one of their codes (none for any other number).
    // Other kinds take the number as it is. NaN gives the lowest allowed value (none for a note selector).
    float Constrain(float number) const;
    // Whether the kind's envelope points are values of its control, kept within [min, max] (the envelope
    // lane's range) as a stored file is read; other kinds have no lane or keep data of their own in points.
    bool HasValueEnvelope() const;
    // An envelope point's value kept within [min, max]; NaN gives min.
    float ConstrainPoint(float number) const;
    // A range slider's two ends kept within [min, max] (NaN gives min) and its gap within the range's span
    // (NaN gives 0). Crossed ends are put where dragging the low knob up to them leaves both: the high end
    // the gap above the low one, or at max with the low end the gap below. Ends in order stay as they are.
    void ConstrainRangeEnds();

    // The "p_ct" chunk.
    void Flatten(PBuffer* out) const;
    // 0, or -1 for a missing or wrong tag, a wrong version or a refused envelope. The low flag bit 1 is taken
    // only when envelope_flags has bit 0 or 1; the rest of the descriptor keeps its template values.
    int32_t Unflatten(PBuffer* in);

    PString key;
    PString label;
    PString help;
    PString format;
    uint32_t flags = 0;
    uint32_t envelope_flags = 0;
    int32_t kind = parameter_kind::kSlider;
    float min = 0.0f;
    float max = 1.0f;
    float range_lo = 0.0f;
    float range_hi = 1.0f;
    float range2_lo = 0.0f;
    float range2_hi = 1.0f;
    RandomState random_state{};
    int32_t int_value = kDefaultIntValue;
    PString text_min;
    PString text_mid;
    PString text_max;
    PString text_4;
    PString text_5;
    PString text_6;
    PString text_7;
    // The UI control that shows the parameter; not owned, copied as is, never stored.
    void* control = nullptr;
    std::function<void(PhraseParameter&)> edit_hook;
    MIDICCCurve curve{kEnvelopeController};
    float value = 0.0f;
    float value2 = 0.0f;
    float value3 = 0.0f;

private:
    bool IsBitSetKind() const;
    bool IsIndexKind() const;
    // The number of items after the label's title; 0 for a label without items.
    int32_t CountChoices() const;
};
