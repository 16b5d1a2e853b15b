#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AudioDeviceEngine;
struct AudioExportFormat;
class HostedInstrumentSink;
class RTSongRendererHandler;
class Song;
class SoundFile;

// Rendering the song to WAV and AIFF files faster than real time, through the standalone's own playback
// chain: the device output is suspended, the hub's first song renderer plays the song from its start, and
// block after block the render thread renders into the ring, from which each block goes into the file as
// soon as it is there. Tracks that play on MIDI devices are silenced meanwhile (an outside device cannot be
// recorded, and it would play the song at the render's speed). A copy of the song renders on a chain of its
// own instead, on the calling thread, and the device plays on (RenderCopyToAudioFile).
//
// A file is written under a temporary name and put in place only when it is whole: a failed render leaves
// no partial file and reports the failure. An existing file is replaced only when the replace question
// says so.
//
// Threads: one render at a time, on the calling thread (a looper or an "async" job), which it blocks until
// the file is closed. It meets the render thread only through the engine's offline calls.
class AudioFileRender
{
public:
    static constexpr int32_t kBufferFrames = 65536;
    static constexpr const char* kCannotCreateText = "Could not create sound file!";
    static constexpr const char* kCannotWriteText = "Could not write sound file!";
    static constexpr const char* kExistsText = "The file exists already and was not replaced:\n%s";

    struct Settings
    {
        float decaySeconds = 1.0f; // rendered after the song's end; 0 to 600
        bool addFormatToFileName = false;
    };
    // Whether the file at path, which exists, may be replaced. None: never.
    using ReplaceQuestion = std::function<bool(const char* path)>;
    // The editor window's error feedback.
    using ErrorFeedback = std::function<void(const char* text)>;

    AudioFileRender(AudioDeviceEngine& engine, RTSongRendererHandler& hub);

    void SetSettings(const Settings& settings) { fSettings = settings; }
    void SetReplaceQuestion(ReplaceQuestion question) { fReplaceQuestion = std::move(question); }
    void SetErrorFeedback(ErrorFeedback feedback) { fErrorFeedback = std::move(feedback); }

    // What is audible of song, which the hub's first renderer plays, into one file: 0, or -1 after the
    // error feedback. Without a first renderer the file holds the decay time's silence.
    int32_t RenderToAudioFile(Song& song, const char* path, int32_t formatCode);

    // A copy of the song (SongCopyForRender), handed over, into one file through a renderer of the render's
    // own: neither the editor's song nor the hub's first renderer is read, so the song may be edited or
    // replaced meanwhile. The copy plays on a chain of its own (OwnRenderChain), beside the hub: the device
    // goes on playing what the user plays, and the file holds the copy's sound alone. Audible tracks on
    // hosted instruments play there on second instances made for the render (HostedRenderInstances), their
    // effects' too, freed after it. Only when one of those cannot be made (the plug-in does not load twice or
    // refuses its live instance's state) does the copy play through the hub as the song does,
    // said so on stderr; whatever else plays there would sound in the file too, so the hub-render hook runs
    // first, on this thread, to stop it, and from before it until the render has ended the hub refuses what
    // would start there (a song, a preview, live input; the refusal says kHeldText through the error
    // feedback, from the refused caller's thread). When the hub's renderers are taken down meanwhile (the
    // composition replaced or closed), or the cancel check says so, the render ends without a file and
    // without error feedback: kCancelled.
    static constexpr int32_t kCancelled = -2;
    int32_t RenderCopyToAudioFile(std::unique_ptr<Song> copy, const char* path, int32_t formatCode);
    // Asked once per block on the rendering thread; true cancels the render.
    void SetCancelCheck(std::function<bool()> check) { fCancelCheck = std::move(check); }
    // Run on the rendering thread before a copy renders through the hub; false cancels the render.
    void SetHubRenderHook(std::function<bool()> hook) { fHubRenderHook = std::move(hook); }

    // Whether a render that plays through the hub, of any object, waits for its turn or runs.
    static bool IsAnyRunning();

    // The files written by the last call, in order.
    const std::vector<PString>& WrittenPaths() const { return fWritten; }

private:
    // With a copy, song is that copy, which the render's own renderer takes over; apart: on a chain of its
    // own.
    int32_t RenderFile(Song& song, const char* path, int32_t formatCode, std::unique_ptr<Song> copy,
                       bool apart, HostedInstrumentSink* hosted = nullptr);
    // The song into the file block after block, and the decay after it: RenderApart the copy on a chain of
    // its own, RenderThroughHub the copy on a renderer of its own in the hub (without one the hub's first
    // renderer's song) through the suspended device's render thread. False on a failure, and when cancelled
    // (*cancelled set then).
    bool RenderApart(std::unique_ptr<Song> copy, SoundFile& file, const AudioExportFormat& format,
                     int32_t rate, HostedInstrumentSink* hosted, bool* cancelled);
    bool RenderThroughHub(std::unique_ptr<Song> copy, SoundFile& file, const AudioExportFormat& format,
                          int32_t rate, bool formatSet, bool* cancelled);
    // Writes what the ring holds, up to limit frames; the frames written, -1 when the file refused them.
    int64_t Drain(SoundFile& file, uint32_t encoding, int16_t bitsPerSample, int64_t limit = INT64_MAX);
    // One run of interleaved frames into the file in its encoding; false on a write failure.
    bool WriteBlock(SoundFile& file, const float* interleaved, int32_t frames, uint32_t encoding,
                    int16_t bitsPerSample);
    void Report(const char* text) const;

    AudioDeviceEngine& fEngine;
    RTSongRendererHandler& fHub;
    Settings fSettings;
    ReplaceQuestion fReplaceQuestion;
    ErrorFeedback fErrorFeedback;
    std::function<bool()> fCancelCheck;
    std::function<bool()> fHubRenderHook;
    std::vector<float> fFrames;
    std::vector<uint8_t> fConverted;
    std::vector<PString> fWritten;
};
