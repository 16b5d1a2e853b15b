#pragma once

#include "framework/PRect.h"

#include <cstdint>

class PDrawSurface;
class PFormattedText;
class Song;
class TESKEditor;

// The timeline strips the editor's views paint alike: the ruler above a piano roll, the song view's timeline
// row and its LIVE sections. They only paint; the label block is the caller's, re-laid out only when a
// label's text changes. The editor owns one, which reads the focus, the preferences and the live state it
// paints.
class TimelinePainter
{
public:
    explicit TimelinePainter(TESKEditor& editor) : fEditor(editor) {}
    TimelinePainter(const TimelinePainter&) = delete;
    TimelinePainter& operator=(const TimelinePainter&) = delete;

    // A ruler of one signature above a piano roll: tick rangeStart sits at frame left + dataX +
    // noteAreaOffset; the signature's bars count from tick barCountStart, which is bar firstBar (from 0) of
    // the song.
    void DrawTimelineRuler(PDrawSurface* surface, const PRect& frame, float noteAreaOffset, float dataX,
                           int32_t rangeStart, int32_t rangeLength, float scale, bool rangeShown,
                           int32_t selectionStart, int32_t selectionEnd, PFormattedText* label,
                           int32_t primaryFormat, int32_t barsOnly, uint8_t numerator, uint8_t denominator,
                           int32_t barCountStart, int32_t firstBar = 0);
    // One segment of the song view's timeline row, following the song's signature changes, with the handle
    // that ends the timeline right of the segment.
    void DrawSongTimeline(PDrawSurface* surface, const PRect& frame, Song* song, float xOffset,
                          int32_t startTick, int32_t length, float scale, bool rangeShown,
                          int32_t selectionStart, int32_t selectionEnd, PFormattedText* label,
                          int32_t primaryFormat, int32_t barsOnly);
    // The song's LIVE sections that start in the segment, labelled with their trigger keys.
    void DrawLiveSections(PDrawSurface* surface, const PRect& frame, Song* song, float xOffset,
                          int32_t startTick, int32_t length, float scale);

private:
    TESKEditor& fEditor;
};
