#pragma once

class PhraseInstance;

// The two phrases a morpher (the transition generator) bridges. Its note generator keeps them in the points
// of its first parameter's envelope: the first point stands for the source, the second for the target (the
// first again when the envelope has one point). The track sets them when it checks its phrase list; they are
// not stored with the controller, so a loaded song gets them back from that check.
struct MorphSources
{
    const PhraseInstance* source = nullptr;
    const PhraseInstance* target = nullptr;
};

// Points the morpher's envelope at from and to (either may be null), giving the envelope the two points it
// needs when it has fewer. Nothing for a phrase without a note generator or parameters.
void SetMorphSources(PhraseInstance& morpher, const PhraseInstance* from, const PhraseInstance* to);

// The phrases the envelope points stand for, as they are; the caller checks that they still belong to the
// track before following them.
MorphSources GetMorphSources(const PhraseInstance& morpher);
