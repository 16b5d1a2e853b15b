#pragma once

struct UIspec;

// The program's fixed descriptors of the guitar setup editor's search limits and of the note-transform
// options that the phrase inspector's rhythm view and the recaster's rhythm options show. Each is built on
// its first use (safely from any thread) and never changes afterwards; panels hand them to CreateUIElementFor
// with the variable they edit. Durations in choice values count ticks at 256 per quarter note.

// Guitar fingering constraints, bound to the signed 8-bit fields of a guitar setup.
const UIspec& capoSpec();
const UIspec& fromFretSpec();
const UIspec& toFretSpec();
const UIspec& maxSpreadSpec();
const UIspec& maxFingersSpec();
const UIspec& minNotesSpec();
const UIspec& minIntervalSpec();
const UIspec& updateAllFingeringsSpec();

// Note start offset.
const UIspec& noteStartModeSpec();
const UIspec& noteStartModeLabelSpec();
const UIspec& keepPreNoteRestSpec();
const UIspec& applyToFirstNoteSpec();
const UIspec& offsetNotesSpec();
const UIspec& offsetNotesSeedSpec();
const UIspec& offsetAmountSpec();
const UIspec& offsetDirectionSpec();
const UIspec& offsetSnapSpec();

// Offsets by durations. The "Left:" and "Right:" bit rows are the groove settings' own descriptors
// (model/phrase/GrooveOffsetDescriptors.h), which CreateUIElementFor also builds.
const UIspec& durationOffsetSpec();
const UIspec& durationOffsetSeedSpec();

// Lengths.
const UIspec& keepRestsSpec();
const UIspec& adjustLengthsSpec();
const UIspec& adjustLengthsSeedSpec();
const UIspec& lengthOffsetSpec();
const UIspec& lengthSnapSpec();
const UIspec& lengthModeSpec();
const UIspec& lengthModeLabelSpec();

// Rests.
const UIspec& adjustFollowingNotesSpec();
const UIspec& adjustRestsSpec();
const UIspec& adjustRestsSeedSpec();
const UIspec& restOffsetSpec();
const UIspec& restSnapSpec();
const UIspec& restModeSpec();
const UIspec& restModeLabelSpec();
const UIspec& setRestsSpec();
const UIspec& setRestsSeedSpec();
const UIspec& possibleRestsSpec();

// Breaking and joining notes, swing, accents, humanizing.
const UIspec& breakNotesSpec();
const UIspec& breakNotesSeedSpec();
const UIspec& breakDivisionSpec();
const UIspec& breakOrderSpec();
const UIspec& joinNotesSpec();
const UIspec& joinNotesSeedSpec();
const UIspec& joinOrderSpec();
const UIspec& swingSpec();
const UIspec& swingDivisionSpec();
const UIspec& accentQuarterSpec();
const UIspec& accentEighthSpec();
const UIspec& accentSixteenthSpec();
const UIspec& accentOtherSpec();
const UIspec& humanizePositionSpec();
const UIspec& humanizeLengthSpec();
const UIspec& humanizeVelocitySpec();
const UIspec& humanizeSeedSpec();
