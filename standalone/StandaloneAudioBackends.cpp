#include "standalone/StandaloneAudioBackends.h"

#include <mutex>

namespace
{

std::mutex gFactoryMutex;
AudioBackendFactory gFactory; // guarded by gFactoryMutex

AudioBackends BuiltInAudioBackends()
{
    AudioBackends backends;
    // backends.asio: the JACK dispatcher (ASIODispatch over the JACK AsioLikeDriver).
    // backends.blocking: ALSA blocking writes.
    // backends.stream: the ALSA PCM stream, shared and exclusive.
    return backends;
}

} // namespace

AudioBackends MakeAudioBackends()
{
    AudioBackendFactory factory;
    {
        std::lock_guard lock(gFactoryMutex);
        factory = gFactory;
    }
    return factory ? factory() : BuiltInAudioBackends();
}

void SetAudioBackendFactory(AudioBackendFactory factory)
{
    std::lock_guard lock(gFactoryMutex);
    gFactory = std::move(factory);
}
