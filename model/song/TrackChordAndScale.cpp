#include "model/song/Track.h"

#include "model/phrase/PitchResolution.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TrackLineWalk.h"
#include "theory/BasicChord.h"
#include "theory/GuitarVoicing.h"
#include "theory/Scale.h"

#include <cstdint>

namespace
{
constexpr int32_t kClosedVoicing = 0;
constexpr int32_t kGuitarVoicing = 1;
constexpr int32_t kPresetVoicing = 2;

void ApplyPreset(BasicChord& chord, const PString& preset, bool asPattern)
{
    if (asPattern)
        chord.SetVoicingPattern(preset);
    else
        chord.SetVoicing(preset);
}
} // namespace

void Track::VoiceChordForGuitar(BasicChord& chord, const Scale& scale)
{
    // The fingering is looked up from the chord's notes under the scale.
    chord.CalculateNotes(&scale);
    ApplyGuitarVoicing(chord, &chord);
    chord.ClearVoicing();
}

bool Track::FollowsOtherMasterTrack() const
{
    if (song == nullptr) return false;
    return (masterTrack == 1 && song->activeMasterTrack != 0) ||
           (masterTrack == 2 && song->activeMasterTrack != 1);
}

SongFragment* Track::FindRenderLine(int32_t tick, bool otherMasterTrack)
{
    if (song == nullptr || song->rootFragment == nullptr) return nullptr;
    song->UpdateStructure();
    SongFragment* line = SongFragment::FindFragmentAt(tick, song->rootFragment, -1, otherMasterTrack);
    if (line == nullptr && tick < 0)
        line = SongFragment::FindFragmentAt(0, song->rootFragment, -1, otherMasterTrack);
    if (line != nullptr) song->currentFragment = line;
    return line;
}

SongFragment* Track::FindRenderLineNear(int32_t tick, SongFragment* near)
{
    if (song == nullptr || song->rootFragment == nullptr) return nullptr;
    // A merge or new positions may free or move the fragment near points at.
    if (song->mergePending != 0 || song->positionsStale != 0) near = nullptr;
    song->UpdateStructure();
    SongFragment* line = SongFragment::FindDeepestNear(tick, song->rootFragment, near);
    if (line == nullptr && tick < 0) line = SongFragment::FindFragmentAt(0, song->rootFragment, -1, false);
    if (line != nullptr) song->currentFragment = line;
    return line;
}

void Track::GetChordAndScale(BasicChord& chord, Scale& scale, SongFragment* line, PhraseInstance* p)
{
    const bool mode = FollowsOtherMasterTrack();

    bool live = false;
    if (song != nullptr && song->liveChordSwitch != 0)
    {
        song->GetHeldLiveChord(&chord);
        live = !chord.intervals.IsEmpty();
    }
    if (!live) chord = line != nullptr ? *line->GetChord() : SongFragment::DefaultChord();
    scale = line != nullptr ? *line->GetScale(mode ? 1 : 0) : SongFragment::DefaultScale();

    if (p != nullptr)
    {
        if (p->use_own_scale != 0) scale = p->own_scale;
        if (p->use_own_chord != 0) chord = p->own_chord;
        if ((p->definition.flags & PhraseDef::kAutoScale) != 0)
        {
            chord.CalculateNotes(&scale);
            scale.SetFromChord(&chord);
        }

        if (p->voicing_source == PhraseInstance::kVoicingOwn)
        {
            if (p->voicing_kind == kClosedVoicing)
                chord.ClearVoicing();
            else if (p->voicing_kind == kGuitarVoicing)
                VoiceChordForGuitar(chord, scale);
            else
                ApplyPreset(chord, p->voicing_name, p->voicing_apply_on_chord != 0);
        }
        else if (p->voicing_source == PhraseInstance::kVoicingTrack && useMasterVoicing != 1)
        {
            // A track value other than 0 and 1 leaves the chord as the line has it.
            if (useMasterVoicing == 0)
            {
                if (voicingKind == kClosedVoicing)
                    chord.ClearVoicing();
                else if (voicingKind == kGuitarVoicing)
                    VoiceChordForGuitar(chord, scale);
                else if (voicingKind == kPresetVoicing)
                    ApplyPreset(chord, voicingPreset, applyVoicingOnChord != 0);
            }
        }
        else if (type == kTypeGuitarChords)
        {
            VoiceChordForGuitar(chord, scale);
        }
        else if (applyVoicingOnChord != 0 || p->voicing_apply_on_chord != 0)
        {
            const PString own = chord.voicingPattern;
            if (!own.IsEmpty()) chord.SetVoicingPattern(own);
        }
    }
    chord.CalculateNotes(&scale);
}

void Track::RecalculatePitches()
{
    if (song == nullptr) return;
    // The chords may have changed since the last rendering: the locked phrases lead from them as they are.
    fLedChordsValid = false;
    const bool mode = FollowsOtherMasterTrack();
    BasicChord chord;
    Scale scale;
    for (PhraseInstance* p : phrases)
    {
        if (p == nullptr) continue;
        bool reset = false;
        track_lines::ForEachLineOf(
            *this, *p, mode,
            [&](SongFragment& line, int from, int length)
            {
                if (!reset)
                {
                    p->rendered_highest = PhraseInstance::kEmptyRangeHighest;
                    p->rendered_lowest = PhraseInstance::kEmptyRangeLowest;
                    reset = true;
                }
                GetChordAndScale(chord, scale, &line, p);
                // Each line's part is resolved with that line's chord; a locked phrase then voices it
                // nearest the chord led before it.
                p->CalculateNotePitches(from, length, &chord, &scale, true, false, false);
                if (p->lock_to_scale != PhraseInstance::kLockOff)
                    p->ApplyLockToScale(from, length, &chord, &scale, LedChordBefore(line));
            });
    }
}
