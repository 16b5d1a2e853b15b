#pragma once

#include "editor/EditorOptionValues.h"
#include "editor/EditorPreferenceRows.h"
#include "editor/EditorPreferences.h"
#include "editor/EditorVariableRegistry.h"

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

    // The preferences bound by name, and those read one by one; valid for the editor's whole life.
    EditorPreferences& Preferences() { return fPreferences; }
    const EditorPreferences& Preferences() const { return fPreferences; }
    EditorOptionValues& Options() { return fOptions; }
    const EditorOptionValues& Options() const { return fOptions; }
    // The rows the settings pages build their controls from, in their fixed order.
    EditorPreferenceRows& PreferenceRows() { return fPreferenceRows; }
    // The variables the bound-variable commands may set, by id.
    EditorVariableRegistry& Variables() { return fVariables; }
    // The standalone keeps its preview choices under keys without the plug-in's "vst_" prefix.
    void SetPreferenceKeysForStandalone(bool standalone) { fStandalonePreferenceKeys = standalone; }
    // "master_gain" as the playback hub takes it: within [0.0001, 2].
    float PlaybackMasterGain() const;
    // Where "Loading preferences..." and its status go (the start-up log); nothing without one.
    void SetPreferencesLog(std::function<void(const char* text, const char* status)> log);
    // The window whose scale and redraws the preferences and their commands use; null: none.
    void SetPreferencesWindow(UIWindowBase* window) { fPreferencesWindow = window; }
    UIWindowBase* PreferencesWindow() const { return fPreferencesWindow; }
    // The language-model service choice (the callback of its settings row): the base URL of the service.
    void SelectAIService(int32_t service);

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
    void WritePreferencesLog(const char* status);
    void ReadExplicitPreferences(PMessage& settings);
    void WriteExplicitPreferences(PMessage& settings);
    void ApplyProcessWidePreferences();

    EditorPreferences fPreferences;
    EditorOptionValues fOptions;
    EditorPreferenceRows fPreferenceRows{fPreferences, fOptions,
                                         [this](int32_t service) { SelectAIService(service); }};
    EditorVariableRegistry fVariables = MakePreferenceVariables(fPreferences, fOptions);
    bool fStandalonePreferenceKeys = false;
    // A key file that exists but could not be read is left alone by the store unless a new key was set.
    bool fAPIKeyUnreadable = false;
    std::function<void(const char* text, const char* status)> fPreferencesLog;
    UIWindowBase* fPreferencesWindow = nullptr;

    // ---- (owner: files) ----

    // ---- (owner: playback) ----
};
