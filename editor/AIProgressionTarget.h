#pragma once

#include "framework/PString.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

// What a chord progression request fills, shared between the panel that asked and the request: the request
// holds its own share, so a panel that closes while the reply is on its way leaves nothing behind that the
// reply could write into. The panel reads the result when the request's callback runs.
struct AIProgressionTarget
{
    ChordProgression progression;
    Scale scale;
    PString explanation; // the reply's explanation, when one was asked for
};
