#pragma once

// Lets the song model copy phrases of the phrase library (the chord tracks' "Chord Generator" phrase). Part
// of RegisterPhraseBuiltIns.
void InstallLibraryPhraseSource();
