#include "framework/ValueText.h"
#include "framework/LocaleFreeNumbers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
constexpr std::string_view kAutoDecimals[] = {"%.Af", "%.ALf", "%.AMf", "%.ANf"};
constexpr std::string_view kThreeDecimals[] = {"%.3Lf", "%.3Mf", "%.3Nf"};
constexpr std::string_view kPercent[] = {"%.3p", "%.2p", "%.1p", "%.0p"};
constexpr std::string_view kPercentAsFloat[] = {"%.3f", "%.2f", "%.1f", "%.0f"};

bool ReplaceAll(std::string& text, std::string_view find, std::string_view with)
{
    bool found = false;
    for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + with.size()))
    {
        text.replace(at, find.size(), with);
        found = true;
    }
    return found;
}

const char* AutoDecimals(float value)
{
    if (value > -100.0f && value < 100.0f) return "%.2f";
    if ((value >= 100.0f && value < 1000.0f) || (value > -1000.0f && value <= -100.0f)) return "%.1f";
    return "%.0f";
}

// Saturating, where a plain cast would be undefined for NaN and out-of-range values.
int32_t TruncateToInt32(float value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// One conversion of a format: "%", flags, width, precision, length, conversion letter.
struct Conversion
{
    size_t length = 0; // bytes of format text it covers
    char letter = 0;
    std::string_view lengthModifier;
    bool usable = false; // a numeric conversion we can feed exactly one value
};

Conversion ParseConversion(std::string_view text)
{
    Conversion c;
    size_t i = 1;
    while (i < text.size() && std::string_view("-+ #0").find(text[i]) != std::string_view::npos)
        ++i;
    bool sane = true;
    auto digits = [&]
    {
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i < text.size() && text[i] == '*')
        {
            sane = false; // would take a second argument
            ++i;
        }
        if (i - start > 3) sane = false; // widths beyond 999 are not a display format
    };
    digits();
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        digits();
    }
    const size_t lengthStart = i;
    while (i < text.size() && std::string_view("hlLqjzt").find(text[i]) != std::string_view::npos)
        ++i;
    c.lengthModifier = text.substr(lengthStart, i - lengthStart);
    if (i >= text.size())
    {
        c.length = text.size();
        return c;
    }
    c.letter = text[i];
    c.length = i + 1;
    c.usable = sane && c.lengthModifier.size() <= 2 &&
               std::string_view("diouxXfFeEgGaA").find(c.letter) != std::string_view::npos;
    return c;
}

template <typename T> bool Print(std::string& out, const std::string& spec, T value)
{
    const locale_free::NumericScope numbers; // a dot as the decimal mark
    char small[64];
    const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return false;
    if (size_t(n) < sizeof small)
    {
        out.append(small, size_t(n));
        return true;
    }
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out.append(big.data(), size_t(n));
    return true;
}

bool PrintInteger(std::string& out, const std::string& spec, const Conversion& c, int32_t value)
{
    const bool isSigned = c.letter == 'd' || c.letter == 'i';
    const std::string_view lm = c.lengthModifier;
    // 'l' keeps its 32-bit meaning of the formats' home platform; the wide forms get the value
    // sign-extended.
    const bool wide = lm == "ll" || lm == "q" || lm == "j" || lm == "z" || lm == "t";
    if (lm == "L") return false;
    if (isSigned)
    {
        if (wide) return Print(out, spec, static_cast<long long>(value));
        if (lm == "l") return Print(out, spec, static_cast<long>(value));
        return Print(out, spec, static_cast<int>(value));
    }
    if (wide) return Print(out, spec, static_cast<unsigned long long>(static_cast<long long>(value)));
    if (lm == "l") return Print(out, spec, static_cast<unsigned long>(static_cast<uint32_t>(value)));
    return Print(out, spec, static_cast<unsigned>(value));
}

bool PrintFloating(std::string& out, const std::string& spec, const Conversion& c, float value)
{
    if (c.lengthModifier == "L") return Print(out, spec, static_cast<long double>(value));
    if (!c.lengthModifier.empty() && c.lengthModifier != "l") return false;
    return Print(out, spec, static_cast<double>(value));
}

// printf of a format that comes from data, with one value: the first numeric conversion prints the value
// in the conversion's own type, whatever else the format holds. Conversions that would read a further
// argument (a second value, %s, %n, '*') are shown as their text instead of reading past the one value.
std::string FormatOneValue(std::string_view format, float value)
{
    std::string out;
    bool printed = false;
    for (size_t i = 0; i < format.size();)
    {
        const size_t percent = format.find('%', i);
        if (percent == std::string_view::npos)
        {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, percent - i));
        if (percent + 1 < format.size() && format[percent + 1] == '%')
        {
            out.push_back('%');
            i = percent + 2;
            continue;
        }
        const Conversion c = ParseConversion(format.substr(percent));
        const std::string spec(format.substr(percent, c.length));
        bool done = false;
        if (c.usable && !printed)
        {
            const bool integer = std::string_view("diouxX").find(c.letter) != std::string_view::npos;
            done = integer ? PrintInteger(out, spec, c, TruncateToInt32(value))
                           : PrintFloating(out, spec, c, value);
            printed = done;
        }
        if (!done) out.append(spec);
        i = percent + c.length;
    }
    return out;
}
} // namespace

PString FormatValueString(const PString& format, float value)
{
    const char* source = format.String();
    std::string text = source ? source : "";

    const char* autoDecimals = AutoDecimals(value);
    for (std::string_view find : kAutoDecimals)
        ReplaceAll(text, find, autoDecimals);
    for (std::string_view find : kThreeDecimals)
        ReplaceAll(text, find, "%.3f");
    bool percent = false;
    for (size_t k = 0; k < std::size(kPercent); ++k)
        percent |= ReplaceAll(text, kPercent[k], kPercentAsFloat[k]);
    if (percent) value *= 100.0f;

    const std::string result = FormatOneValue(text, value);
    return PString(result.c_str(), int(result.size()));
}

float ParseValueString(const PString& format, const char* text)
{
    const double number = text ? locale_free::ToDouble(text, nullptr) : 0.0;
    const char* f = format.String();
    const std::string_view fv = f ? f : "";
    for (std::string_view find : kPercent)
        if (fv.find(find) != std::string_view::npos) return float(number * 0.01);
    return float(number);
}
