#include "ui/controls/UIspec.h"
#include "framework/LocaleFreeNumbers.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Saturating, where a plain cast would be undefined for NaN and out-of-range values.
int64_t TruncateToInt64(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}
} // namespace

int64_t SpecNumber::Integer() const
{
    return fIsReal ? TruncateToInt64(fReal) : fInteger;
}

uispec_value uispec_value::Integer(const PString& label, int64_t value)
{
    uispec_value choice;
    choice.label = label;
    choice.type = kInteger;
    choice.integer = value;
    return choice;
}

uispec_value uispec_value::Real(const PString& label, float value)
{
    uispec_value choice;
    choice.label = label;
    choice.type = kReal;
    choice.real = value;
    return choice;
}

uispec_value uispec_value::Text(const PString& label, const PString& value)
{
    uispec_value choice;
    choice.label = label;
    choice.type = kText;
    // A choice owns its text, whatever the caller's string borrowed.
    choice.text.SetTo(value.String(), value.Length());
    return choice;
}

int64_t uispec_value::AsInteger() const
{
    switch (type)
    {
    case kInteger:
        return integer;
    case kReal:
        return TruncateToInt64(real);
    case kText:
        return std::strtoll(text.String(), nullptr, 0);
    default:
        return 0;
    }
}

float uispec_value::AsFloat() const
{
    switch (type)
    {
    case kInteger:
        return static_cast<float>(integer);
    case kReal:
        return real;
    case kText:
        return static_cast<float>(locale_free::ToDouble(text.String(), nullptr));
    default:
        return 0;
    }
}

PString uispec_value::AsText() const
{
    switch (type)
    {
    case kInteger:
        return PString::Format("%lld", static_cast<long long>(integer));
    case kReal:
        return PString::Format("%.3f", static_cast<double>(real));
    case kText:
        return PString(text.String(), text.Length());
    default:
        return PString();
    }
}
