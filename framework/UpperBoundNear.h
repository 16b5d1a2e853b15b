#pragma once

#include <algorithm>
#include <cstddef>

// std::upper_bound over [begin, end) that starts at a guessed index (the answer of the lookup before, say)
// and doubles its step away from it until it has the answer bracketed, then halves inside the bracket. The
// result is std::upper_bound's; a run of lookups at nearby values only reads items near each other, where
// halving the whole range would read items all over a long list. `less(value, item)` as for upper_bound.
// Any guess is allowed: one past the range is taken as its last item.
template <typename It, typename T, typename Less>
It UpperBoundNear(It begin, It end, size_t guess, const T& value, Less less)
{
    const size_t count = static_cast<size_t>(end - begin);
    if (count == 0) return begin;
    if (guess >= count) guess = count - 1;
    size_t step = 1;
    if (less(value, *(begin + guess)))
    {
        // The answer is at or before the guess.
        size_t hi = guess;
        for (;;)
        {
            if (hi == 0) return begin;
            const size_t lo = hi >= step ? hi - step : 0;
            if (!less(value, *(begin + lo))) return std::upper_bound(begin + lo + 1, begin + hi, value, less);
            hi = lo;
            step *= 2;
        }
    }
    // The answer is after the guess.
    size_t lo = guess;
    for (;;)
    {
        const size_t hi = lo + step;
        if (hi >= count) return std::upper_bound(begin + lo + 1, end, value, less);
        if (less(value, *(begin + hi))) return std::upper_bound(begin + lo + 1, begin + hi, value, less);
        lo = hi;
        step *= 2;
    }
}
