#pragma once

class BasicChord;

// The chord as an acoustic guitar plays it: out becomes a copy of chord whose notes are, for each string its
// fingering plays, the open pitch of the string in standard tuning (40 45 50 55 59 64) plus the fret. The
// copy holds them as absolute pitches without a voicing, so resolving its notes again keeps them. Without a
// fingering (or a played string) out is a plain copy. chord's fingering cache is filled on the way.
void ApplyGuitarVoicing(BasicChord& chord, BasicChord* out);
