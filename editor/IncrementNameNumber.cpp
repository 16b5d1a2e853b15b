/*
 * Counts up the last run of digits in a name as decimal text, so a number of any length works
 * without an integer overflow.
 */
#include "editor/IncrementNameNumber.h"

#include <cctype>

namespace
{
bool IsDigitChar(char c)
{
    // The cast keeps a negative char out of isdigit, which accepts only unsigned char values and
    // EOF.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
} // namespace

std::string IncrementNameNumber(std::string_view name)
{
    std::string text(name);
    if (text.empty()) return text;
    size_t last = std::string::npos;
    for (size_t i = text.size(); i-- > 0;)
        if (IsDigitChar(text[i]))
        {
            last = i;
            break;
        }
    if (last == std::string::npos)
    {
        text += "001";
        last = text.size() - 1;
    }
    size_t i = last;
    for (;;)
    {
        if (text[i] != '9')
        {
            ++text[i];
            return text;
        }
        text[i] = '0';
        if (i == 0 || !IsDigitChar(text[i - 1]))
        {
            // The carry leaves the run: a new leading digit.
            text.insert(i, 1, '1');
            return text;
        }
        --i;
    }
}
