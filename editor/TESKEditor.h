#pragma once

#include "framework/Object.h"

#include <cstdint>
#include <functional>
#include <mutex>

class PMessage;
class RTSongRendererHandler;
class Song;
class UIWindowBase;
class VelquorPluginUnit;

// The main editor: exactly one per process. Every panel, inspector, browser and command reaches the current
// composition, the editor window, the playback objects and the editor-wide preferences through it.
//
// Its duties live in files of their own (start-up, window build, files, history, playback, preferences);
// the declarations below are grouped the same way, one block per duty.
class TESKEditor : public Object
{
public:
    // Receives the start-up job's progress lines: a text and its kind.
    using LogCallback = std::function<void(const char* text, int kind)>;

    // The hub and the window may be null: the editor then makes its own (and owns the hub it made).
    TESKEditor(VelquorPluginUnit* unit, RTSongRendererHandler* hub, LogCallback log, UIWindowBase* window);
    ~TESKEditor() override;

    // The one editor of the process, or null outside its lifetime. Other threads must tolerate null.
    static TESKEditor* Current();

    // ---- Object, window, song access (owner: core) ----

    // ---- Preferences (owner: prefs) ----

    // ---- Compositions, history, editor state in the song (owner: files) ----

    // ---- Playback commands and the transport model (owner: playback) ----

private:
    // ---- (owner: core) ----

    // ---- (owner: prefs) ----

    // ---- (owner: files) ----

    // ---- (owner: playback) ----
};
