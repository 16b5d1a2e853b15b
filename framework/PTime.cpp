#include "framework/PTime.h"

#include "platform/os/SystemTime.h"

int32_t SleepMicroseconds(int64_t micros)
{
    vq::os::SleepMicros(SleepMillisecondsFor(micros) * 1000);
    return 0;
}

int64_t SystemTimeMicros()
{
    return vq::os::SystemTimeMicros();
}
