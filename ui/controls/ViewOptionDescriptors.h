#pragma once

#include <string_view>

struct UIspec;

// The program's remaining fixed descriptors: the guitar preview choice of the preview settings, the DAW view
// menu, the Markov generator's options, the structure formula and the rhythm editor's display selector. Built
// on first use (safely from any thread), never changed afterwards.

const UIspec& guitarPreviewSpec();

const UIspec& dawResetTrackSizesSpec();
const UIspec& dawInitialTrackSizeSpec();
const UIspec& dawTrackColorsSpec();
const UIspec& dawHideControllersSpec();
const UIspec& dawMuteButtonSpec();
const UIspec& dawPhraseNamesSpec();

const UIspec& markovChainSpec();
const UIspec& markovScaleOptionSpec();
const UIspec& markovChordNotesSpec();
const UIspec& markovExpectednessSpec();
const UIspec& markovExpectednessValueSpec();
const UIspec& markovNoteRangeSpec();
const UIspec& markovLeapSpec();
const UIspec& markovRepetitionsSpec();
const UIspec& markovVelocityEqualSpec();
const UIspec& markovScaleNotePrioritySpec();
const UIspec& markovScaleNoteValueSpec();
const UIspec& markovRhythmPrioritySpec();
const UIspec& markovRhythmValueSpec();
const UIspec& markovMelodyPrioritySpec();
const UIspec& markovMelodyValueSpec();
// The phrase inspector recognises the structure parameter by these texts, so they must stay as they are.
const UIspec& structureSpec();

const UIspec& rhythmDisplayModeSpec();

// The descriptor a Markov generator parameter is shown with, by the parameter's key ("longestchain",
// "noterange", "structure", …); null for a key that has none.
const UIspec* MarkovDescriptorForKey(std::string_view key);
