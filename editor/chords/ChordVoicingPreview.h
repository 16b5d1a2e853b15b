#pragma once

class BasicChord;
class Scale;
class TESKEditor;

// Plays a chord with its own voicing, as the voicing track and the chords bar do for a clicked chord: as a
// guitar strum while the master track shows guitar chords, else with the Chord Selector's preview options
// (nothing while the composition plays or when those options play nothing), stopped three seconds after it
// starts. chord and scale may be null (an empty chord, a scale without a name); editor null is the current
// one. True when a preview started.
bool PreviewChordWithVoicing(const BasicChord* chord, const Scale* scale, TESKEditor* editor = nullptr);
