#pragma once

#include "framework/PString.h"
#include "framework/TArray.h"
#include "model/phrase/PhraseDef.h"

#include <cstdint>
#include <memory>

// The note mode of phrases in replies: how the note words of a phrase item are meant.
enum RelativeMode : int
{
    kScaleRelative = 0,
    kChordRelative = 3,
    kAbsoluteNotes = 6,
};

// What a reply may put into one phrase item before the rest is dropped: a reply is outside input, and a
// phrase of a million notes or one starting years into the song helps nobody.
inline constexpr int kMaxReplyPhraseNotes = 4096;
// Starts and lengths beyond this (1024 bars of 4/4) are dropped as absurd.
inline constexpr int32_t kMaxReplyPhraseTicks = 1024 * 1024;

// Reading the '|' parts of one phrase item of a reply into a new phrase.
struct ReplyPhraseBuilder
{
    ReplyPhraseBuilder(PhraseDef* phrase, RelativeMode mode) : phrase(phrase), mode(mode) {}

    PhraseDef* phrase;
    int32_t position = 0; // the running position, ticks
    int32_t origin = 0;   // the start of the first note, which becomes 0
    RelativeMode mode;
    // Notes that were left out: a pitch outside 0-127, a length not above 0, a start out of range, or past
    // kMaxReplyPhraseNotes.
    int dropped = 0;
};

// A new phrase from the parts of a phrase item, in the given note mode; owned by the caller. The dropped
// count, when asked for, says how many notes were left out.
std::unique_ptr<PhraseDef> CreatePhraseFromReplyItem(const TArray<PString>& parts, RelativeMode mode,
                                                     int* dropped = nullptr);
// Appends the notes of one part, or applies its bend to the last note.
void ReadReplyNotePart(ReplyPhraseBuilder& state, const PString& part);
// A duration word in ticks (256 a beat); 0 for anything that is no duration.
int ParseReplyDuration(const char* word);
// A pitch word: a MIDI number or a note name (C4 = 60, a name without octave from C5).
int16_t ParseReplyPitch(const char* word);
