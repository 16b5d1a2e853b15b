#pragma once

#include "framework/PString.h"

#include <cstdint>

class Song;
template <typename T> class UIUniversalControllerT;

// The sixteen ways a song position is shown as text. The codes are stored in settings and compositions, so
// they keep their values; 20 and 21 came later and belong to the musical (primary) list.
namespace time_format
{
inline constexpr int kBeatsHundredths = 0;
inline constexpr int kBeatsTicks = 1;
inline constexpr int kBarsBeatsHundredths = 2;
inline constexpr int kBarsBeatsTicks = 3;
inline constexpr int kBarsBeatsSixteenthsTicks = 4;
inline constexpr int kMinutesSecondsHundredths = 5;
inline constexpr int kMinutesSecondsThousandths = 6;
inline constexpr int kHoursHundredths = 7;
inline constexpr int kHoursThousandths = 8;
inline constexpr int kSMPTE24 = 9;
inline constexpr int kSMPTE25 = 10;
inline constexpr int kSMPTE2997 = 11;
inline constexpr int kSMPTE30 = 12;
inline constexpr int kSamples = 13;
inline constexpr int kBeatsSixteenths = 20;
inline constexpr int kBarsBeatsSixteenths = 21;
} // namespace time_format

// Room for every text FormatSongPosition writes: a signed 20-digit sample count or four signed bar fields.
inline constexpr int kSongPositionTextSize = 48;

// What a position text depends on besides the position: the song (null reads as an empty 4/4 song), the
// transport's playback speed (only the SMPTE formats follow it) and the audio engine's sample rate, used
// while the song has no tempo map yet.
struct SongPositionContext
{
    const Song* song = nullptr;
    int32_t playbackSpeed = 1;
    int32_t engineSampleRate = 48000;
};

// Writes the text of an absolute position (count-in included) into out, which holds kSongPositionTextSize
// bytes; an unknown format writes "???". Returns out. Allocates nothing.
char* FormatSongPosition(char* out, int position, int format, const SongPositionContext& context);
// A typed position back to absolute ticks. Every shape of text is accepted: missing numbers read as 0 and
// results beyond 32 bits are held at the nearest end.
int ParseSongPosition(const char* text, int format, const SongPositionContext& context);

// The same on the editor's current song, playback speed and engine rate.
SongPositionContext CurrentSongPositionContext();
char* FormatSongPosition(char* out, int position, int format);
int ParseSongPosition(const char* text, int format);

// "%02d:%02d:%02d:%02d" of centiseconds at a frame rate; the rate 29 counts 30 frames a second numbered
// drop-frame (29.97). Returns the printed length.
int FormatSMPTE(char* out, int64_t centiseconds, int rate);

// The name of the format at a menu index of the primary (musical, 0 to 6) or secondary (clock, 0 to 8)
// list with its code in *code; an index outside the list gives an empty name and leaves *code alone.
PString GetPrimaryTimeFormat(int index, int* code);
PString GetSecondaryTimeFormat(int index, int* code);
// Whether a code names one of the formats of either list (a stored code may be anything).
bool IsTimeFormatCode(int code);
// Appends all sixteen formats (name, code) to a choice control: the primary list, then the secondary one.
void AddTimeFormatValues(UIUniversalControllerT<int>* controller);

// The editor's timeline position (the song view's play cursor); 0 without an editor.
int GetTimelinePosition();
// Moves the timeline position to the composition's start; nothing without an editor.
void ResetTimelinePosition();
