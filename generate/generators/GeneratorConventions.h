#pragma once

#include "framework/PRandom.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/PhraseNoteList.h"

#include <cstdint>
#include <span>
#include <vector>

class PhraseController;
class RenderContext;

// Control kinds of generator parameters, as the generator panels build them. The kinds the model already
// names (parameter_kind) keep their numbers; these are the generator-side names of the same numbering.
namespace generator_parameter_kind
{
inline constexpr int32_t kSlider = 0;
inline constexpr int32_t kCheckBox = 2;
inline constexpr int32_t kMenu = 3;
inline constexpr int32_t kSplitSlider = 4;
inline constexpr int32_t kProportionSlider = 5;
inline constexpr int32_t kMultiMenu = 6;
inline constexpr int32_t kFunctionGraph = 7;
inline constexpr int32_t kRangeSlider = 8;
inline constexpr int32_t kTrackSelector = 9;
inline constexpr int32_t kPhraseList = 11;
inline constexpr int32_t kPatternMenu = 12;
inline constexpr int32_t kNumberButtons = 13;
inline constexpr int32_t kArrangementMenu = 14;
inline constexpr int32_t kChoice = 15;
inline constexpr int32_t kWideChoice = 16;
inline constexpr int32_t kToggles = 17;
inline constexpr int32_t kWideToggles = 18;
inline constexpr int32_t kRhythmDrop = 19;
inline constexpr int32_t kMarkovGraph = 20;
inline constexpr int32_t kBipolarSlider = 21;
inline constexpr int32_t kButton = 22;
inline constexpr int32_t kCustomPanel = 23;
inline constexpr int32_t kPianoPatternPanel = 24;
inline constexpr int32_t kStrumPatternPanel = 25;
inline constexpr int32_t kPassNotes = 26;
inline constexpr int32_t kMelodyDrop = 27;
inline constexpr int32_t kRestoreButton = 28;
inline constexpr int32_t kMelodyEditorLink = 30;
inline constexpr int32_t kAccentSelector = 31;
inline constexpr int32_t kAllowedNotes = 32;
inline constexpr int32_t kPhraseDrop = 33;
inline constexpr int32_t kMIDIFileDrop = 34;
inline constexpr int32_t kRhythmLabEditor = 35;
inline constexpr int32_t kTextField = 36;
inline constexpr int32_t kDescriptorControl = 100;
} // namespace generator_parameter_kind

// Parameter flag bits of generator descriptors.
namespace generator_parameter_flag
{
inline constexpr uint32_t kConstantValue = 0x1;
inline constexpr uint32_t kUserState = 0x2;
inline constexpr uint32_t kHidden = 0x40;
inline constexpr uint32_t kEnablesNext = 0x80;
inline constexpr uint32_t kRowStart = 0x100;
inline constexpr uint32_t kRowEnd = 0x200;
inline constexpr uint32_t kWideLabel = 0x1000;
inline constexpr uint32_t kExtraWideLabel = 0x2000;
inline constexpr uint32_t kCompactToggles = 0x4000;
inline constexpr uint32_t kAffectsTrack = 0x1000000;
// Set on many sliders; nothing reads it.
inline constexpr uint32_t kSliderMark = 0x4000000;
} // namespace generator_parameter_flag

// Definition flag words of the built-in generators.
namespace generator_def_flags
{
inline constexpr uint32_t kMelody = 0x8;
inline constexpr uint32_t kRhythmFromController = 0x40;
inline constexpr uint32_t kRhythmGenerator = 0x80;
inline constexpr uint32_t kGenerated = 0x100;
inline constexpr uint32_t kRegenerate = 0x200;
inline constexpr uint32_t kNotRandom = 0x800;
inline constexpr uint32_t kBuiltIn = 0x100000;

inline constexpr uint32_t kRhythm = 0x100080;
inline constexpr uint32_t kRhythmFixed = 0x100880;
inline constexpr uint32_t kPitchWithRhythm = 0x100340;
inline constexpr uint32_t kMelodyWithRhythm = 0x100348;
inline constexpr uint32_t kPitchFixedWithRhythm = 0x100B40;
inline constexpr uint32_t kPitch = 0x100300;
inline constexpr uint32_t kMorph = 0x10D300;
} // namespace generator_def_flags

