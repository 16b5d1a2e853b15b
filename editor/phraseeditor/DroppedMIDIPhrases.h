#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class MIDICCCurve;
class MIDICCCurveList;
class PhraseInstance;
class Song;
class Track;
class UIElementWindow;

// What becomes of the phrases of a MIDI file dropped on a lane or a view: taken out of the file's song, given
// its controller curves and the import options' choices, and cut to the silence the file's tracks share.
namespace dropped_midi
{
// A copy of the first phrase of the first of the song's first tracks that holds one (with onlyTrack, of that
// track only), with the track's curves, in no track; null when none holds one.
std::unique_ptr<PhraseInstance> FirstImportedPhrase(Song* song, int onlyTrack = -1);
// The same for that track of a dropped file; null when the track has none.
std::unique_ptr<PhraseInstance> ImportedPhraseOf(Song* imported, int track);
// The controller curves the file's track plays under the phrase become the phrase's own (ticks from its
// start): a phrase moved or copied in the lane takes them along. A curve that set its value before the phrase
// starts keeps that value at the phrase's start.
void CopyImportedCurvesOf(const Track& track, PhraseInstance& phrase);
// Every point ticks earlier; those before 0 go, the last of them leaving its value at 0 when no point lies
// there.
void ShiftCurveEarlier(MIDICCCurve& curve, int32_t ticks);
// The options' choices for a phrase of a dropped file: its controller curves kept or not, the key-switch
// notes locked, and with trim its silence before the first beat cut.
void ApplyMIDIImportChoices(PhraseInstance& phrase, bool trim);
// The silence a dropped file's tracks share: the whole quarters from origin to the earliest first note of the
// phrases (each at its start); 0 without notes.
int32_t SharedSilence(const std::vector<const PhraseInstance*>& phrases, int32_t origin = 0);
// Cuts that many ticks of silence from the front of a dropped file's phrase placed at its start: the phrase
// starts earlier while it can, then its notes and curves move earlier and it gets shorter by the rest (never
// shorter than its last note, rounded up to a quarter).
void CutImportedSilence(PhraseInstance& phrase, int32_t ticks);
// Cuts that many ticks of silence from the front of a dropped file's phrase where it stands (a preview in its
// lane): its notes and curves move earlier and it gets shorter, as above. With earlier, the phrase itself
// starts that much earlier first (a track that starts later than the others loses their silence so).
void CutSilenceInPlace(PhraseInstance& phrase, int32_t ticks, int32_t earlier = 0);
// When the options ask for controller lanes: one shown lane in the track for each of the curves' controllers
// it has none of yet. True when one was added.
bool AddImportedControllerLanes(Track& track, const MIDICCCurveList* curves);
// Asks the window to offer a longer composition for a dropped phrase that ends at end ("audio" or "MIDI").
void AskToExtendComposition(UIElementWindow* window, int32_t end, const char* kind);
} // namespace dropped_midi
