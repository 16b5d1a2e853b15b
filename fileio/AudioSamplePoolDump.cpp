#include "fileio/AudioFile.h"
#include "fileio/AudioSamplePool.h"

PString AudioSamplePool::Dump()
{
    std::lock_guard<std::mutex> lock(fLock);
    PString text("AudioCache Dump:\n");
    for (const Entry& entry : fEntries)
    {
        text += PString::Format("id=%d  file=%s  ref=%d\n", entry.id, entry.name.String(),
                                static_cast<int>(entry.clip.use_count()));
        if (entry.clip != nullptr)
        {
            text += entry.clip->Dump();
            text += "\n";
        }
        else
            text += "   audio: null\n";
        if (entry.peakEnvelope != nullptr)
        {
            text += entry.peakEnvelope->Dump();
            text += "\n";
        }
        else
            text += "   audio_envelope: null\n";
    }
    return text;
}
