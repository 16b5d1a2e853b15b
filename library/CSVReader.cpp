#include "library/CSVReader.h"
#include "framework/LocaleFreeNumbers.h"

#include <cctype>
#include <cstdlib>

namespace
{

bool IsCSVLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

CSVReader::CSVReader(const char* path)
{
    if (path == nullptr || fText.ReadFile(path, true, kMaxFileSize) != 0 || fText.Capacity() <= 1)
    {
        fError = -1;
        return;
    }
    const char* text = reinterpret_cast<const char*>(fText.Data());
    fEnd = text + fText.Capacity() - 1; // the added terminator is not text
    const char* p = text;
    while (p < fEnd && static_cast<unsigned char>(*p) >= 32)
        ++p;
    fHeader = PString(text, static_cast<int>(p - text));
    while (p < fEnd && static_cast<unsigned char>(*p) < 32)
        ++p;
    fPosition = p;
}

double CSVReader::ReadNumber()
{
    if (fPosition == nullptr) return 0;
    while (fPosition < fEnd && (*fPosition == ' ' || *fPosition == '\t'))
        ++fPosition;
    double value = 0;
    // strtod would step over a line end to the next line's number: a line that has run out reads 0.
    if (fPosition < fEnd && *fPosition != 0 && !std::isspace(static_cast<unsigned char>(*fPosition)))
    {
        char* after = nullptr;
        value = locale_free::ToDouble(fPosition, &after);
        if (after == fPosition) value = 0;
    }
    while (fPosition < fEnd && *fPosition != ',' && !IsCSVLineEnd(*fPosition))
        ++fPosition;
    if (fPosition < fEnd && *fPosition == ',') ++fPosition;
    return value;
}

bool CSVReader::NextLine()
{
    if (fPosition == nullptr || fPosition >= fEnd) return false;
    while (fPosition < fEnd && !IsCSVLineEnd(*fPosition))
        ++fPosition;
    while (fPosition < fEnd && static_cast<unsigned char>(*fPosition) < 32)
        ++fPosition;
    return fPosition < fEnd;
}
