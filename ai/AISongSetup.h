#pragma once

#include "framework/PString.h"
#include "framework/TArray.h"
#include "model/song/TimeSignature.h"

#include <cstdint>

class Scale;
class Song;
class SongFragment;

// What the set-up of a new composition by the language model does to the song: the parts and lines of a
// structure reply, and the keys and progressions of the progression replies. The editor asks the questions
// and installs the song; these build it.

// One structure item, "verse, 16, 4/4".
struct ai_structure_item
{
    PString name;
    int32_t bars = 4;
    TimeSignature signature = TimeSignature::FourFour();
};

// Bars are read as written, up to kMaxAIStructureBars; a structure holds at most kMaxAIStructureItems parts.
inline constexpr int32_t kMaxAIStructureBars = 4096;
inline constexpr int kMaxAIStructureItems = 256;
ai_structure_item ReadAIStructureItem(const PString& item);
// Bars in one line of a part of that many bars.
int32_t AIBarsPerLine(int32_t bars);
// A bar of the signature in ticks; 256 for a numerator outside 1..16.
int32_t AIBarTicks(const TimeSignature& signature);
// The default progression of a new line.
inline constexpr const char* kAIDefaultLineProgression = "I IIm IV V7";

// Replaces the song's parts by one part per item, each with its lines and the default progression; the names
// of the parts go into unitNames once each, in order of first appearance.
void ApplyAIStructure(Song& song, const TArray<PString>& items, TArray<PString>& unitNames);
// One progression for every line: the key from the first item (taken out), unless useScale, which puts the
// suggestion scale in the root instead.
void ApplyAIProgression(Song& song, TArray<PString> items, bool useScale, const Scale& suggestionScale);
// One key and progression per structure unit: item 2i the scale, item 2i + 1 the chords of unit i.
void ApplyAIVerseProgressions(Song& song, const TArray<PString>& items, const TArray<PString>& unitNames);

// A track's name from its function: every word capitalised ("SYNTHESIZER pad" gives "Synthesizer Pad").
PString AITrackName(const char* function);
// Whether a track of that function plays percussion (case-sensitive, as the reply wrote it).
bool IsAIPercussionTrack(const char* function);
// The sound font and preset of a track function; false when no keyword matches.
bool AIInstrumentForTrackFunction(const char* function, PString* soundFont, PString* preset);
