#pragma once

#include <cstdint>

class PhraseController;

// The edits the strum pattern panel makes to the "Strum Pattern Generator"'s pattern: the steps held in the
// envelope of its first parameter (the string word in a point's tick, the strum flags in its shape, the
// string delay in its flags byte and value). Strings are numbered 1 (lowest) to 6; string s is the 5-bit
// cell at bit 5 (s - 1) of the word: the state in its low three bits, the note-velocity randomisation above.
// Bits 30 and 31 of the word are never touched, except that a first step whose word an edit leaves at 0 gets
// kEmptiedFirstStep: the generator draws a whole new pattern over a first step of 0. Every edit works on the
// steps the controller has and leaves a controller without the parameter alone.
namespace strum_edit
{
inline constexpr int kStrings = 6;
inline constexpr uint32_t kCellMask = 0x1F;
inline constexpr uint32_t kStateMask = 0x7;
inline constexpr uint32_t kIgnored = 0;
inline constexpr uint32_t kMuted = 1;
inline constexpr uint32_t kSoft = 2;
inline constexpr uint32_t kNormal = 3;
inline constexpr uint32_t kHard = 4;
// A first step with every string ignored, outside the string cells.
inline constexpr uint32_t kEmptiedFirstStep = 1u << 30;
// Strum flags.
inline constexpr uint8_t kDown = 0x1;
inline constexpr uint8_t kUp = 0x2;
inline constexpr uint8_t kDirectionBits = 0x3;
inline constexpr uint8_t kMuteArticulation = 0x4;
inline constexpr uint8_t kVelocityRandomBits = 0x18;
inline constexpr int kRandomShift = 3;
// The delay the options show for a pattern without steps.
inline constexpr int32_t kDefaultDelay = 2;
inline constexpr int32_t kMaxDelay = 32;

enum class Directions
{
    Up,
    Down,
    UpDown,
    DownUp,
    Auto,
};

uint32_t Cell(uint32_t word, int string);
uint32_t WithCell(uint32_t word, int string, uint32_t cell);

int32_t CountSteps(const PhraseController& controller);
// How many step columns the panel shows: every step, or fewer when the last run used fewer ("lastusedstrm").
int32_t ShownSteps(const PhraseController& controller);
uint32_t StepWord(const PhraseController& controller, int32_t step);
uint8_t StepFlags(const PhraseController& controller, int32_t step);
int32_t StepDelay(const PhraseController& controller, int32_t step);

// A click on a cell with the modifier mask (key_modifier bits): Shift empties the step's six strings, Alt
// advances every string of the step, Ctrl empties the string, a plain click advances it (ignored, muted,
// soft, normal, hard, ignored; a cell with randomisation goes back to ignored). Shift wins over Alt, Alt
// over Ctrl.
void ClickCell(PhraseController& controller, int32_t step, int string, uint32_t modifiers);
// The string's button: its highest state over all steps decides the next state every step takes (ignored or
// muted: soft, soft: normal, normal: hard, hard: ignored); randomisation stays.
void CycleString(PhraseController& controller, int string);
// Down becomes up, anything else down.
void ToggleDirection(PhraseController& controller, int32_t step);
void ToggleMuteArticulation(PhraseController& controller, int32_t step);

// "Set All Velocities To": every plucked string takes the state; all note randomisation goes.
void SetAllVelocities(PhraseController& controller, uint32_t state);
// The note-velocity randomisation code (0 none, 1 ±20 %, 2 ±30 %, 3 ±50 %) in every string of every step.
void SetNoteRandomisation(PhraseController& controller, uint32_t code);
// The same for the strum velocity, in every step's flags.
void SetStrumRandomisation(PhraseController& controller, uint32_t code);
// "Auto": down when the lowest string is plucked or carries randomisation, else up.
void SetDirections(PhraseController& controller, Directions directions);
void SetDelay(PhraseController& controller, int32_t delay);
} // namespace strum_edit
