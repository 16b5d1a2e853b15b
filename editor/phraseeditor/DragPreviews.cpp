/*
 * Puts temporary phrases into the first track of a piano roll, or into the element's own list when
 * it has no track, then moves, repaints and removes them as a drag goes on. Insert, Move and
 * TakeOut edit the track under a SongLock and give up when it is refused, so a preview can exist
 * without being shown; IsShown settles which it is by asking the holders. Move therefore doubles
 * as the retry of a refused Insert, and Delete frees only what IsShown no longer finds. Redraw
 * works from a span remembered between calls, so a repaint also clears the place a preview has
 * left.
 */
#include "editor/phraseeditor/DragPreviews.h"

#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <climits>
#include <string_view>

using namespace editing_flags;

namespace
{
// Phrases of these generators keep their own pitch wherever they are dragged.
constexpr std::string_view kPreviewMelodyGenerator = "Melody Generator";
constexpr std::string_view kPreviewMelodyGenerator2 = "Melody Generator v2";
} // namespace

// Held() is true in two cases: the lock was taken, or there was nothing to take because the lane
// is null or belongs to no song. fLock is set only in the first case, and the destructor goes by
// that, so it unlocks just what was locked here.
DragPreviews::SongLock::SongLock(const Track* lane, bool wait)
{
    Song* song = lane != nullptr ? lane->GetSong() : nullptr;
    if (song == nullptr)
    {
        fHeld = true;
        return;
    }
    fHeld = wait ? song->trackLock.Lock() : song->trackLock.TryLock();
    if (fHeld) fLock = &song->trackLock;
}

DragPreviews::SongLock::~SongLock()
{
    if (fLock != nullptr) fLock->Unlock();
}

Track* DragPreviews::Lane() const
{
    return fElement.tracks.CountItems() > 0 ? fElement.tracks.ItemAt(0) : nullptr;
}

// Reports nothing when the preview stays out (wrong kind of lane, refused lock, AddPhrase
// failing); Move asks the lane afterwards. Until a holder has it, the preview remains ours to
// delete.
void DragPreviews::Insert(PhraseInstance* preview, int32_t tick)
{
    Track* lane = Lane();
    if (lane == nullptr)
    {
        preview->SetPosition(tick);
        preview->Regenerate(nullptr);
        preview->CalculateNotePitches(0, std::max(preview->length, 1), &fElement.currentChord,
                                      &fElement.currentScale, true, true, false);
        fElement.instances.AddItem(preview);
        fElement.layoutDirty[0] = fElement.layoutDirty[1] = 1;
        return;
    }
    const bool audioLane = lane->GetType() == Track::kTypeAudio;
    if (audioLane != preview->definition.IsAudio() || (audioLane && preview->length <= 0)) return;
    SongLock lock(lane, waitsForSong != 0);
    if (!lock.Held() || !lane->AddPhrase(preview, tick)) return;
    // Set only once the lane holds the phrase, and cleared again by TakeOut before the phrase
    // leaves.
    lane->previewPhrase = preview;
    lane->MarkDirty(0, kWholeTrack, true);
    lane->Update();
}

bool DragPreviews::IsShown(const PhraseInstance* preview) const
{
    if (preview == nullptr) return false;
    if (fElement.instances.HasItem(const_cast<PhraseInstance*>(preview))) return true;
    Track* lane = Lane();
    return lane != nullptr && lane->ContainsPhrase(preview);
}

void DragPreviews::TakeOut(PhraseInstance* preview)
{
    if (preview == nullptr) return;
    if (fElement.instances.RemoveItem(preview))
    {
        fElement.layoutDirty[0] = fElement.layoutDirty[1] = 1;
        return;
    }
    Track* lane = Lane();
    if (lane != nullptr && lane->ContainsPhrase(preview))
    {
        // Waits whatever waitsForSong says: Delete wants to free the phrase next, and a skipped
        // removal would leave it in the track.
        SongLock lock(lane, true);
        if (!lock.Held()) return;
        if (lane->previewPhrase == preview) lane->previewPhrase = nullptr;
        lane->RemovePhrase(preview, false, false);
        lane->MarkDirty(0, kWholeTrack, true);
        lane->Update();
    }
}

