#pragma once

#include "library/Instrument.h"

#include <cstdint>

class UIWindowBase;

// Asks in window for the name of a new instrument preset and saves a running hosted instance's state under
// it ('VSTa' of the track inspector and of the instrument selectors). kind: the instrument's kind (VST3 or
// VST2); channel: kept with the state. Nothing for another kind, no instance or no window.
void AskToSaveHostedState(UIWindowBase* window, int32_t kind, instrument_id instance, int32_t channel);
