#pragma once

#include "model/controller/PhraseController.h"
#include "model/controller/TrackRange.h"

class PhraseInstance;
class RenderContext;

// "Percussion Generator": every unmuted drum row runs its own rhythm generator over the phrase length and
// its hits, each given the row's drum note (or chord or bass note), are merged into one note list.
void RunPercussionGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context);

// Renders one row into the note list of target's definition.
void RunPercussionTrack(PhraseInstance& target, RenderContext& context,
                        const PhraseController::PercussionTrackInfo& track);
