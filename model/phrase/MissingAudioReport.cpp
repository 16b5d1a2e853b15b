#include "model/phrase/MissingAudioReport.h"

#include "framework/PString.h"

#include <mutex>

namespace
{

// The report is shown to the user whole; a composition naming thousands of missing files (or a damaged one
// naming the same file over and over) must not grow it without end.
constexpr size_t kMaxReportBytes = 64 * 1024;

std::mutex& ReportLock()
{
    static std::mutex lock;
    return lock;
}

std::string& Report()
{
    static std::string report;
    return report;
}

} // namespace

void AppendMissingAudioFile(const char* path)
{
    const PString line = PString::Format("Audio file not found:\n%s\n", path != nullptr ? path : "");
    std::lock_guard<std::mutex> lock(ReportLock());
    if (Report().size() + static_cast<size_t>(line.Length()) > kMaxReportBytes) return;
    Report().append(line.String(), static_cast<size_t>(line.Length()));
}

void ClearMissingAudioReport()
{
    std::lock_guard<std::mutex> lock(ReportLock());
    Report().clear();
}

std::string GetMissingAudioReport()
{
    std::lock_guard<std::mutex> lock(ReportLock());
    return Report();
}
