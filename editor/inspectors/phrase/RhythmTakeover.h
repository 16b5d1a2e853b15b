#pragma once

#include <memory>

class PhraseController;
class PhraseDef;
class PhraseNoteList;
class PMessage;

// A rhythm taken in from outside: dropped on a rhythm's drop target or preview, or chosen in the rhythm
// browser while a drop target's arrow is on.

// The definition a dropped phrase message ('DRph') carries: a copy of the one its "phrase" points to, or the
// one its drag handed over under the ticket in "phrase" (taken: a ticket serves one drop). Null without
// either.
std::unique_ptr<PhraseDef> DroppedRhythmDefinition(PMessage& message);

// The hits a rhythm definition plays: a generator's as it plays them now (a definition of no length plays a
// bar); the notes of any other, the list as long as the definition.
PhraseNoteList RhythmDefinitionHits(const PhraseDef& def);

// The "Manual Editing" rhythm of hits that takes the place of current (none: a new rhythm): its length
// setting and its browser arrow stay.
std::unique_ptr<PhraseController> ManualRhythmReplacing(const PhraseController* current,
                                                        const PhraseNoteList& hits);

// The browser arrow of from (none: off) carried over to to.
void KeepRhythmBrowserArrow(const PhraseController* from, PhraseController& to);

// A rhythm editor's drawn rhythm becomes rhythm. The editor's copy dates from the panel's build, so the
// arrow stays as it is now.
void TakeDrawnRhythm(PhraseController& rhythm, const PhraseController& drawn);

// What the user set about the pattern of from carried over to to, another rhythm generator taking its place:
// the length setting and the length it resolved to, scaling or repetition with their variations and the
// variations' random state, and the browser arrow.
void KeepRhythmPatternSettings(const PhraseController& from, PhraseController& to);
