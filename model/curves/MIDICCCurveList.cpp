#include "model/curves/MIDICCCurveList.h"

#include "model/curves/CurveTicks.h"
#include "model/curves/MIDICCCurve.h"

#include <memory>
#include <utility>
#include <vector>

namespace
{
// Channel arguments outside a channel byte ask for no channel; 255 is the stored "none".
bool IsChannelGiven(int channel)
{
    return channel >= 0 && channel < 255;
}
} // namespace

MIDICCCurveList::MIDICCCurveList(const MIDICCCurveList& other)
{
    PAutoLock lock(other.fLock);
    const int count = other.fCurves.CountItems();
    for (int i = 0; i < count; ++i)
        fCurves.AddItem(new MIDICCCurve(*other.fCurves.ItemAt(i)));
}

MIDICCCurveList& MIDICCCurveList::operator=(const MIDICCCurveList& other)
{
    if (this == &other) return *this;
    // Copy under the source's lock, then swap in under ours: never both at once, so two lists assigned to
    // each other from two threads cannot deadlock.
    MIDICCCurveList copy(other);
    PAutoLock lock(fLock);
    ReleaseAll();
    fCurves = std::move(copy.fCurves);
    copy.fCurves.MakeEmpty();
    return *this;
}

MIDICCCurveList::~MIDICCCurveList()
{
    PAutoLock lock(fLock);
    ReleaseAll();
}

void MIDICCCurveList::ReleaseAll()
{
    const int count = fCurves.CountItems();
    for (int i = 0; i < count; ++i)
        fCurves.ItemAt(i)->ReleaseReference();
    fCurves.MakeEmpty();
}

int MIDICCCurveList::CountCurves() const
{
    PAutoLock lock(fLock);
    return fCurves.CountItems();
}

MIDICCCurve* MIDICCCurveList::CurveAt(int index) const
{
    PAutoLock lock(fLock);
    return fCurves.ItemAt(index);
}

bool MIDICCCurveList::HasPoints() const
{
    PAutoLock lock(fLock);
    const int count = fCurves.CountItems();
    for (int i = 0; i < count; ++i)
        if (!fCurves.ItemAt(i)->IsEmpty()) return true;
    return false;
}

MIDICCCurve* MIDICCCurveList::FindCurve(int controller, int channel)
{
    PAutoLock lock(fLock);
    const int count = fCurves.CountItems();
    for (int i = 0; i < count; ++i)
    {
        MIDICCCurve* curve = fCurves.ItemAt(i);
        if (curve->Controller() != controller) continue;
        if (IsChannelGiven(channel)) curve->SetChannel(static_cast<uint8_t>(channel));
        return curve;
    }
    return nullptr;
}

MIDICCCurve* MIDICCCurveList::AddCurve(int controller, int channel, int index)
{
    auto* curve = new MIDICCCurve(static_cast<uint8_t>(controller));
    if (IsChannelGiven(channel)) curve->SetChannel(static_cast<uint8_t>(channel));
    PAutoLock lock(fLock);
    fCurves.AddItem(curve, index);
    return curve;
}

int MIDICCCurveList::RemoveCurve(int controller)
{
    PAutoLock lock(fLock);
    const int count = fCurves.CountItems();
    for (int i = 0; i < count; ++i)
    {
        if (fCurves.ItemAt(i)->Controller() != controller) continue;
        fCurves.RemoveAt(i)->ReleaseReference();
        if (fCurves.IsEmpty()) return midicc::kNone;
        const int neighbour = i < fCurves.CountItems() ? i : i - 1;
        return fCurves.ItemAt(neighbour)->Controller();
    }
    return midicc::kNone;
}

void MIDICCCurveList::MakeEmpty()
{
    PAutoLock lock(fLock);
    ReleaseAll();
}

void MIDICCCurveList::SwapCurves(int first, int second)
{
    PAutoLock lock(fLock);
    const int count = fCurves.CountItems();
    if (first < 0 || second < 0 || first >= count || second >= count) return;
    std::swap(fCurves.begin()[first], fCurves.begin()[second]);
}
