#pragma once

#include "framework/TArray.h"
#include "model/curves/MIDICCPoint.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class PBuffer;
class TimedEventList;

// Controller numbers above the 128 MIDI control changes.
namespace midicc
{
inline constexpr uint8_t kModulation = 1;
inline constexpr uint8_t kVolume = 7;
inline constexpr uint8_t kBalance = 8;
inline constexpr uint8_t kPan = 10;
inline constexpr uint8_t kHoldPedal = 64;
inline constexpr uint8_t kHold2Pedal = 69;
inline constexpr uint8_t kPitchBend = 128;
inline constexpr uint8_t kNoteOnVelocity = 129;
inline constexpr uint8_t kNoteOffVelocity = 130;
inline constexpr uint8_t kChannelAftertouch = 131;
inline constexpr uint8_t kKeyPressure = 132;
inline constexpr uint8_t kNoteNumber = 133;
inline constexpr uint8_t kFirstGeneral = 248; // general-purpose envelopes 248-253
inline constexpr uint8_t kLastGeneral = 253;
inline constexpr uint8_t kAutomation = 254;
inline constexpr uint8_t kNone = 255;
} // namespace midicc

// Segment shapes of a curve point.
enum class MIDICCShape : uint8_t
{
    Exponential = 0,
    ExponentialSCurve = 1,
    SmoothRise = 2,
    StepAtStart = 3,
    SmoothFall = 4,
    Hold = 5,
    MirroredExponential = 6,
};

// The time-varying value of one controller: points sorted by tick, each with the shape and tension of the
// segment it starts, or, in single-value mode, one constant value. Ticks are relative to the curve's owner.
class MIDICCCurve
{
public:
    // Flags.
    static constexpr uint8_t kSingleValue = 0x01;
    static constexpr uint8_t kShown = 0x02;
    static constexpr uint8_t kResend = 0x04;
    static constexpr uint8_t kBypassRequested = 0x20;
    static constexpr uint8_t kBypassed = 0x40;

    static constexpr int32_t kChunkVersion = 1;
    static constexpr int32_t kDefaultStoredSetting = 100;
    // A point count read from data above this is refused.
    static constexpr int32_t kMaxStoredPoints = 1'000'000;

    // A new curve with the controller's defaults (density and value).
    explicit MIDICCCurve(uint8_t controller);
    // Copies controller, density, channel, editor tick offset, flags, value, stored setting and points. The
    // copy starts with a reference count of 1, an invalid render cache and no unwarped points.
    MIDICCCurve(const MIDICCCurve& other);
    // As the copy constructor, except that the reference count stays this curve's own.
    MIDICCCurve& operator=(const MIDICCCurve& other);
    ~MIDICCCurve();

    // The density a new curve gets unless its controller has one of its own. Starts as automatic
    // (low-density); the curve editor changes it. Process-wide, not saved.
    static uint8_t DefaultDensity();
    static void SetDefaultDensity(uint8_t density);

    // Shared ownership between a list and whoever else holds the curve. ReleaseReference deletes the curve
    // when the count reaches zero, so it is only for curves made with new.
    void AddReference();
    void ReleaseReference();
    int32_t ReferenceCount() const { return fReferences.load(std::memory_order_acquire); }

    uint8_t Controller() const { return fController; }
    void SetController(uint8_t controller) { fController = controller; }
    uint8_t Density() const { return fDensity; }
    void SetDensity(uint8_t density);
    uint8_t Channel() const { return fChannel; }
    void SetChannel(uint8_t channel) { fChannel = channel; }
    int32_t EditorTickOffset() const { return fEditorTickOffset; }
    void SetEditorTickOffset(int32_t offset) { fEditorTickOffset = offset; }
    uint8_t Flags() const { return fFlags; }
    void SetFlags(uint8_t flags) { fFlags = flags; }
    bool IsSingleValue() const { return (fFlags & kSingleValue) != 0; }
    float Value() const { return fValue; }
    void SetValue(float value) { fValue = value; }
    int32_t StoredSetting() const { return fStoredSetting; }
    void SetStoredSetting(int32_t setting) { fStoredSetting = setting; }

