#pragma once

#include <cstdint>
#include <functional>

class EditorTransportModel;
class PMessage;
class RTSongRenderer;
class Song;

// The operations that set the timeline range and the transport's loop, region and speed, shared by the
// timeline and transport inspectors: each stores the setting in the editor's transport model and, while the
// editor plays through its first song renderer, hands it to that renderer. The renderer's range fields are
// atomics that the audio thread reads at its next block; the loop flag goes last, so a block that sees the
// new flag also sees the range it belongs to.
//
// Threads: the editor window's thread.
class TransportState
{
public:
    // The first renderer of the editor's hub while the editor has an audio output, else null.
    using RendererSource = std::function<RTSongRenderer*()>;
    using SongSource = std::function<Song*()>;
    // Tells the other panels that the timeline range changed ("TimelineRangeChanged").
    using RangeBroadcast = std::function<void()>;

    // The end the renderer plays to when nothing limits it.
    static constexpr int32_t kOpenEnd = 0x7FFFFF00;

    TransportState(EditorTransportModel& model, RendererSource renderer, SongSource song);

    void SetRangeBroadcast(RangeBroadcast broadcast) { fRangeBroadcast = std::move(broadcast); }

    // The range's start and end; whether it is enabled.
    bool GetRange(int32_t* start, int32_t* end) const;
    // Enabled exactly when end > start. A playing renderer keeps its end and takes the transport's loop
    // flag, and plays the range when the region flag is set and the range is valid, else the whole song.
    void SetRange(int32_t start, int32_t end, bool broadcast);
    // The region flag stays off without a valid range. A renderer loops the stored range (whatever its
    // enabled flag) when loop is on, and plays from 0 to the open end otherwise.
    void SetPlayState(bool loop, bool region);
    // 1 to 4, or -2 to -4 for 1/2 to 1/4; anything else plays at 1x. A playing renderer goes on from the same
    // musical position at the new speed.
    void ApplyPlaybackSpeed(int32_t speed);
    // The speed a 'Sspd' message asks for: its "speed", 1 when that lies outside -4 to 4.
    static int32_t SpeedOfMessage(const PMessage& message);

private:
    EditorTransportModel& fModel;
    RendererSource fRenderer;
    SongSource fSong;
    RangeBroadcast fRangeBroadcast;
};
