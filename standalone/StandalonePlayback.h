#pragma once

class AudioRenderer;
class Song;
class UIWindowBase;

inline constexpr const char* kAudioNotSetUpText = "Audio must be set up before SF2/VSTi playback!";

// The standalone's checks as a song starts: a song that needs the audio device (audio tracks, or tracks on
// the synthesiser or a hosted instrument) while audio is disabled gets the error feedback in the window, and
// still starts; then every track's output is silenced. True when the feedback was shown.
bool PrepareStandalonePlayback(Song& song, AudioRenderer* renderer, UIWindowBase* window);
