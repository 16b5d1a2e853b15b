#include "standalone/audio/AlsaBackends.h"

#include "platform/audio/AlsaPcmOutput.h"
#include "standalone/audio/CSoundOut.h"
#include "standalone/audio/WASAPIOutput.h"

void AddAlsaBackends(AudioBackends& backends)
{
    auto devices = std::make_shared<vq::alsa::AlsaPcmDevices>();
    backends.blocking = std::make_unique<CSoundOut>(16, devices);
    backends.stream = std::make_unique<WASAPIOutput>(devices);
}
