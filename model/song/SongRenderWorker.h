#pragma once

#include <cstdint>

class Song;

// Brings a song's dirty tracks up to date on a thread of its own, so that the real-time renderer never runs
// generators and never waits for the editor: the renderer only asks (Request), the worker takes the track
// lock, renders what is dirty and the renderer picks the new notes up with a later window.
//
// Attaches itself to the song on construction (Song::renderWorker) and detaches and joins on destruction;
// the song must outlive it.
class SongRenderWorker
{
public:
    explicit SongRenderWorker(Song& song);
    ~SongRenderWorker();
    SongRenderWorker(const SongRenderWorker&) = delete;
    SongRenderWorker& operator=(const SongRenderWorker&) = delete;

    // Wakes the worker. Never blocks and never allocates: safe on the real-time thread.
    void Request();
    // Waits until the requests made before the call are served (a render pass that started after them has
    // finished). For the editor, export and tests; never on the real-time thread.
    void Flush();
    // Render passes that changed something since the worker started.
    uint64_t PassCount() const;
};
