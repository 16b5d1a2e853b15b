#pragma once

// Lets the variation rows show a drop field for a melody phrase parameter: a dropped phrase (or MIDI file)
// becomes the controller's attached phrase. Idempotent.
void InstallVariationPhraseField();
