#pragma once

#include "framework/FourCC.h"

#include <cstdint>

// Editor commands that reach the Chord Selector from panels that do not link it (the browsers), through
// TESKEditor's command table. The Chord Selector registers them when its context is made.
//
// "progression" (pointer, a ChordProgression the caller keeps alive for the call only) and "group"
// (string): the progression is copied into the progression editor, which opens.
inline constexpr uint32_t kOpenProgressionInChordSelector = FourCC("PALp");
// The Composition page is shown again: an open Chord Selector (hidden or not) targets the master track's
// chord slot it was last opened for, without showing itself.
inline constexpr uint32_t kRetargetChordSelector = FourCC("PALb");
// "kind" (int32): the window opens with the preview target for that preview kind (2: the phrase editor
// page, 5: the phrase browser).
inline constexpr uint32_t kOpenChordSelectorForPreview = FourCC("PALv");
inline constexpr int32_t kChordSelectorPhraseEditorPreview = 2;
inline constexpr int32_t kChordSelectorPhraseBrowserPreview = 5;
// "phrase" (pointer, a PhraseDef the caller keeps alive for the call only; null: the preview ends): the
// phrase browser's one-click preview with the Chord Selector's settings plays the phrase over the selector's
// chord and scale.
inline constexpr uint32_t kPreviewPhraseWithChordSelector = FourCC("PALs");
