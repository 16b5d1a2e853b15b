#pragma once

#include <fluidsynth.h>

#include <cstdint>

// What a channel that plays a preset is expected to ask of its synthesiser, in the units the roster deals
// its channels out to its synthesisers by: a share for the channel itself (its notes' starts, its mix) and,
// for each voice one of its notes starts, the seconds that voice sounds held and released. A synthesiser's
// time goes mostly on its sounding voices, so a pad or a bell whose voices ring for seconds after each note
// costs many times a plucked one: dealt out by their number alone, the dear channels of a song could fall on
// one synthesiser, which every block then waits for.
namespace preset_cost
{
// A channel whose preset could not be looked at: about what an ordinary one costs.
inline constexpr float kPlainChannel = 2.0f;

// Starts a note of the preset on the synthesiser's channel (one that plays nothing: none of ours owns it),
// reads its voices' envelopes and stops them again before the synthesiser renders anything: nothing of the
// note is heard, and the channel's own state (its last note, its controllers) is left as it was. The voice
// slots the note took are free again at the next run, unrendered: FluidSynth starts a voice in a slot that
// never rendered a few samples later than in one that did, so a later note may start so. probeId is
// the voice id the note's voices are given (below 2^31, and not one of the synthesiser's own notes').
// kPlainChannel when there is no preset, the synthesiser lacks free voices for a note, or the preset has
// none for the keys tried. Only on the thread that renders the synthesiser, between its runs.
float Probe(fluid_synth_t* synth, int32_t channel, fluid_preset_t* preset, uint32_t probeId);
} // namespace preset_cost
