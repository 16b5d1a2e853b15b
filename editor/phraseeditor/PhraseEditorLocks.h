#pragma once

// The lock guards of the element's edits. Every edit takes its locks in the program's one order: the
// window's lock first, then the song's trackLock.
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <vector>

// Holds, when it can, the window lock (the window may be drawing the list that changes size) and then the
// song of the instance's track (the notes playback reads): the program's one lock order.
class NoteCountEditLock
{
public:
    NoteCountEditLock(PhraseInstance* instance, UIElementWindow* window, bool withWindow)
    {
        if (withWindow && window != nullptr && window->GetPlatform() != nullptr && window->LockWindow())
            fWindow = window;
        fSong = instance != nullptr && instance->track != nullptr ? instance->track->GetSong() : nullptr;
        if (fSong != nullptr && !fSong->trackLock.Lock())
        {
            fSong = nullptr;
            fRefused = true;
        }
    }
    ~NoteCountEditLock()
    {
        if (fSong != nullptr) fSong->trackLock.Unlock();
        if (fWindow != nullptr) fWindow->UnlockWindow();
    }
    NoteCountEditLock(const NoteCountEditLock&) = delete;
    NoteCountEditLock& operator=(const NoteCountEditLock&) = delete;
    bool Held() const { return !fRefused; }

private:
    Song* fSong = nullptr;
    UIElementWindow* fWindow = nullptr;
    bool fRefused = false;
};

// The songs of the dragged phrases, locked for one step: the tracks' notes are what playback reads, so they
// change only while the song's renderer keeps out. Refused locks make the step wait for the next position.
class DragSongLocks
{
public:
    explicit DragSongLocks(const std::vector<PhraseInstance*>& phrases)
    {
        for (PhraseInstance* phrase : phrases)
        {
            Song* song = phrase->track != nullptr ? phrase->track->GetSong() : nullptr;
            if (song == nullptr || std::find(fSongs.begin(), fSongs.end(), song) != fSongs.end()) continue;
            if (!song->trackLock.Lock())
            {
                fRefused = true;
                return;
            }
            fSongs.push_back(song);
        }
    }
    ~DragSongLocks()
    {
        for (Song* song : fSongs)
            song->trackLock.Unlock();
    }
    DragSongLocks(const DragSongLocks&) = delete;
    DragSongLocks& operator=(const DragSongLocks&) = delete;
    bool Held() const { return !fRefused; }

private:
    std::vector<Song*> fSongs;
    bool fRefused = false;
};
