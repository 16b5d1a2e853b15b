#include "editor/OutputLevelMeter.h"

#include "ui/toolkit/UILevelMeter.h"

namespace
{

void RaiseTo(std::atomic<float>& value, float peak)
{
    float current = value.load();
    while (peak > current && !value.compare_exchange_weak(current, peak))
    {
    }
}

} // namespace

OutputLevelMeter::OutputLevelMeter() : UIElement(VERTICAL, "outputmeter", 0.0f, 0.0f)
{
    SetSizeLimits(40, 200, 8, 12, 0.0f, 0.0f);
}

void OutputLevelMeter::MergePeaks(float left, float right)
{
    RaiseTo(fLevel[0], left);
    RaiseTo(fLevel[1], right);
    RaiseTo(fHeld[0], left);
    RaiseTo(fHeld[1], right);
}

void OutputLevelMeter::ResetHeld()
{
    fHeld[0].store(0.0f);
    fHeld[1].store(0.0f);
}

void OutputLevelMeter::Draw(PDrawSurface* surface)
{
    DrawLevelMeter(surface, GetFrame(), fLevel[0].exchange(0.0f), fLevel[1].exchange(0.0f));
}
