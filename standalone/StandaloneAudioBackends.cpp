#include "standalone/StandaloneAudioBackends.h"

#include "standalone/audio/ASIODispatch.h"
#include "standalone/audio/AlsaBackends.h"

#include <mutex>

namespace
{

std::mutex gFactoryMutex;
AudioBackendFactory gFactory; // guarded by gFactoryMutex

AudioBackends BuiltInAudioBackends()
{
    AudioBackends backends;
    // JACK as the callback driver: listed only while a server runs (the dispatcher asks it at attach).
    backends.asio = ASIODispatch::AsFunction(MakeJackDispatch());
    AddAlsaBackends(backends);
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
