#pragma once

#include "framework/TList.h"

class PhraseDef;
class PhraseInstance;

// Appends to target's notes a copy of every rendered note of the phrases, in list order, its start moved to
// the song position (phrase start + note start).
void CollectPhraseNotes(const TList<PhraseInstance*>& phrases, PhraseDef* target);
