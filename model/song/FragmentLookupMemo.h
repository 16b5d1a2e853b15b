#pragma once

class SongFragment;

// A song's memo of the fragment its last lookup found; not owned. While a thread works on a song's tracks
// side by side with others (TracksSideBySide) it leaves the memo as it is: every lookup of every thread
// would write it, and the cache line it shares with the song's fields all of them read would go back and
// forth between their cores. The structure does not change while they work, so what it holds stays valid.
class FragmentLookupMemo
{
public:
    FragmentLookupMemo() = default;
    FragmentLookupMemo(SongFragment* fragment) : fFragment(fragment) {}
    FragmentLookupMemo(const FragmentLookupMemo&) = default;
    FragmentLookupMemo& operator=(const FragmentLookupMemo&) = default;

    FragmentLookupMemo& operator=(SongFragment* fragment)
    {
        if (!tLeftAlone) fFragment = fragment;
        return *this;
    }
    operator SongFragment*() const { return fFragment; }
    SongFragment* operator->() const { return fFragment; }

    // While it lives, this thread leaves every song's memo as it is.
    class LeftAlone
    {
    public:
        LeftAlone() : fOuter(tLeftAlone) { tLeftAlone = true; }
        ~LeftAlone() { tLeftAlone = fOuter; }
        LeftAlone(const LeftAlone&) = delete;
        LeftAlone& operator=(const LeftAlone&) = delete;

    private:
        bool fOuter;
    };

private:
    SongFragment* fFragment = nullptr;
    static inline thread_local bool tLeftAlone = false;
};
