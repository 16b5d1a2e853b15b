#pragma once

#include "framework/PLock.h"
#include "framework/TList.h"

#include <atomic>
#include <cstdint>

class MIDICCCurve;
class PBuffer;
class TimedEventList;

// The controller curves of a track, a phrase or a note, guarded by a lock of their own: the renderer walks
// them while editors change them. The list holds one reference to each curve.
class MIDICCCurveList
{
public:
    static constexpr int32_t kChunkVersion = 1;

    MIDICCCurveList() = default;
    // Deep copies: every curve is copied, in order.
    MIDICCCurveList(const MIDICCCurveList& other);
    MIDICCCurveList& operator=(const MIDICCCurveList& other);
    ~MIDICCCurveList();

    // Under the lock. Curves are owned by the list; a pointer stays valid until the list releases the curve.
    // Whoever changes a curve's points while other threads may copy or render the list holds Lock() for it.
    int CountCurves() const;
    MIDICCCurve* CurveAt(int index) const;
    // Whether any curve holds a point.
    bool HasPoints() const;

    // The first curve of that controller, or null. A channel from 0 to 254 is also given to that curve.
    MIDICCCurve* FindCurve(int controller, int channel);
    // A new curve with the controller's defaults and the channel (a channel outside 0-254 keeps the default
    // 1), inserted at index (-1 or out of range appends). Does not look for an existing curve.
    MIDICCCurve* AddCurve(int controller, int channel, int index = -1);
    // Removes the first curve of that controller and releases it. Returns the controller of the curve that
    // took its place (or of the one before it when it was the last); 255 when it was the only one or none
    // matched.
    int RemoveCurve(int controller);
    void MakeEmpty();
    // Exchanges two curves' places; nothing when either index is outside the list.
    void SwapCurves(int first, int second);

    // Under the lock, renders every curve except note-on velocity (which acts on notes, never as events) for
    // the window [from, to] of an owner at offset, in list order. On the audio thread (a RealTimeScope) the
    // lock is only tried: while an editor holds it the window gets no curve events, and the next window that
    // follows on gets them at its first tick, before its own (a pedal pressed and let go in the held window
    // is still both); a window that does not follow on (a seek, a loop's turn) starts with every curve's
    // current value instead.
    void Render(int32_t offset, int32_t from, int32_t to, TimedEventList* list);

    // The "MCCs" chunk.
    void Flatten(PBuffer* out) const;
    // 0, or -1 for a missing or wrong tag or version, a curve count the data cannot hold, or a curve chunk
    // that is refused (the curves read before it are kept).
    int32_t Unflatten(PBuffer* in);

    PLock& Lock() const { return fLock; }

private:
    void ReleaseAll();

    TList<MIDICCCurve*> fCurves;
    mutable PLock fLock;
    // The windows the audio thread left out while the lock was held, from the first's start to the last's
    // end.
    std::atomic<bool> fMissedWindow{false};
    std::atomic<int32_t> fMissedFrom{0};
    std::atomic<int32_t> fMissedTo{0};
};
