#pragma once

#include "model/controller/TrackRange.h"

#include <cstdint>

class PhraseController;
class PhraseDef;
class PhraseNoteEvent;
class PhraseNoteList;
class RenderContext;
class Track;

// The controllers that compose nothing themselves: "Manual Editing" (a hand-edited rhythm kept in the
// controller), "Dummy" (every rhythm hit becomes MIDI note 60) and "Follow Track" (the rhythm another track
// plays under the phrase). The first two are not registered generators; they are made on demand.

inline constexpr const char* kManualEditingName = "Manual Editing";
inline constexpr const char* kDummyName = "Dummy";

// Names the controller "Manual Editing", gives it an own note list (a copy of from, else empty with length
// 0), appends its hidden "snap" parameter and sets its callback.
void InitManualEditing(PhraseController& controller, const PhraseNoteList* from = nullptr);
// Names the controller "Dummy", removes its parameters and sets its callback.
void InitDummy(PhraseController& controller);

// Empties target and fills it with the controller's own rhythm as plain hits (start, length and level kept);
// its length is the resolved length, else a positive length setting, else the furthest end rounded up to a
// beat.
void CopyNoteListTo(const PhraseController& controller, PhraseNoteList& target);

// What the "Manual Editing" callback does to a definition: empties its rhythm, resolves the length when the
// definition has a rhythm controller (stored as the controller's resolved length) and copies the own rhythm.
void RunManualEditingOn(PhraseController& controller, PhraseDef& def, int32_t phraseLength,
                        const RenderContext* context);
// What the "Dummy" callback does: the notes become the rhythm, every one an absolute MIDI note 60. The
// number of notes.
int32_t RunDummyOn(PhraseDef& def);

// What the "Follow Track" callback does: rhythm becomes the hits that the track named by parameter 0's track
// id plays in [start, start + the filled length), relative to start. Empty (with its length set) when
// the phrase is on no track or there is no such track, or it is the phrase's own track.
void FillFollowTrack(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                     const RenderContext* context, Track* own, int32_t start);

// The callbacks: the same on the target phrase's definition (its length for Manual Editing).
void RunManualEditing(PhraseController& controller, const RunTarget& target, RenderContext& context);
void RunDummy(PhraseController& controller, const RunTarget& target, RenderContext& context);
void RunFollowTrack(PhraseController& controller, const RunTarget& target, RenderContext& context);
