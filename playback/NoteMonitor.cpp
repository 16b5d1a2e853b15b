#include "playback/NoteMonitor.h"

#include <atomic>

namespace
{
// Installed by a window thread while the audio thread reports: an atomic pointer, never a lock.
std::atomic<NoteMonitor> gNoteMonitor{nullptr};
} // namespace

void SetNoteMonitor(NoteMonitor monitor)
{
    gNoteMonitor.store(monitor, std::memory_order_release);
}

NoteMonitor GetNoteMonitor()
{
    return gNoteMonitor.load(std::memory_order_acquire);
}

void ReportToNoteMonitor(uint8_t status, uint8_t data1, uint8_t data2, int32_t trackId, int32_t value)
{
    if (NoteMonitor monitor = GetNoteMonitor()) monitor(status, data1, data2, trackId, value);
}
