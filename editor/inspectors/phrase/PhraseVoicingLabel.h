#pragma once

#include "framework/PString.h"

class PhraseInstance;

// The part of a voicing text before its first '@', which is what the user sees.
PString VoicingNamePart(const PString& text);
// What the phrase inspector shows of a phrase's voicing: where it comes from, or the voicing's name.
PString PhraseVoicingLabel(const PhraseInstance& phrase);