void DragPreviews::Delete(PhraseInstance*& preview)
{
    if (preview == nullptr) return;
    // TakeOut gives no result, so the check below asks the holders again before the phrase is
    // freed.
    TakeOut(preview);
    // A song that refuses every lock (it is going) keeps what it holds.
    if (!IsShown(preview)) delete preview;
    preview = nullptr;
}

void DragPreviews::Move(PhraseInstance* preview, int32_t tick)
{
    if (preview == nullptr) return;
    Track* lane = Lane();
    // Comes before the test for an unchanged tick, so a preview that was kept out is tried again
    // even when the pointer has not moved to another tick. Insert takes the lock itself, which is
    // why Move takes its own only further down.
    if (lane != nullptr && !lane->ContainsPhrase(preview))
    {
        Insert(preview, tick);
        if (!lane->ContainsPhrase(preview)) preview->SetPosition(tick);
        return;
    }
    if (preview->start == tick) return;
    if (lane == nullptr)
    {
        preview->SetPosition(tick);
        return;
    }
    SongLock lock(lane, waitsForSong != 0);
    if (!lock.Held()) return;
    // Taken out and put back, so that the track keeps its phrases in order.
    lane->RemovePhrase(preview, false, false);
    if (!lane->AddPhrase(preview, tick)) return;
    lane->MarkDirty(0, kWholeTrack, true);
    if (Song* song = lane->GetSong())
        song->RenderPhrases2(false);
    else
        lane->Update();
}

void DragPreviews::DeleteUnshown()
{
    for (PhraseInstance** preview : {&plain, &analysed, &audio})
    {
        // A null track alone does not make the preview ours: one that Insert put into the
        // element's list may have no track either, so the list is asked too.
        if (*preview != nullptr && (*preview)->track == nullptr && !fElement.instances.HasItem(*preview))
            delete *preview;
        *preview = nullptr;
    }
}

// Returns the union of the present and the previous span, then stores the present one for the next
// call. With 0 to 1024 stored and a preview now at 512 to 1536, it returns 0 to 1536 and stores
// 512 to 1536. Each call uses up the stored span, so a caller has to repaint what it gets.
std::pair<int32_t, int32_t> DragPreviews::ChangedSpan(const PhraseInstance* marked)
{
    int32_t from = INT32_MAX;
    int32_t to = INT32_MIN;
    const auto cover = [&](const PhraseInstance* phrase)
    {
        if (phrase == nullptr) return;
        from = std::min(from, phrase->start);
        to = std::max(to, phrase->start + std::max(phrase->length, 0));
    };
    for (const PhraseInstance* preview : {plain, analysed, audio})
        if (IsShown(preview)) cover(preview);
    cover(marked);
    const std::pair<int32_t, int32_t> changed{std::min(from, fSpanFrom), std::max(to, fSpanTo)};
    // With nothing covered, from is still above to, and the empty span 0, -1 is stored; the old
    // span has then been returned one last time.
    fSpanFrom = from <= to ? from : 0;
    fSpanTo = from <= to ? to : -1;
    return changed;
}

void DragPreviews::PutBackReplacedPhrases()
{
    Track* lane = Lane();
    if (lane == nullptr || !lane->HoldsPhrasesAside()) return;
    lane->PutBackHeldPhrases();
    SongLock lock(lane, true);
    lane->Update();
}

bool DragPreviews::ElementTakesThem() const
{
    if (fElement.GetWindow() == nullptr || TESKEditor::Current() == nullptr) return false;
    // A preview that Insert put into this list counts as well, so without a lane the answer turns
    // false while one is shown.
    if (fElement.instances.CountItems() != 0) return false;
    if (fElement.mode != EM_DISPLAY && fElement.mode != EM_LANE_EDIT && fElement.mode != EM_TAB_DISPLAY &&
        fElement.mode != EM_TAB_EDIT)
        return false;
    Track* lane = Lane();
    return lane == nullptr || lane->GetSourceTrack() == nullptr;
}

