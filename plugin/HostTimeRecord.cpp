/*
 * Copies the host's time info into the record that the transport followers read, and derives the
 * flags from it.
 */
#include "plugin/HostTimeRecord.h"

#include "platform/vst/PlugTimeInfo.h"

host_time_record MakeHostTimeRecord(const ITimeInfo& info, int32_t hostIdentifier)
{
    host_time_record record;
    record.samplePosition = info.samplePos;
    record.ppqPosition = info.ppqPos;
    record.tempo = info.tempo;
    record.lastBarStart = info.lastBar;
    record.cycleStart = info.cycleStart;
    record.cycleEnd = info.cycleEnd;
    record.numerator = info.numerator;
    record.denominator = info.denominator;
    record.hostIdentifier = hostIdentifier;
    using namespace host_time_flag;
    int32_t flags = 0;
    if (info.transportIsRunning) flags |= kPlaying;
    if (info.transportLoopEnabled) flags |= kCycleActive;
    // A negative value is still copied but its flag stays clear. Zero counts as valid here, for
    // the bar and for the cycle, while tempo and signature must be above 0.
    if (info.ppqPos >= 0) flags |= kPPQValid;
    if (info.tempo > 0) flags |= kTempoValid;
    if (info.lastBar >= 0) flags |= kBarValid;
    if (info.cycleStart >= 0 && info.cycleEnd >= 0) flags |= kCycleValid;
    if (info.numerator > 0 && info.denominator > 0) flags |= kTimeSigValid;
    record.flags = flags;
    return record;
}