// What a transcribed parameter row sets on a descriptor; everything else keeps the AddParameter default.
struct ParameterSpec
{
    const char* key = "";
    const char* label = "";
    int32_t kind = generator_parameter_kind::kSlider;
    uint32_t flags = generator_parameter_flag::kConstantValue;
    uint32_t caps = 57;
    float min = 0.0f;
    float max = 1.0f;
    float value = 0.0f;
    float value2 = 0.0f;
    float value3 = 0.0f;
    const char* format = "";
    const char* help = "";
    const char* text = "";  // left caption, drop-target text
    const char* text2 = ""; // second caption
    const char* text3 = ""; // right caption
};

// Appends one descriptor per row, in order.
void AddParameters(PhraseController& controller, std::span<const ParameterSpec> rows);
void AddParameter(PhraseController& controller, const ParameterSpec& row);

// Ticks of one bar of the context's signature (256 for a signature outside 1..16 over 1, 2, 4, 8 or 16; 1024
// without a context).
int32_t GeneratorTicksPerBar(const RenderContext* context);

// The ticks a callback fills: the controller's length setting decides (> 0 ticks, 0 the phrase length,
// < 0 that many bars of the context's signature, 1024-tick bars without a context).
int32_t GeneratorFillLength(const PhraseController& controller, int32_t phraseLength,
                            const RenderContext* context);

// The drawing state of parameter index (clamped to the last parameter): seeded in place when its first
// word is 0, then returned as a copy so runs never advance the stored state. A zero state without any
// parameter.
RandomState GeneratorDrawState(PhraseController& controller, int32_t index);

// Pick cut-offs as single-precision constants.
inline constexpr float kPickCutoff = 0.99f;
inline constexpr float kPickCutoffFine = 0.999f;

// A pick among n entries from the draw u: n - 1 above the cut-off, 0 for NaN, else trunc(n * u) in single
// precision (held below n).
int32_t PickIndex(int32_t n, float u, float cutoff = kPickCutoff);

class PhraseNoteEvent;

// A generated rhythm stops at the number of events a stored list may hold, so a huge length from a damaged
// file or envelope cannot claim gigabytes or minutes.
inline constexpr int32_t kMaxGeneratedEvents = PhraseNoteList::kMaxStoredEvents;

// What a generator reads from parameter index at tick: a value that is not a number (only envelopes and
// files can hold one) reads as the descriptor's minimum.
float ReadGeneratorValue(const PhraseController& controller, int32_t index, int32_t tick);
// The same truncated toward zero and held within lo..hi, so values reachable only through envelopes or files
// never index past a table or overflow a conversion.
int32_t ReadGeneratorInt(const PhraseController& controller, int32_t index, int32_t tick, int32_t lo,
                         int32_t hi);

// The ticks a rhythm callback fills into rhythm: the length rule over the phrase length, or over the list's
// own length for a phrase without one.
int32_t GeneratorRhythmLength(const PhraseController& controller, const PhraseNoteList& rhythm,
                              int32_t phraseLength, const RenderContext* context);

// Appends the events in start order, equal starts in the given order: the list InsertEventSorted (without
// replacing) would build from them one by one into an empty list, without its scan per event.
void AppendSortedEvents(PhraseNoteList& list, std::vector<PhraseNoteEvent>& events);

// Every event lasts until the next event's start, the last one until the list's length.
void SetLengthsToNextEvent(PhraseNoteList& list);

// A weighted pick: one draw u from state (null: the process-wide state) and the first index whose running
// sum of weights exceeds u times the total, the last index when none does; 0 without a draw when there are
// no weights or they sum to 0 or less. Weights that are not numbers count as 0.
int32_t WeightedRandomIndex(std::span<const float> weights, RandomState* state);
