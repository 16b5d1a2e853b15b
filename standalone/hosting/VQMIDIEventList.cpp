#include "standalone/hosting/VQMIDIEventList.h"

#include <algorithm>

void VQMIDIEventList::RemoveFirst()
{
    if (fHead < fEvents.size()) ++fHead;
    // Emptied by the drain: start at the front again, keeping the room.
    if (fHead == fEvents.size())
    {
        fEvents.clear();
        fHead = 0;
    }
}

void VQMIDIEventList::RemoveAll()
{
    fEvents.clear();
    fHead = 0;
}

void VQMIDIEventList::RemoveAfter(int64_t time)
{
    const auto from = std::upper_bound(fEvents.begin() + static_cast<std::ptrdiff_t>(fHead), fEvents.end(),
                                       time, [](int64_t t, const VQMIDIEvent& e) { return t < e.time; });
    fEvents.erase(from, fEvents.end());
    if (fHead >= fEvents.size()) RemoveAll();
}

bool VQMIDIEventList::Insert(const VQMIDIEvent& event)
{
    PAutoLock hold(fLock);
    if (!hold) return false;
    if (fHead > 0 && fEvents.size() == fEvents.capacity())
    {
        fEvents.erase(fEvents.begin(), fEvents.begin() + static_cast<std::ptrdiff_t>(fHead));
        fHead = 0;
    }
    const auto at = std::upper_bound(fEvents.begin() + static_cast<std::ptrdiff_t>(fHead), fEvents.end(),
                                     event.time, [](int64_t t, const VQMIDIEvent& e) { return t < e.time; });
    fEvents.insert(at, event);
    return true;
}
