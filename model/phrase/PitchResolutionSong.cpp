/*
 * Turns a phrase's note event into a pitch, using the chord and scale in force at the event's
 * position in the song. Both PhraseInstance methods share one resolver and differ only in whether
 * the chord is first extended to a thirteenth. Chord changes are made on a local copy, but
 * resolving also calls UpdateStructure on the song, even though the methods are const.
 */
#include "model/phrase/PhraseInstance.h"

#include "model/phrase/PitchResolution.h"
#include "model/phrase/PitchResolutionDetail.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/GuitarVoicing.h"
#include "theory/Scale.h"

#include <array>

using namespace pitch_resolution;

namespace
{
constexpr int kDefaultChordOctave = 5;

struct Extension
{
    int degree;
    std::array<int, 3> intervals; // tried in order; 0 ends a shorter list
};

// The tones that make a chord a thirteenth chord, each in the forms tried against the scale.
constexpr std::array<Extension, 4> kExtensions = {{
    {7, {10, 11, 0}},
    {9, {14, 13, 15}},
    {11, {17, 16, 18}},
    {13, {21, 20, 22}},
}};

// Returns 0 when the event or any needed song data is missing, so callers can't tell that from a
// real result of 0.
int16_t ResolveInSong(const PhraseInstance& instance, const PhraseNoteEvent* event, bool extended)
{
    if (event == nullptr) return 0;
    if (KindOf(event->flags) == NoteKind::kAbsolute)
    {
        // Absolute notes need no chord, so they resolve even without a track or song.
        const int shift = instance.transpose_mode == 0 ? 0 : ClampAmount(instance.transpose_amount);
        return static_cast<int16_t>(event->note_index + shift);
    }
    Track* track = instance.track;
    Song* song = track != nullptr ? track->GetSong() : nullptr;
    if (song == nullptr) return 0;

    song->UpdateStructure();
    // Event starts are relative to the instance: 960 plus 240 gives tick 1200.
    const int32_t tick = static_cast<int32_t>(static_cast<int64_t>(instance.start) + event->start);
    SongFragment* fragment = song->GetFragmentAt(tick, -1);
    if (fragment == nullptr) fragment = song->GetFragmentAtClamped(tick, -1);
    if (fragment == nullptr) return 0;
    const BasicChord* chordInForce = fragment->GetChord();
    const Scale* scale = fragment->GetScale(0);
    if (chordInForce == nullptr || scale == nullptr) return 0;

    // The copy keeps the extension, voicing and octave changes below out of the fragment's chord.
    BasicChord chord(*chordInForce);
    if (extended) ExtendToThirteenth(chord, *scale);
    const bool guitar = TrackUsesOwnGuitarVoicing(track);
    if (guitar)
    {
        // A second copy keeps the voicing's input separate from the chord it writes to.
        BasicChord plain(chord);
        ApplyGuitarVoicing(plain, &chord);
    }
    else if (chord.octave < 0 && chord.kind == 0)
    {
        chord.octave = kDefaultChordOctave;
    }
    PhraseNoteEvent probe(*event);
    return probe.CalculatePitch(&chord, scale, !guitar, false, instance.transpose_mode,
                                instance.transpose_amount, true);
}
} // namespace

// Degrees already present are kept, and one with no form in the scale is skipped. With root 0 and
// scale notes 0, 2, 4, 5, 7, 9, 11, a missing seventh rejects 10 and adds 11.
void pitch_resolution::ExtendToThirteenth(BasicChord& chord, const Scale& scale)
{
    if (chord.degreeMode != 0) chord.ResolveScaleDegree(&scale);
    const int root = chord.root + chord.rootAlteration;
    for (const Extension& extension : kExtensions)
    {
        if (chord.HasDegree(extension.degree)) continue;
        for (int interval : extension.intervals)
        {
            if (interval == 0 || !scale.ContainsNote(root + interval)) continue;
            chord.AddInterval(interval);
            BasicChord named;
            IdentifyChord(chord, &named, false);
            // Only the name is taken: an identification on another root would move the notes.
            if (named.root == chord.root && named.intervals == chord.intervals)
            {
                chord.name = named.name;
                chord.shortNames = named.shortNames;
            }
            // At most one form is added per degree.
            break;
        }
    }
}

int16_t PhraseInstance::CalculateEventPitch(const PhraseNoteEvent* event) const
{
    return ResolveInSong(*this, event, false);
}

int16_t PhraseInstance::CalculateEventPitchExtended(const PhraseNoteEvent* event) const
{
    return ResolveInSong(*this, event, true);
}
