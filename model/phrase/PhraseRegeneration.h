#pragma once

#include <cstdint>
#include <vector>

class BasicChord;
struct GrooveSettings;
class PhraseController;
class PhraseDef;
class PhraseInstance;
class PhraseNoteList;
class RenderContext;
class Track;

// Helpers of the regeneration stages of PhraseInstance (Regenerate, PrepareEditNotes, RegenerateRhythm,
// RunVariations), and the hooks through which they reach the track, the song and the feel transforms.
namespace regeneration
{
// A note generator with this controller flag runs on a percussion track whatever the phrase's name.
inline constexpr uint32_t kRunsOnPercussion = 0x1000000;
// The track type of a percussion track.
inline constexpr int32_t kPercussionTrackType = 1;

// Whether the definition's generators must run before its notes are used: the notes are marked for
// regeneration (0x200) or the instance asks for a run (0x1000), or the rhythm generator needs a run.
bool NeedsGeneratorRun(const PhraseDef& def);

// Whether a generated phrase on a track of percussionTrack plays its rhythm on middle C instead of running
// its note generator: on a percussion track, unless the phrase is one of the percussion-aware ones by name
// or (with consultGeneratorFlag) its note generator carries kRunsOnPercussion.
bool PlaysRhythmOnly(const PhraseDef& def, bool percussionTrack, bool consultGeneratorFlag);
// The definition's notes become its rhythm as absolute notes of pitch 60 without offsets.
void PlayRhythmAsNotes(PhraseDef& def);

// The octaves in which chord tone `tone` sounds under the chord's voicing table, the base octave first;
// empty when the table does not place that tone.
std::vector<int> VoicingOctaves(const BasicChord& chord, int tone);

// Whether following source links from instance comes back to instance.
bool GhostChainLoops(const PhraseInstance& instance);
// Drops instance's source link when its ghost chain comes back to it, so no stage follows it for ever.
// Whether a link was dropped.
bool BreakGhostLoop(PhraseInstance& instance);

// Fits a freshly generated rhythm to length (stretch, crop or repeat), as the rhythm generator's settings
// say. With recordLength the rhythm's own length becomes the generator's resolved length
// (rhythm_length_fixed); its length setting (rhythm_length) is never touched. Clears the generator's
// kNeedsRun only with clearNeedsRun.
void FitRhythmToLength(PhraseController& generator, PhraseNoteList& rhythm, int32_t length,
                       bool clearNeedsRun, bool recordLength);

// ---- hooks into the track, the song and the feel transforms
// The track's render context for instance at the song fragment under its start; null: use a local one.
RenderContext* TrackRenderContextFor(PhraseInstance& instance);
// The track's type (kPercussionTrackType for drums); 0 without a track.
int32_t TrackType(const Track* track);
// Whether track has not been rendered yet in the current pass.
bool TrackAwaitsRendering(const Track* track);
// Puts instance on its track's list of instances waiting for their sources.
void AddToWaitingForSource(Track* track, PhraseInstance& instance);
// Applies the groove settings' feel to rhythm.
void ApplyGroove(PhraseNoteList& rhythm, const GrooveSettings& groove);
// Repeats rhythm from its length up to length with the generator's repeat variation. Whether it did so;
// on false the caller repeats it plainly.
bool ApplyRepeatVariation(PhraseController& generator, PhraseNoteList& rhythm, int32_t length);
} // namespace regeneration
