#pragma once

// Lets the song model copy phrases of the phrase library (the chord tracks' "Chord Generator" phrase) and fit
// their "Rhythm Lab" rhythm to the song's time signature. Part of RegisterPhraseBuiltIns.
void InstallLibraryPhraseSource();
