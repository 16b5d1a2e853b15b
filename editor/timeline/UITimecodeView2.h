#pragma once

#include "editor/timeline/TimeFormat.h"
#include "framework/PFormattedText.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PFont;
class Song;

// One song position as large text in one time format. The wheel or a vertical drag over a number of the
// text steps that number, a double click types a new position, and a right click opens the timecode
// options. The owner feeds positions with SetTime and reads the position back in the change callback.
//
// Threads: the window's thread; the cursor's thread may call SetTime too, so the segments have a lock of
// their own.
class UITimecodeView2 : public UIElement
{
public:
    using ChangeCallback = std::function<void(UITimecodeView2*)>;
    // The element that the right click shows as "Timecode Options"; null: no options.
    using OptionsBuilder = std::function<UIElement*()>;

    // One number or separator of the shown text.
    struct Segment
    {
        float width = 0;
        bool hovered = false;
        bool separator = false;
        char text[16] = {};
    };

    UITimecodeView2(int displaySize, bool menuEnabled, bool hoverBackground);
    ~UITimecodeView2() override;

    // Stores and shows the position (negative reads as 0) in the format when force is set or either differs;
    // invalidates the view when redraw is set.
    void SetTime(int position, int format, bool force, bool redraw);
    void SetDisplaySize(int size);
    void SetColor(uint32_t colourToken);

    int GetPosition() const { return fPosition; }
    int GetFormat() const { return fFormat; }
    int DisplaySize() const { return fDisplaySize; }
    bool IsMenuEnabled() const { return fMenuEnabled; }
    const char* Text() const { return fText; }
    // A copy of the segments, taken under their lock.
    std::vector<Segment> Segments() const;
    // The ticks one step of the number at index moves the position by; 0 when that number does not step.
    int StepTicks(int index) const;

    ChangeCallback onChange;
    OptionsBuilder optionsBuilder;
    // The song the text is of; null: the editor's current song.
    void SetSong(const Song* song) { fSong = song; }

    // The "Timecode Options" element; null when the owner gave no builder.
    UIElement* PrepareTimecodePropertiesView();

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void CalculateLimits() override;
    void UpdateHelpText(PPoint point) override;

private:
    SongPositionContext Context() const;
    void RebuildSegments();
    // m of the layout: the room kept right of the text, for the menu's triangle.
    int Margin() const;
    float TextLeft(const std::vector<Segment>& segments) const;
    // The index of the segment under the point, or -1.
    int SegmentAt(PPoint point) const;
    void StepNumber(int index, int steps);
    void Changed();

    int fFormat = time_format::kBarsBeatsTicks;
    int fPosition = 0;
    uint32_t fColour = 0xF30000;
    int fDisplaySize = 0;
    bool fHovered = false;
    bool fMenuEnabled = false;
    bool fHoverBackground = false;
    PFont* fFont = nullptr;
    std::unique_ptr<PFormattedText> fBlock;
    float fDigitWidth = 0;
    float fSeparatorWidth = 0;
    char fText[kSongPositionTextSize] = {};
    mutable std::mutex fSegmentLock;
    std::vector<Segment> fSegments;
    const Song* fSong = nullptr; // not owned
};
