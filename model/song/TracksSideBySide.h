#pragma once

#include "framework/PLock.h"

#include <functional>

class Song;
class Track;

// Works on the tracks of a song that no other thread reaches yet (an import, before it hands the song on),
// side by side on several threads. A track's work may change that track alone; what the tracks share (the
// structure, the song's chord and scale lists) is brought up to date first and only read while they run, and
// the new phrases get the ids working on the tracks one after the other gives them.
class TracksSideBySide
{
public:
    // threads 0: as many as the machine has cores, at most eight. Holds the song's track lock while it lives.
    explicit TracksSideBySide(Song& song, unsigned threads = 0);
    TracksSideBySide(const TracksSideBySide&) = delete;
    TracksSideBySide& operator=(const TracksSideBySide&) = delete;

    // As many threads as the machine has cores, at most eight: what threads 0 asks for.
    static unsigned MostThreads();

    // The threads Run uses for the song's tracks as they are now: work's second argument is below it.
    unsigned Threads() const;

    // work(track, thread) for every track of the song, the calling thread one of those that run it; returns
    // once every track is done. When one throws, the tracks not begun yet are left out and the first
    // failure is thrown here. around, when given, runs each thread's share of the work (its third argument)
    // inside whatever that thread needs for all its tracks.
    using Share = std::function<void()>;
    void Run(const std::function<void(Track&, unsigned)>& work,
             const std::function<void(unsigned, const Share&)>& around = nullptr);

private:
    Song& fSong;
    PAutoLock fLock;
    unsigned fThreads;
};
