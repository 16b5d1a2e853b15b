#include "framework/LocaleFreeNumbers.h"

#include <cstdlib>
#include <locale.h>

namespace
{
// Made once and never freed: every thread may use it until the process ends.
locale_t CNumericLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
} // namespace

namespace locale_free
{
// Should the C locale not be had (out of memory at the first call), the process's own reading is the best
// left.
double ToDouble(const char* text, char** end)
{
    const locale_t c = CNumericLocale();
    return c != nullptr ? strtod_l(text, end, c) : std::strtod(text, end);
}

float ToFloat(const char* text, char** end)
{
    const locale_t c = CNumericLocale();
    return c != nullptr ? strtof_l(text, end, c) : std::strtof(text, end);
}

NumericScope::NumericScope() : fPrevious(CNumericLocale() != nullptr ? uselocale(CNumericLocale()) : nullptr)
{
}

NumericScope::~NumericScope()
{
    if (fPrevious != nullptr) uselocale(fPrevious);
}
} // namespace locale_free
