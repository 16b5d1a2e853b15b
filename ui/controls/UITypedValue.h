#pragma once

#include "framework/PString.h"
#include "framework/PValue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>

// How the typed widgets meet the 32-bit number of a bound value: integers are written sign- or zero-extended
// (by their own signedness) and read back from their low bits; floats stay floats.
template <typename T> struct typed_value
{
    static T Read(const PValue* item)
    {
        if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(item->GetFloat());
        else
            return static_cast<T>(static_cast<uint32_t>(item->GetInt32()));
    }
    // Stores v and tells the item's listeners, unless the item already holds it.
    static bool Write(PValue* item, T v)
    {
        if constexpr (std::is_floating_point_v<T>)
            return item->ChangeFloat(static_cast<float>(v));
        else
            return item->ChangeInt32(static_cast<int32_t>(v));
    }
    static bool Holds(const PValue* item, T v)
    {
        if constexpr (std::is_floating_point_v<T>)
            return item->GetFloat() == static_cast<float>(v);
        else
            return item->GetInt32() == static_cast<int32_t>(v);
    }
};

// Moves v onto the grid g (0 counts as 1). Integers round half away from zero with the grid halved in
// integer arithmetic (a grid of 5 takes 7 to 10) and stay within their type; floats round half away from
// zero.
template <typename T> T SnapToGrid(T v, T g)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        const float grid = g == 0 ? 1.0f : std::fabs(static_cast<float>(g));
        const float value = static_cast<float>(v);
        float r = std::fmod(std::fabs(value), grid);
        if (r >= grid * 0.5f) r -= grid;
        float result = value >= 0 ? value - r : r - std::fabs(value);
        if (result == 0) result = 0; // no -0
        return static_cast<T>(result);
    }
    else
    {
        const long long grid = g == 0 ? 1 : std::llabs(static_cast<long long>(g));
        const long long value = static_cast<long long>(v);
        long long magnitude = std::llabs(value);
        const long long r = magnitude % grid;
        if (r == 0) return v;
        magnitude = r < grid / 2 ? magnitude - r : magnitude - r + grid;
        long long result = value < 0 ? -magnitude : magnitude;
        // Rounding up can leave the type (255 on a grid of 100 is 300): the nearest value the type holds is
        // its end, never the wrapped number at the other end.
        if constexpr (sizeof(T) < sizeof(long long))
        {
            result = std::max<long long>(result, static_cast<long long>(std::numeric_limits<T>::lowest()));
            result = std::min<long long>(result, static_cast<long long>(std::numeric_limits<T>::max()));
        }
        return static_cast<T>(result);
    }
}

// A text holds markup when it has both brackets.
inline bool LooksLikeMarkup(const PString& text)
{
    return text.Contains("[") && text.Contains("]");
}

// Text choices meet only text values (an owned or a borrowed string); a value of another type is never
// written and reads as the empty text. Every write tells the listeners, also when the text is unchanged, so
// that a choice made again still reaches them.
template <> struct typed_value<PString>
{
    static bool IsText(const PValue* item)
    {
        return item->Type() == value_type::String || item->Type() == value_type::StringRef;
    }
    static PString Read(const PValue* item) { return item->GetString(); }
    static bool Write(PValue* item, const PString& v)
    {
        if (!IsText(item)) return false;
        if (!item->ChangeString(v.String())) item->NotifyChanged();
        return true;
    }
    static bool Holds(const PValue* item, const PString& v) { return item->GetString() == v; }
};
