#include "editor/SongHandOff.h"

#include "model/song/Song.h"

SongHandOff::SongHandOff() = default;
SongHandOff::~SongHandOff() = default;

int32_t SongHandOff::Put(std::unique_ptr<Song> song)
{
    std::lock_guard guard(fMutex);
    int32_t ticket = fNextTicket++;
    if (fNextTicket <= 0) fNextTicket = 1;
    fSongs[ticket] = std::move(song);
    return ticket;
}

std::unique_ptr<Song> SongHandOff::Take(int32_t ticket)
{
    std::lock_guard guard(fMutex);
    auto found = fSongs.find(ticket);
    if (found == fSongs.end()) return nullptr;
    std::unique_ptr<Song> song = std::move(found->second);
    fSongs.erase(found);
    return song;
}

int32_t SongHandOff::CountWaiting()
{
    std::lock_guard guard(fMutex);
    return static_cast<int32_t>(fSongs.size());
}