// The dragged-phrase path needs a drop snap above 0 and does not look at Shift; otherwise the
// phrase is placed like a file, at the pointer.
int32_t DragPreviews::TickAt(PPoint point, bool phrase) const
{
    if (phrase && fElement.fDropSnap > 0)
        return std::max(
            0, QuantizeTicksNearest(fElement.TickAtX(point.x - fElement.fDropXOffset), fElement.fDropSnap));
    UIElementWindow* target = fElement.GetWindow();
    Platform* platform = target != nullptr ? target->GetPlatform() : nullptr;
    const uint32_t modifiers = platform != nullptr ? platform->GetModifiers() : GetModifiers();
    // A file lands on the owner's grid too, at the pointer itself.
    const int32_t own = fElement.fDropSnap > 0 ? fElement.fDropSnap : fElement.GetSnapTicks();
    const int32_t snap = (modifiers & key_modifier::kShift) != 0 ? 1 : std::max(own, 1);
    const int32_t tick = fElement.TickAtX(point.x, 0);
    // Rounds to the nearest step, halves upwards: with a snap of 256, tick 383 gives 256 and 384
    // gives 512. With Shift the snap is 1 and the tick stays as it is. The snap is at least 1, so
    // the division cannot be by zero.
    return std::max(0, (tick + snap / 2) / snap * snap);
}

bool DragPreviews::CtrlHeld() const
{
    UIElementWindow* target = fElement.GetWindow();
    Platform* platform = target != nullptr ? target->GetPlatform() : nullptr;
    const uint32_t modifiers = platform != nullptr ? platform->GetModifiers() : GetModifiers();
    return (modifiers & key_modifier::kControl) != 0;
}

void DragPreviews::Redraw()
{
    const auto [changedFrom, changedTo] = ChangedSpan(fElement.dropTargetInstance);
    // A note range worked out again at the next drawing may change the whole lane.
    const bool wholeLane = fElement.topVisiblePitch == 0;
    // An empty span still goes to the owner when the whole lane may change. A callback that
    // returns false falls through to the full redraw below.
    if (fElement.callbacks.dragPreviewChanged && (changedFrom <= changedTo || wholeLane) &&
        fElement.callbacks.dragPreviewChanged(changedFrom, changedTo, wholeLane, &fElement))
        return;
    UIElementWindow* target = fElement.GetWindow();
    if (target == nullptr && fElement.ownerElement != nullptr) target = fElement.ownerElement->Window();
    if (target != nullptr) target->RedrawAll();
}

// Works only on a preview that is in a track. The wanted pitch is computed before the lock is
// tried, so a point that gives no usable pitch costs no locking.
void DragPreviews::FollowPitchRow(PhraseInstance* preview, PPoint point, const PMessage& dragged)
{
    Track* lane = preview != nullptr ? preview->track : nullptr;
    if (lane == nullptr || lane->GetType() == Track::kTypePercussion || fElement.rowHeight <= 2.0f) return;
    if ((fElement.flags & (EF_AUDIO_TRACK | EF_COMPACT)) != 0 || fElement.mode == EM_TAB_DISPLAY ||
        fElement.mode == EM_TAB_EDIT)
        return;
    if (dragged.GetBool("disable_transpose")) return;
    const PhraseController* generator = preview->definition.note_generator.get();
    if (generator != nullptr && (generator->name.View() == kPreviewMelodyGenerator ||
                                 generator->name.View() == kPreviewMelodyGenerator2))
        return;
    const int32_t row = fElement.PitchAtY(point.y, true);
    // The track adds its transposition to what the phrase plays, so it is subtracted first: row 60
    // in a track transposed by 12 asks the phrase for 48. A result below 0 leaves the preview as
    // it is.
    const int32_t target = row < 0 ? -1 : row - lane->GetTransposeAmount();
    if (target < 0) return;
    TESKEditor* editor = TESKEditor::Current();
    const int32_t transposeMode = editor != nullptr ? editor->Options().transposeMode : 2;
    SongLock lock(lane, waitsForSong != 0);
    if (!lock.Held()) return;
    if (preview->AutoTransposeForMagnet_HighestNoteFollowsEnvelope(static_cast<float>(target),
                                                                   transposeMode) != 0)
    {
        lane->MarkDirty(0, kWholeTrack, true);
        lane->Update();
    }
}
