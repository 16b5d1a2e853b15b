#include "standalone/sampling/PartialImport.h"

#include "framework/LocaleFreeNumbers.h"
#include "framework/PBuffer.h"
#include "library/CSVReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{

// A partial list text larger than this is refused as unreadable: no analysis writes one near it.
constexpr int64_t kMaxPartialTextSize = int64_t(8) << 20;

bool EndsWith(const char* path, const char* suffix)
{
    const size_t n = std::strlen(path);
    const size_t m = std::strlen(suffix);
    return n >= m && std::strcmp(path + n - m, suffix) == 0;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A zero byte inside the text ends its line too, so that the scan always moves on.
bool IsTextLineEnd(char c)
{
    return c == '\r' || c == '\n' || c == 0;
}

// A cursor over the text of a frame-format file.
class PartialTextScanner
{
public:
    PartialTextScanner(char* begin, char* end) : fAt(begin), fEnd(end) {}

    bool AtEnd() const { return fAt >= fEnd; }
    bool AtLineEnd() const { return fAt >= fEnd || IsTextLineEnd(*fAt); }
    std::string_view Rest() const { return {fAt, static_cast<size_t>(fEnd - fAt)}; }

    void SkipLine()
    {
        while (!AtLineEnd())
            ++fAt;
        while (fAt < fEnd && IsTextLineEnd(*fAt))
            ++fAt;
    }
    void SkipBlanks()
    {
        while (fAt < fEnd && IsBlank(*fAt))
            ++fAt;
    }
    void SkipBlanksAndLineEnds()
    {
        while (fAt < fEnd && (IsBlank(*fAt) || IsTextLineEnd(*fAt)))
            ++fAt;
    }
    // The number at the start of the token (0 when it is none), moving to the token's end.
    double Token()
    {
        double value = 0;
        if (!AtLineEnd() && !IsBlank(*fAt)) value = locale_free::ToDouble(fAt, nullptr);
        while (!AtLineEnd() && !IsBlank(*fAt))
            ++fAt;
        return value;
    }
    bool StartsWith(std::string_view prefix) const { return Rest().starts_with(prefix); }

private:
    char* fAt;
    char* fEnd;
};

} // namespace

int32_t ImportPartials(const char* path, TArray<time_frame>& frames, PString& error)
{
    if (path != nullptr && !EndsWith(path, ".csv") && !EndsWith(path, ".CSV") &&
        (EndsWith(path, ".txt") || EndsWith(path, ".TXT")))
        return ImportPartialsText(path, frames, error);
    return ImportPartialsCSV(path, frames, error);
}

int32_t ImportPartialsCSV(const char* path, TArray<time_frame>& frames, PString& error)
{
    CSVReader reader(path);
    if (reader.Error() != 0)
    {
        error = "Could not open CSV file!";
        return -1;
    }
    frames.MakeEmpty();
    frames.Add(time_frame());
    if (reader.Header().IsEmpty())
    {
        error = "File is not CSV file!";
        return -1;
    }
    const TArray<PString> columns = reader.Header().Split(',');
    const int n = columns.CountItems();
    const int used = std::min(n, 3);
    const bool degrees = n >= 3 && columns.begin()[2].Contains("deg");
    const bool decibels = n >= 1 && columns.begin()[n == 1 ? 0 : 1].Contains("dB");

    TArray<partial_point>& points = frames.begin()[0].points;
    float harmonic = 1.0f;
    while (!reader.AtEnd())
    {
        const auto first = static_cast<float>(reader.ReadNumber());
        switch (used)
        {
        case 1:
            points.Add({harmonic, first, 0});
            break;
        case 2:
            points.Add({first, static_cast<float>(reader.ReadNumber()), 0});
            break;
        case 3:
        {
            const auto amplitude = static_cast<float>(reader.ReadNumber());
            const auto phase = static_cast<float>(reader.ReadNumber());
            points.Add({first, amplitude, degrees ? phase * 0.0027777778f : phase * 0.15915494f});
            break;
        }
        default:
            break;
        }
        harmonic += 1.0f;
        if (!reader.NextLine()) break;
    }
    if (decibels)
    {
        float loudest = -1000;
        for (const partial_point& point : points)
            loudest = std::max(loudest, point.ampl);
        for (partial_point& point : points)
        {
            const float relative = point.ampl - loudest;
            point.ampl = relative > -120 ? std::pow(10.0f, relative / 20) : 0.0f;
        }
    }
    return 0;
}

int32_t ImportPartialsText(const char* path, TArray<time_frame>& frames, PString& error)
{
    PBuffer file;
    if (path == nullptr || file.ReadFile(path, true, kMaxPartialTextSize) != 0)
    {
        error = "Could not load text file!";
        return -1;
    }
    char* begin = reinterpret_cast<char*>(file.MutableData());
    char* end = begin + file.Capacity() - 1; // before the added terminator
    const std::string_view text(begin, static_cast<size_t>(end - begin));
    if (text.starts_with("par-text-partials-format"))
    {
        error = "par-text-partials-format is not supported. You can load only par-text-frame-format";
        return -1;
    }
    if (!text.starts_with("par-text-frame-format"))
    {
        error = "Unknown text file format";
        return -1;
    }
    // Decimal commas become points.
    for (char* p = begin + 1; p < end; ++p)
        if (*p == ',' && p[-1] >= '0' && p[-1] <= '9') *p = '.';

    PartialTextScanner scan(begin, end);
    scan.SkipLine(); // the format line
    scan.SkipLine(); // the point type
    for (const std::string_view heading : {"partials-count ", "frame-count ", "frame-data"})
    {
        if (!scan.StartsWith(heading))
        {
            error = "Text file format error";
            return -1;
        }
        scan.SkipLine();
    }
    for (;;)
    {
        scan.SkipBlanksAndLineEnds();
        if (scan.AtEnd()) break;
        time_frame frame;
        frame.time = static_cast<float>(scan.Token());
        scan.SkipBlanks();
        scan.Token(); // the point count, which the points themselves tell
        scan.SkipBlanks();
        // A frame line that ends after its count has no points (rather than taking the next line's).
        while (!scan.AtLineEnd())
        {
            scan.Token(); // the partial's index
            scan.SkipBlanks();
            if (scan.AtLineEnd()) break;
            const auto frequency = static_cast<float>(scan.Token());
            scan.SkipBlanks();
            if (scan.AtLineEnd()) break;
            const auto amplitude = static_cast<float>(scan.Token());
            frame.points.Add({frequency, amplitude, 0});
            if (scan.AtLineEnd()) break;
            // A blank after the amplitude carries the frame on, into the next line if need be.
            scan.SkipBlanksAndLineEnds();
        }
        frames.Add(std::move(frame));
    }
    return 0;
}
