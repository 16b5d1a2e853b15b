#pragma once

#include <vector>

class PhraseInstance;

// The order of a run of phrases: earlier start first, then the shorter phrase. -1, 0 or 1.
int ComparePhraseInstancesByStart(PhraseInstance* a, PhraseInstance* b);

// Sorts the phrases, then transposes every phrase between the first and the last (in voicing mode
// transposeMode) so that its highest note comes nearest a straight line from the first phrase's highest
// note to the last one's, each phrase under the harmony at its own place. Fewer than three phrases, or a
// first and last that start together, change nothing. Whether a phrase was transposed.
bool AutoTransposeSelectedPhrases(std::vector<PhraseInstance*>& phrases, int transposeMode);
