// Phrases resized by dragging an edge in the song view's lanes: the end changes the length, the front the
// start and the length together so that the end stays put. The grab's height chose how the notes follow
// (scaled, repeated or cropped, or left for the generator).
#include "editor/songview/SongView.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/PhraseResizeModeControl.h"
#include "ui/toolkit/UICursor.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Marks on the definition of a phrase while one of its edges is dragged.
constexpr uint32_t kEndResizeMark = 0x400000;
constexpr uint32_t kFrontResizeMark = 0x800000;

// One resized instance and what it was when the drag began: every step starts again from these, so the
// result depends on the latest pointer position only.
struct phrase_resize_item
{
    PhraseInstance* instance = nullptr;
    PhraseNoteList source{PhraseNoteList::kEmpty};
    int32_t savedLength = 0;
    int32_t savedStart = 0;
};

CursorShape PhraseResizeCursor(V5ResizeMode mode)
{
    switch (mode)
    {
    case V5ResizeMode::kScale:
        return CURSOR_RESIZE_ZIGZAG;
    case V5ResizeMode::kRepeatCrop:
        return CURSOR_RESIZE_BAR;
    default:
        return CURSOR_RESIZE_GEAR;
    }
}

// The phrase's new length (and, from the front, its new start) for a drag of delta ticks; never shorter than
// one snap step, and from the front the end stays where it was.
void ResizePhraseItem(const phrase_resize_item& item, int32_t delta, int32_t snap, V5ResizeMode mode,
                      bool front)
{
    PhraseInstance* instance = item.instance;
    int64_t newLength = front ? int64_t{item.savedLength} - delta : int64_t{item.savedLength} + delta;
    int64_t newStart = item.savedStart;
    if (newLength < snap)
    {
        newLength = snap;
        if (front) newStart = int64_t{item.savedStart} + item.savedLength - snap;
    }
    else if (front)
        newStart = int64_t{item.savedStart} + delta;
    // A drag far past the song's end stops at what a tick count holds.
    newLength = std::min<int64_t>(newLength, SongView::kWholeSongEnd);
    instance->SetLengthFrom(static_cast<int>(newLength), static_cast<int>(mode), item.source);
    if (front) instance->SetPosition(static_cast<int>(newStart));
    if (Track* track = instance->track)
    {
        track->phrasesChanged = 1;
        track->MarkDirty(0, SongView::kWholeSongEnd, false);
    }
}
} // namespace

void SongView::HandlePhraseResizeV5(segmentinfo* segment, PPoint, V5ResizeMode mode)
{
    last_press_handler = "phrase resize end";
    ResizePhrasesByEdge(segment, mode, false);
}

void SongView::HandlePhraseFrontResizeV5(segmentinfo* segment, PPoint, V5ResizeMode mode)
{
    last_press_handler = "phrase resize front";
    ResizePhrasesByEdge(segment, mode, true);
}

void SongView::ResizePhrasesByEdge(segmentinfo* segment, V5ResizeMode mode, bool front)
{
    if (segment == nullptr || segment->piano_roll == nullptr || song == nullptr) return;
    UIElementWindow* window = Window();
    if (window == nullptr || !window->WaitForDragOrRelease()) return;

    // Ghosts follow their source's length: only the selected phrases with notes of their own are resized.
    std::vector<phrase_resize_item> items;
    const uint32_t mark = front ? kFrontResizeMark : kEndResizeMark;
    {
        PAutoLock guard(song->trackLock);
        if (!guard) return;
        for (PhraseInstance* instance : segment->piano_roll->ShownInstances())
        {
            if (instance == nullptr || instance->selected == 0 || instance->GetLinkSource() != nullptr)
                continue;
            phrase_resize_item item;
            item.instance = instance;
            item.source = instance->definition.notes;
            item.savedLength = instance->GetLength();
            item.savedStart = instance->start;
            items.push_back(std::move(item));
        }
        for (phrase_resize_item& item : items)
            item.instance->definition.flags |= mark;
    }
    if (items.empty()) return;

    // The remembered cursor is the resize cursor too: what restores the cursor at the release shows it again.
    const CursorShape shape = PhraseResizeCursor(mode);
    UICursor::SetTo(shape, window);
    window->fRememberedCursor.store(shape);

    // The layout may give the lane another band while the drag runs: the band is found again by its track.
    const int32_t laneKind = segment->kind;
    Track* const laneTrack = segment->track;
    PhraseEditorElement2* const pressedLane = segment->piano_roll;
    const int32_t snap = SnapTicks();
    const double pixelsPerQuarter = pixels_per_beat > 0 ? pixels_per_beat : 1.0;
    PPoint where{0, 0};
    uint32_t buttons = 0;
    window->GetMouse(&where, &buttons);
    const float startX = where.x;
    float previousX = startX;
    // A step the song's lock refused is made again at the release, so the phrases end where the pointer did.
    bool pending = false;
    bool changed = false;

    auto apply = [&](float x)
    {
        const double pixels = std::trunc(static_cast<double>(x - startX) * 256.0);
        const double ticks = std::trunc(pixels / pixelsPerQuarter);
        const int32_t delta = QuantizeTicksNearest(
            static_cast<int>(std::clamp<double>(ticks, -kWholeSongEnd, kWholeSongEnd)), snap);
        {
            PAutoLock guard(song->trackLock);
            if (!guard)
            {
                pending = true;
                return;
            }
            for (const phrase_resize_item& item : items)
                if (song->ContainsPhrase(item.instance)) ResizePhraseItem(item, delta, snap, mode, front);
        }
        pending = false;
        changed = true;
        song->RenderPhrases2(false);
        for (segmentinfo& band : segments)
            if (band.piano_roll != nullptr &&
                (band.piano_roll == pressedLane || (band.kind == laneKind && band.track == laneTrack)))
                band.piano_roll->layoutDirty[0] = band.piano_roll->layoutDirty[1] = 1;
        UpdateLayout(true);
        bool locked = false;
        if (TakeWindowLock(&locked))
        {
            Invalidate();
            ReleaseWindowLock(locked);
        }
    };
    window->TrackMouse(
        [&](PPoint p)
        {
            if (p.x == previousX && !pending) return;
            previousX = p.x;
            apply(p.x);
        },
        false);
    if (pending) apply(previousX);

    {
        // Without the lock the marks stay until the next resize of the phrase clears them: they only change
        // how the lane draws the edge.
        PAutoLock guard(song->trackLock);
        if (guard)
            for (phrase_resize_item& item : items)
                if (song->ContainsPhrase(item.instance)) item.instance->definition.flags &= ~mark;
    }
    UICursor::Restore(window);
    // A drag whose every step the lock refused changed nothing: there is nothing to tell or to undo.
    if (!changed) return;
    PhraseInstance* only = items.size() == 1 ? items.front().instance : nullptr;
    BroadcastChange("PhrasePropertiesChanged", only);
    if (only != nullptr)
        RecordUndo("Phrase resized @%.2f", static_cast<double>(only->start) / 256.0);
    else
        RecordUndo("Phrases resized");
}
