#pragma once

#include "framework/PFormattedText.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <memory>

class Song;

// Stand-in for the timeline panel's position read-out until that panel lands: shows a tick position as
// bars, beats and ticks (format 0) or as plain ticks (any other format), with the real one's size.
class UITimecodeView2 : public UIElement
{
public:
    UITimecodeView2(const char* name, int32_t format);
    ~UITimecodeView2() override;

    // Redraws itself unless told not to (the cursor thread invalidates the frame itself).
    void SetPosition(int32_t ticks, bool redraw);
    int32_t Position() const { return fTicks; }
    int32_t Format() const { return fFormat; }
    void SetSong(Song* song) { fSong = song; }
    const PString& Text() const { return fText; }

    void CalculateLimits() override;
    void Draw(PDrawSurface* surface) override;

private:
    int32_t fTicks = 0;
    int32_t fFormat = 0;
    Song* fSong = nullptr; // not owned
    PString fText;
    std::unique_ptr<PFormattedText> fBlock;
};
