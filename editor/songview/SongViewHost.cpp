#include "editor/songview/SongViewHost.h"

#include "platform/os/SystemTime.h"

int64_t StandaloneSongViewHost::NowMicros()
{
    return vq::os::MonotonicMicros();
}

void StandaloneSongViewHost::WaitMicros(int64_t micros)
{
    // Short slices, so that closing the view does not wait out a whole poll.
    const int64_t end = vq::os::MonotonicMicros() + micros;
    while (!IsClosing())
    {
        const int64_t left = end - vq::os::MonotonicMicros();
        if (left <= 0) return;
        vq::os::SleepMicros(left < 4000 ? left : 4000);
    }
}
