#pragma once

#include "playback/MIDIOutputEvent.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AudioFile;
struct AudioClip;
class PhraseDef;
class VocalProcessorSettings;

// Monophonic audio to MIDI, offline: the first channel of a clip, its rate brought under 96 kHz, low-passed
// at the top of the pitch range when asked and made louder (never quieter) up to the normalising level, goes
// through the vocal processor; its notes become absolute notes of out (which is cleared first) and its
// controllers and pitch bends the phrase's curves (11 and 16, and 128 for the bend). Ticks are 256 a quarter
// at tempo BPM from the clip's start; the length is the last note or curve end rounded up to a beat.
// The channel is read where it is a window at a time, twice (once for its peak, once through the processor),
// and never copied: what the conversion holds is the processor's events and the phrase.
// False, with the reason in *error and out unchanged, for a clip without rate, channels or frames, or one
// whose first channel holds a NaN or an infinity.
bool TranscribeMonophonicAudio(const AudioFile& audio, const VocalProcessorSettings& settings, float tempo,
                               PhraseDef* out, std::string* error);
// The same for a clip held elsewhere (the pool's, which an audio phrase plays). stop is asked before each
// window of both passes: true ends the conversion, false with kMonophonicConversionStopped.
bool TranscribeMonophonicAudio(const AudioClip& clip, const VocalProcessorSettings& settings, float tempo,
                               PhraseDef* out, std::string* error, const std::function<bool()>& stop = {});
// The same for a file, decoded at its own rate and read from it a window at a time, so that the clip is never
// held: the phrase of TranscribeMonophonicAudio over AudioFile(path, 0). False with the decoder's reason when
// the file cannot be read.
bool TranscribeMonophonicFile(const char* path, const VocalProcessorSettings& settings, float tempo,
                              PhraseDef* out, std::string* error);

// The same in two steps. AnalyseMonophonicAudio appends the vocal processor's events to *events and sets
// *rate to the rate their sample positions count at (the clip's, or a half or a quarter of it); false, with
// the reason in *error and both unchanged, as above.
bool AnalyseMonophonicAudio(const AudioClip& clip, const VocalProcessorSettings& settings,
                            std::vector<MIDIOutputEvent>* events, int32_t* rate, std::string* error,
                            const std::function<bool()>& stop = {});
bool AnalyseMonophonicFile(const char* path, const VocalProcessorSettings& settings,
                           std::vector<MIDIOutputEvent>* events, int32_t* rate, std::string* error);
inline constexpr const char* kMonophonicConversionStopped = "The conversion was stopped.";

// The processor's events, counted at rate, as the phrase TranscribeMonophonicAudio makes.
void MonophonicEventsToPhrase(const std::vector<MIDIOutputEvent>& events, int32_t rate, float tempo,
                              PhraseDef* out);
