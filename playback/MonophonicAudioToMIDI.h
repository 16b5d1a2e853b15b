#pragma once

#include <string>

class AudioFile;
struct AudioClip;
class PhraseDef;
class VocalProcessorSettings;

// Monophonic audio to MIDI, offline: the first channel of a clip, its rate brought under 96 kHz, low-passed
// at the top of the pitch range when asked and made louder (never quieter) up to the normalising level, goes
// through the vocal processor; its notes become absolute notes of out (which is cleared first) and its
// controllers and pitch bends the phrase's curves (11 and 16, and 128 for the bend). Ticks are 256 a quarter
// at tempo BPM from the clip's start; the length is the last note or curve end rounded up to a beat.
// False, with the reason in *error and out unchanged, for a clip without rate, channels or frames, or one
// whose first channel holds a NaN or an infinity.
bool TranscribeMonophonicAudio(const AudioFile& audio, const VocalProcessorSettings& settings, float tempo,
                               PhraseDef* out, std::string* error);
// The same for a clip held elsewhere (the pool's, which an audio phrase plays): its first channel is copied.
bool TranscribeMonophonicAudio(const AudioClip& clip, const VocalProcessorSettings& settings, float tempo,
                               PhraseDef* out, std::string* error);
// The same for a file, decoded at its own rate, of which only the first channel is held: false with the
// decoder's reason when it cannot be read.
bool TranscribeMonophonicFile(const char* path, const VocalProcessorSettings& settings, float tempo,
                              PhraseDef* out, std::string* error);
