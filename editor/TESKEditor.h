#pragma once

#include "framework/Object.h"

#include <cstdint>
#include <functional>
#include <mutex>

class PMessage;
class Track;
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
    // Reads the preferences from the application's settings into the editor; 0.
    int32_t LoadEditorPreferences();
    // Writes them back into the application's settings message (the application writes the file); 0.
    int32_t StoreEditorPreferences();
    // The few settings the constructor needs before the full load: "uisettings", "win", "font_scaling".
    void ReadEarlyUISettings();

    // ---- Compositions, history, editor state in the song (owner: files) ----
    // A new song the caller owns: the built-in default composition.
    Song* CreateDefaultComposition();
    // A new song the caller owns: the user's default composition, else the built-in one.
    Song* NewComposition();
    // Makes song current and deletes the old one; the status text may be null.
    void ReplaceSong(Song* song, bool fromFile, const char* statusText);
    // Loads a composition file and makes it current; false (current song kept) when it cannot be read.
    bool OpenComposition(const char* path);
    // The finishing steps for a song that just became current.
    void CompositionOpened();
    // Records one undo step with a printf-style comment.
    void Do(const char* format, ...);
    // The editor's view state into the song and back (for composition files and the host's project).
    void WriteEditorState();
    void ReadEditorState();

    // ---- Playback commands and the transport model (owner: playback) ----
    // Stops; with toggle set a stopped editor starts instead; keepCursor leaves the cursor where it stopped.
    void StopPlayback(bool toggle, bool keepCursor);
    // Toggles playback of the whole song; onStop (may be empty) runs when this playback stops.
    void PlaySong(std::function<void()> onStop);

private:
    // ---- (owner: core) ----

    // ---- (owner: prefs) ----

    // ---- (owner: files) ----

    // ---- (owner: playback) ----
};
