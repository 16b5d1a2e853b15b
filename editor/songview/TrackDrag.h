#pragma once

class Track;

// One drag of a track header: the track, its folder (itself for a folder) and the row handled last.
struct track_drag
{
    Track* track = nullptr;
    Track* folder = nullptr;
    Track* lastTarget = nullptr;
};
