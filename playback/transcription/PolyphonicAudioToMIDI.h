#pragma once

#include <string>

class AudioFile;
struct AudioClip;
class PhraseDef;
class PolyphonicTranscriber;
class VocalProcessorSettings;

// Polyphonic audio to MIDI, offline: a mono clip, or the chosen channel of a stereo one, brought to 22050 Hz,
// goes through the basic-pitch transcriber with the settings' confidence, segmentation, minimum duration,
// melody trick and onset inference; repeated notes that overlap are joined, and the notes become absolute
// notes of out (which is cleared first), 256 ticks a quarter at tempo BPM from the clip's start, velocity
// from the amplitude; the length is the last note end rounded up to a beat. No curves.
// False, with the reason in *error and out unchanged, for a clip without rate or frames, one of more than
// two channels, or a transcriber that fails.
bool TranscribePolyphonicAudio(const AudioFile& audio, const VocalProcessorSettings& settings, float tempo,
                               PhraseDef* out, std::string* error);
// The same for a clip held elsewhere (the pool's, which an audio phrase plays): read where it is, not copied.
bool TranscribePolyphonicAudio(const AudioClip& clip, const VocalProcessorSettings& settings, float tempo,
                               PhraseDef* out, std::string* error);
// The same for a file, decoded at its own rate and read from it a window at a time, so that the clip is never
// held: the notes of TranscribePolyphonicAudio over AudioFile(path, 0). False with the decoder's reason when
// the file cannot be read.
bool TranscribePolyphonicFile(const char* path, const VocalProcessorSettings& settings, float tempo,
                              PhraseDef* out, std::string* error);

// The same in two steps, for a preview that keeps the model's output while only the note-extraction settings
// change. AnalysePolyphonicAudio runs the model over the clip (the transcriber loads the built-in model first
// when it has none yet) and extracts its notes; false, with the reason in *error, as above.
bool AnalysePolyphonicAudio(const AudioFile& audio, const VocalProcessorSettings& settings,
                            PolyphonicTranscriber* transcriber, std::string* error);
bool AnalysePolyphonicAudio(const AudioClip& clip, const VocalProcessorSettings& settings,
                            PolyphonicTranscriber* transcriber, std::string* error);
bool AnalysePolyphonicFile(const char* path, const VocalProcessorSettings& settings,
                           PolyphonicTranscriber* transcriber, std::string* error);
// The settings' note-extraction options applied to an analysed transcriber, and its notes extracted again.
void ApplyPolyphonicNoteSettings(const VocalProcessorSettings& settings, PolyphonicTranscriber* transcriber);
// The transcriber's notes, repeated ones joined, as the phrase TranscribePolyphonicAudio makes.
void PolyphonicNotesToPhrase(const PolyphonicTranscriber& transcriber, float tempo, PhraseDef* out);
