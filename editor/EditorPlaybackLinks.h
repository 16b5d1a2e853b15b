#pragma once

#include <functional>

class AudioRenderer;
class RTSongRendererHandler;
class Song;
class UIWindowBase;

// What the playback commands play through and report to. The editor links its own objects once they exist:
// the playback hub (its renderer 0 plays the composition), the output interface, the editor window (may be
// null while headless) and the way to the current song.
struct EditorPlaybackLinks
{
    RTSongRendererHandler* hub = nullptr;
    AudioRenderer* output = nullptr;
    UIWindowBase* window = nullptr;
    // The current song or null; window threads only.
    std::function<Song*()> song;
};
