#pragma once

#include <cstdint>

// The end of the polyphonic transcriptions for this program or plug-in module. Every use of a transcriber's
// ONNX Runtime sessions (loading, transcribing, releasing) counts itself for as long as it runs; the end
// (EndTranscriptions, by the program's shutdown and the plug-in module's end) stops a transcription at its
// next piece and returns only once no use is left, so that nothing of ours runs on a session after the
// module is gone.
class TranscriptionInUse
{
public:
    TranscriptionInUse();
    ~TranscriptionInUse();
    TranscriptionInUse(const TranscriptionInUse&) = delete;
    TranscriptionInUse& operator=(const TranscriptionInUse&) = delete;
    // False for a use that began once the end had: the end may have returned already, so such a use must
    // leave the sessions alone.
    bool Active() const { return fActive; }

private:
    bool fCounted = false;
    bool fActive = false;
};

// Stops the transcriptions at their next piece, refuses later loads and waits until no use is left. Safe to
// call more than once.
void EndTranscriptions();
// Transcriptions are allowed again: a plug-in module started again in a process that kept its static objects.
void ReopenTranscriptions();
// True from the end to a reopening.
bool TranscriptionsEnded();
// How many uses of transcriber sessions run now.
int32_t TranscriptionsInUse();
