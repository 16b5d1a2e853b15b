#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class Song;

// Hands a song made on another thread (the MIDI import, the host's state) to the editor window's commands.
// The message carries a ticket, never an address: a ticket is taken once, and one that is unknown or already
// taken gives nothing, so a repeated or forged message cannot make the editor adopt a freed song.
class SongHandOff
{
public:
    SongHandOff();
    ~SongHandOff();
    SongHandOff(const SongHandOff&) = delete;
    SongHandOff& operator=(const SongHandOff&) = delete;

    // The ticket (never 0) under which the song waits; any thread.
    int32_t Put(std::unique_ptr<Song> song);
    // The song of the ticket, once; null for 0, an unknown or an already taken ticket.
    std::unique_ptr<Song> Take(int32_t ticket);
    int32_t CountWaiting();

private:
    std::mutex fMutex;
    std::map<int32_t, std::unique_ptr<Song>> fSongs; // guarded by fMutex
    int32_t fNextTicket = 1;                         // guarded by fMutex
};