    int CountPoints() const { return fPoints.CountItems(); }
    bool IsEmpty() const { return fPoints.IsEmpty(); }
    // The point at index clamped to the points; a default point for an empty curve.
    const MIDICCPoint& PointAt(int index) const { return *fPoints.ItemAt(index); }
    std::span<const MIDICCPoint> Points() const { return {fPoints.begin(), fPoints.end()}; }
    // For changes in place; the caller keeps the points sorted by tick. Marks the render cache invalid.
    MIDICCPoint* MutablePointAt(int index);
    void RemovePointAt(int index);
    void RemoveAllPoints();

    // The value at a tick: the one value in single-value mode; 0.0 without points; the first point's value
    // before it, the last point's after it; at a shared tick the last of its points.
    float GetValueAt(int32_t tick) const;
    // The value inside the segment that starts at point index.
    float Interpolate(int index, int32_t tick) const;
    // -1 when empty or outside the points; else the index i with tick(i) <= tick < tick(i + 1) (the first
    // point at the first tick, the last at the last). *between is true when tick is not point i's tick.
    int FindIndex(int32_t tick, bool* between) const;
    // The segment for a tick: -1 when empty, 0 before the first point, the last index after the last point,
    // otherwise as FindIndex; *between is true when inside a segment that has an end. A one-point curve gives
    // 1 at or after its point and 0 before it.
    int FindSegment(int32_t tick, bool* between) const;

    // Insert after every point at the same or an earlier tick; each returns the new point's index.
    int AddPoint(int32_t tick, float value, float tension = 1.0f, uint8_t shape = 0);
    int AddNotePoint(int32_t tick, float value, bool selected, PhraseNoteList* noteList,
                     PhraseNoteEvent* note, int32_t noteTickOffset);
    int InsertPoint(const MIDICCPoint& point);

    // The last point's tick; 0 without points.
    int32_t GetLastTick() const;
    // Removes points that add nothing at their tick; true when any went.
    bool Normalize();

    // Writes a velocity point's value into the velocity of the notes it is bound to.
    static void ApplyToNoteVelocity(const MIDICCPoint& point);
    // Sets or clears the selection mark in the notes a point is bound to.
    static void MarkBoundNotes(const MIDICCPoint& point, bool selected);

    bool IsRenderCacheValid() const { return fRenderCacheValid; }
    void InvalidateRenderCache() { fRenderCacheValid = false; }

    // One place where rendering sends the curve's value; the tick is relative to the owner.
    struct RenderEntry
    {
        int32_t tick;
        float value;
    };
    // Fills the render cache for an owner at offset: where events fall, by the curve's density. A valid cache
    // is kept for automatic densities, and for the others while the offset's low 8 bits stay the same.
    void BuildRenderCache(int32_t offset);
    std::span<const RenderEntry> RenderCache() const { return {fRenderCache.data(), fRenderCache.size()}; }
    // Adds the curve's events for the window [from, to] (both ends inside, song ticks) of an owner placed at
    // offset. Events of this controller that earlier curves put into the span are replaced. Changes the
    // resend and bypass flags as rendering consumes them.
    void Render(int32_t offset, int32_t from, int32_t to, TimedEventList* list);
    // The events that stand for value v of a controller, at tick (none for controllers without a message).
    static void AddValueEvents(uint8_t controller, float value, int32_t tick, TimedEventList* list);

    // The "Mcrv" chunk.
    void Flatten(PBuffer* out) const;
    // 0, or -1 for a missing or wrong tag or version. Fields missing at the end of the data read as 0; read
    // points carry no selection and no note binding.
    int32_t Unflatten(PBuffer* in);

private:
    int InsertSorted(const MIDICCPoint& point);
    void CopyFrom(const MIDICCCurve& other);

    uint8_t fController;
    uint8_t fDensity;
    uint8_t fChannel = 1;
    uint8_t fFlags = 0;
    int32_t fEditorTickOffset = 0;
    float fValue = 1.0f;
    int32_t fStoredSetting = kDefaultStoredSetting;
    TArray<MIDICCPoint> fPoints;
    // The points as they were before a time warp; present only while the curve is warped.
    std::unique_ptr<TArray<MIDICCPoint>> fUnwarpedPoints;
    bool fRenderCacheValid = false;
    int32_t fRenderCacheKey = 0;
    std::vector<RenderEntry> fRenderCache;
    std::atomic<int32_t> fReferences{1};
};
