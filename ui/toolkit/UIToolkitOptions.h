#pragma once

#include <cstdint>

class PMessage;

// The program-wide options the toolkit reads: the note spelling of the built-in note lists and of note names,
// the octave number of note 0, and the four wheel-scrolling settings. The main editor registers them with the
// program's options; when it has not, the toolkit registers them itself with their defaults. Any thread reads
// them.
namespace toolkit_options
{
constexpr const char* kChordNotation = "chord_notation";
constexpr const char* kBaseOctave = "base_octave";
constexpr const char* kMaxScrollingDeltaY = "max_scrolling_delta_y";
constexpr const char* kScrollingDeltaMousewheel = "scrolling_delta_mousewheel";
constexpr const char* kScrollingDeltaDecelerate = "scrolling_delta_decelerate";
constexpr const char* kScrollingDeltaAccelerate = "scrolling_delta_accelerate";

constexpr int32_t kDefaultChordNotation = 0;
constexpr int32_t kDefaultBaseOctave = -1; // note 60 is C4
constexpr float kDefaultMaxScrollingDeltaY = 50.0f;
constexpr float kDefaultScrollingDeltaMousewheel = 4.0f;
constexpr float kDefaultScrollingDeltaDecelerate = 0.5f;
constexpr float kDefaultScrollingDeltaAccelerate = 0.25f;

// The editor's registration: the values it read; afterwards RegisterDefaults changes nothing.
void Register(int32_t chordNotation, float maxDelta, float wheelDelta, float decelerate, float accelerate);
// Registers the defaults unless the editor has registered; then takes the values the settings message holds
// (null: none). True when this call registered.
bool RegisterDefaults(const PMessage* settings);
bool IsRegistered();
// Writes the current values into a settings message.
void Store(PMessage* settings);

int32_t ChordNotation();
int32_t BaseOctave();
float MaxScrollingDeltaY();
float ScrollingDeltaMousewheel();
float ScrollingDeltaDecelerate();
float ScrollingDeltaAccelerate();
void SetChordNotation(int32_t value);
void SetBaseOctave(int32_t value);
void SetMaxScrollingDeltaY(float value);
void SetScrollingDeltaMousewheel(float value);
void SetScrollingDeltaDecelerate(float value);
void SetScrollingDeltaAccelerate(float value);
// Back to the defaults and not registered (tests).
void Reset();
} // namespace toolkit_options
