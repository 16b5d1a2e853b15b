#pragma once

#include "standalone/audio/AudioBackends.h"

#include <functional>

// The audio back-ends the program's device engine is made with. Each Linux driver adds itself here: the JACK
// dispatcher as the callback driver, ALSA blocking writes, the event-driven ALSA PCM stream. A back-end not
// built yet stays empty, and its host API then lists no devices.
AudioBackends MakeAudioBackends();

// Tests (and a build with other drivers) replace the factory; an empty one restores the built-in.
using AudioBackendFactory = std::function<AudioBackends()>;
void SetAudioBackendFactory(AudioBackendFactory factory);
