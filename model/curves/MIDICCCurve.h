#pragma once

#include "framework/TArray.h"
#include "model/curves/MIDICCPoint.h"

#include <algorithm>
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
    // Copies controller, density, tool, channel, editor tick offset, flags, value, stored setting and points.
    // The copy starts with a reference count of 1, an invalid render cache and no unwarped points.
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
    // The edit tool a curve editor uses on this curve: editor state that copies carry along and files never
    // hold.
    uint8_t Tool() const { return fTool; }
    void SetTool(uint8_t tool) { fTool = tool; }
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
    // Appends after every point whatever its tick: for point lists that are sequences rather than curves (a
    // generator's steps kept in a parameter's envelope that is never evaluated).
    void AppendPoint(const MIDICCPoint& point);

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
    // resend and bypass flags as rendering consumes them. Events due before lateTo go out at lateTo, in
    // their order (a window that plays what a held one left out).
    void Render(int32_t offset, int32_t from, int32_t to, TimedEventList* list, int32_t lateTo = INT32_MIN);
    // The events that stand for value v of a controller, at tick (none for controllers without a message).
    static void AddValueEvents(uint8_t controller, float value, int32_t tick, TimedEventList* list);

    // ---- editing (the curve editor, the piano roll, the song's time edits). No call locks: the caller holds
    // the owning list's lock or the song lock. Every change of points invalidates the render cache, and on a
    // note-on velocity curve every changed value is written into the bound notes.

    // A rectangle dragged over the curve. A tick range that ends before it starts takes in every point,
    // whatever its value.
    struct SelectRect
    {
        int32_t tickEnd = 0;
        int32_t tickStart = 0;
        float valueLow = 0.0f;
        float valueHigh = 0.0f;
        bool deselectOutside = false;
    };

    // Selection: point flag kSelected, mirrored into the bound notes; clearing it clears kMarked too.
    void ClearSelection();
    // Indices clamped to the points; the order of i and j does not matter. Others keep their state.
    void SelectIndexRange(int i, int j);
    // Selects the point at index when its tick lies in [start, end) (exactly start when the two are equal)
    // and its value in [low, high) (exactly low when equal); deselects it otherwise when asked to. True when
    // the point was inside.
    bool SelectPointInRect(int index, const SelectRect& rect);
    // For curves shown as single events: an event is inside when its tick is in [start, end) and its bar,
    // drawn up from zero, reaches above the rectangle's lower value.
    void SelectEventBars(const SelectRect& rect);
    void RemoveSelected();

    // The process-wide clipboard: the points from the first to the last selected one (unselected points
    // between them too), ticks relative to the first selected point. Nothing changes when none is selected.
    void CopySelection() const;
    // Replaces the points in [t, t + clipboard span] by the clipboard's points placed from t, with their
    // value, tension and shape (no note binding). An empty clipboard changes nothing.
    void PasteClipboard(int32_t tick);
    // The same with another curve's points (an envelope preset's), their ticks as stored.
    void PasteCurve(int32_t tick, const MIDICCCurve& other);
    static TArray<MIDICCPoint> ClipboardPoints();
    static void ClearClipboard();
    // What saving the selection as an envelope preset stores: a curve with this curve's controller, density,
    // channel and flags and the points from the first to the last selected one, ticks relative to the first
    // selected point, saved tick and value equal to tick and value. Null when nothing is selected.
    std::unique_ptr<MIDICCCurve> CopySelectionAsCurve() const;
    // Stores that curve with the value range the editor shows (viewLow, viewHigh) as an envelope preset
    // under name and group in the program's preset library. False when nothing is selected or there is no
    // library; otherwise the library's save result decides.
    bool SaveSelectionAsPreset(const char* name, const char* group, float viewLow, float viewHigh) const;

    // Every selected point takes its saved value plus delta, snapped (with snap) to 0, 0.5, 1, -0.5 or -1
    // when within tolerance, then held between the bounds. link 1 then gives the first point the last
    // point's value, link 2 the last point the first point's.
    void OffsetSelectedValues(float delta, float boundA, float boundB, int link, bool snap, float tolerance);
    // Line tools, in editor ticks (tick + editor tick offset); the ends are swapped when e < s.
    void SetValuesAlongLine(int32_t s, float p, int32_t e, float q);
    // Points on the grid inside [s, e] take the line's value, the others go, and every empty grid tick gets
    // a new point on the line: plain points, or single events (DrawLineEvents). Without a grid (g <= 0)
    // only the two ends are filled.
    void DrawLinePoints(int32_t s, float p, int32_t e, float q, int32_t grid);
    void DrawLineEvents(int32_t s, float p, int32_t e, float q, int32_t grid);

    // Positions. Each selected point moves to its saved tick + delta (the curve's first point to firstTick
    // and its last to lastTick instead, unless -1), held in [0, rangeEnd - rangeStart]. keepOrder pushes
    // the points it passes along to its tick, so the order never changes.
    void MoveSelectedPoints(int32_t delta, int32_t rangeStart, int32_t rangeEnd, int32_t firstTick,
                            int32_t lastTick, bool keepOrder);
    // Removes the points with ticks in [from, to].
    void DeletePointsBetween(int32_t from, int32_t to);
    // Removes the points between the ticks of points i and j (inclusive) except those two; i and j follow
    // them to their new indices.
    void DeleteBetweenPoints(int& i, int& j);

    // Time edits, when the song or a phrase gains or loses time.
    // Points after at move right by length; a point at exactly at stays.
    void InsertTime(int32_t at, int32_t length);
    // Points in (at, at + length] go, later ones move left by length.
    void DeleteRange(int32_t at, int32_t length);
    void TruncateAfter(int32_t tick);
    // Copies the points in [source, source + length) to destination, whole (note binding included).
    void CopyRange(int32_t source, int32_t length, int32_t destination);
    // The points a time edit of [from, from + length) carries: those in (from, from + length], as removing
    // that time drops them, with ticks relative to from and without selection, note binding, phrase or line.
    std::vector<MIDICCPoint> CopyTimeRange(int32_t from, int32_t length) const;
    // Replaces the points in (at, at + length] by points (ticks relative to at, as CopyTimeRange gives them).
    // Nothing changes without points.
    void PlaceTimeRange(int32_t at, int32_t length, std::span<const MIDICCPoint> points);

    // One pair of a time warp: source ticks map onto target ticks, piecewise linearly.
    struct WarpPair
    {
        int32_t source = 0;
        int32_t target = 0;
    };
    // Warps the points by the map, always from the points as they were before the first warp (kept until
    // RestoreUnwarpedPoints), so repeated warps do not add up.
    void WarpTimes(std::span<const WarpPair> map);
    void RestoreUnwarpedPoints();
    bool IsWarped() const { return fUnwarpedPoints != nullptr; }

    // The "Mcrv" chunk.
    void Flatten(PBuffer* out) const;
    // 0, or -1 for a missing or wrong tag or version. Fields missing at the end of the data read as 0; read
    // points carry no selection and no note binding. Points are sorted by tick unless keepOrder asks for a
    // sequence of steps (AppendPoint) as it was written.
    int32_t Unflatten(PBuffer* in, bool keepOrder = false);

private:
    int InsertSorted(const MIDICCPoint& point);
    // Removes every point the predicate holds for; how many went.
    template <typename Predicate> int RemovePointsWhere(Predicate predicate);
    // A value was changed: a velocity curve writes it into its notes.
    void ValueChanged(const MIDICCPoint& point);
    void SetPointSelected(MIDICCPoint& point, bool selected);
    void PastePoints(int32_t tick, const TArray<MIDICCPoint>& points);
    void DrawLine(int32_t s, float p, int32_t e, float q, int32_t grid, bool events);
    void CopyFrom(const MIDICCCurve& other);

    uint8_t fController;
    uint8_t fDensity;
    uint8_t fChannel = 1;
    uint8_t fTool = 16;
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

template <typename Predicate> int MIDICCCurve::RemovePointsWhere(Predicate predicate)
{
    MIDICCPoint* kept = std::remove_if(fPoints.begin(), fPoints.end(), predicate);
    const int removed = static_cast<int>(fPoints.end() - kept);
    if (removed == 0) return 0;
    fPoints.SetCount(fPoints.CountItems() - removed);
    fRenderCacheValid = false;
    return removed;
}
