/*
 * Swaps randomly picked chords of a progression for borrowed ones. AddBorrowedChords counts the
 * chords whose root passes degreeMask, lets RandomFlags mark as many of them as may be replaced,
 * then walks the list again and renames each marked chord from its alternatives. The draws use the
 * global random state, so the result depends on earlier draws.
 */
#include "theory/ChordProgression.h"

#include "framework/PRandom.h"
#include "framework/TList.h"
#include "theory/ChordSubstitutions.h"

#include <algorithm>
#include <vector>

namespace
{
// Index from a 15-bit global draw; the last one above 0.999.
int GlobalRandomIndex(int n)
{
    return RandomIndexFromFraction(n, RandomGlobalFraction15());
}

// n flags with exactly k set at random positions.
std::vector<char> RandomFlags(int n, int k)
{
    if (k <= 0) return std::vector<char>(static_cast<size_t>(n), 0);
    if (k >= n) return std::vector<char>(static_cast<size_t>(n), 1);
    // Changes the smaller group to save repeated draws: for n = 10 and k = 8 the flags start at 1
    // and two are cleared.
    const bool setting = k < n / 2;
    std::vector<char> flags(static_cast<size_t>(n), setting ? 0 : 1);
    int toChange = setting ? k : n - k;
    while (toChange > 0)
    {
        char& flag = flags[static_cast<size_t>(GlobalRandomIndex(n))];
        // A draw that hits an already changed flag does not count, which keeps the total exact.
        if (flag == (setting ? 0 : 1))
        {
            flag = setting ? 1 : 0;
            --toChange;
        }
    }
    return flags;
}
} // namespace

int ChordProgression::AddBorrowedChords(int count, int degreeMask, const Scale* scale)
{
    if (count <= 0) return 0;
    const auto eligible = [degreeMask](const BasicChord* chord)
    { return (degreeMask >> (chord->root & 31)) & 1; };
    const int e = static_cast<int>(std::count_if(chords.begin(), chords.end(), eligible));
    if (e == 0) return 0;
    const std::vector<char> flags = RandomFlags(e, std::min(e, count));

    int changed = 0;
    int position = 0;
    for (BasicChord* chord : chords)
    {
        if (!eligible(chord)) continue;
        if (flags[static_cast<size_t>(std::min(position, e - 1))] != 0)
        {
            TList<BorrowedChordInfo*> alternatives;
            GetBorrowedChords(chord, scale, alternatives);
            const int n = alternatives.CountItems();
            if (n > 0)
            {
                const float x = RandomGlobalFraction15();
                const int index =
                    x > 0.9999f ? n - 1 : std::min(n - 1, static_cast<int>(static_cast<float>(n) * x));
                chord->SetFromName(alternatives.ItemAt(index)->name.String());
                // A marked chord without alternatives stays as it is, so the result can be lower
                // than count.
                ++changed;
            }
            for (BorrowedChordInfo* item : alternatives)
                delete item;
        }
        // Counts eligible chords, replaced or not, to stay in step with flags.
        ++position;
    }
    return changed;
}
