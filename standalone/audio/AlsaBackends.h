#pragma once

#include "standalone/audio/AudioBackends.h"

// Puts the two ALSA back-ends into backends: blocking writes for "ALSA" and the event-driven streams for
// "ALSA Shared" and "ALSA Exclusive", both on the system's PCMs. The callback driver is left as it is.
void AddAlsaBackends(AudioBackends& backends);
