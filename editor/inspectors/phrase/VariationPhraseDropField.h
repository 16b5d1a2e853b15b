#pragma once

// Lets the variation rows show drop fields: for a melody phrase parameter a dropped phrase (or MIDI file)
// becomes the controller's attached phrase, for a rhythm parameter its rhythm. Idempotent.
void InstallVariationPhraseField();
