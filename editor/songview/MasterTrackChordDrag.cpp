// Chords dragged over the master track: a floating picture of them stands where a drop would put them.
//
// Free, the picture follows the pointer with the chords' own lengths. Keeping the harmonic rhythm (Ctrl held,
// or a drag that asks for it) it stands on the chord slot under the pointer, each chord as long as the slot
// it would fill; it is only built again when the pointer crosses into another slot or Ctrl changes.
//
// A dragged file is another program's: its kind is taken from its content and its import is kept only while
// the drag is over the master track. A file whose chords cannot be read shows nothing (its drop then says
// why).
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewDropTexts.h"

#include "fileio/DroppedChordFile.h"
#include "fileio/MIDIDropContext.h"
#include "framework/Context.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace
{
constexpr uint32_t kDragImageColour = 0xff50c0ff;
// Every second block is a shade greener, so that chords of one name stay apart.
constexpr uint32_t kDragImageSecondShade = 0x101000;
constexpr uint32_t kDragImageEdge = 0x80ffffff;
constexpr float kDragImageEdgeWidth = 2;
// The picture's blocks start where the row's lane does, six pixels into the row.
constexpr float kLaneInset = 6;
// A chord without a length of its own is drawn as a bar of 4/4.
constexpr int32_t kDragImageDefaultLength = 1024;
constexpr float kDragNameOffset = -4.0f;
// Above everything, seen through and not in the way of the pointer.
constexpr LayerFlag kDragImageFlags =
    layer_flag::kTopClass | layer_flag::kClickThrough | layer_flag::kTransparent;
constexpr PositionHint kDragImageHint = position_hint::kMayPassRight;
// A picture built again when Ctrl is let go.
constexpr float kFreeAgainOpacity = 0.8f;

constexpr const char* kHoldCtrlHint = "Hold down Ctrl to preserve the harmonic\nrhythm of the master track!";
constexpr const char* kHoldCtrlShown = "holdownctrlmsg";
constexpr float kHintAbove = 20;
// The hint stays five seconds, its last quarter second fading.
constexpr int64_t kHintFadeStart = 4750000;
constexpr int64_t kHintFade = 250000;
constexpr int32_t kBubbleAbove = 3;

} // namespace

bool MasterTrackChordDrops::HoldsChords(const TList<BasicChord*>& chords)
{
    for (const BasicChord* chord : chords)
        if (chord != nullptr && SongFragment::IsChordSet(*chord)) return true;
    return false;
}

SongFragment* MasterTrackChordDrops::MasterDragTargetSlot(int32_t tick) const
{
    SongFragment* root = fView.song != nullptr ? fView.song->GetRootFragment() : nullptr;
    if (root == nullptr || root->length <= 0) return nullptr;
    const int32_t held = std::clamp(tick, root->start, root->start + root->length - 1);
    SongFragment* slot = SongFragment::FindFragmentAt(held, root, -1, false);
    return slot != root ? slot : nullptr;
}

PPoint MasterTrackChordDrops::MasterDragPoint(int32_t tick) const
{
    const segmentinfo* row = nullptr;
    for (const segmentinfo& band : fView.segments)
        if (band.kind == segment_kind::SEG_MASTER_TRACK) row = &band;
    const PRect frame = fView.GetFrame();
    if (row == nullptr) return PPoint{frame.left, frame.top};
    const double offset =
        std::floor(static_cast<double>(tick - row->start) * fView.pixels_per_beat / 256.0 + 0.5);
    const double x = offset + frame.left + kLaneInset - fView.RoundedScroll().x + row->x;
    return PPoint{static_cast<float>(std::lround(x)), static_cast<float>(row->y) + frame.top};
}

void MasterTrackChordDrops::MasterDragChords(TObjectList<BasicChord*>& out, SongFragment* slot,
                                             bool keepRhythm) const
{
    out.MakeEmpty();
    const master_drag_state& drag = midi_drag_state;
    if (drag.drag_progression != nullptr)
        for (const BasicChord* chord : drag.drag_progression->chords)
            if (chord != nullptr) out.AddItem(new BasicChord(*chord));
    if (!keepRhythm || slot == nullptr) return;
    // Each chord as long as the slot it would fill: the first the slot under the pointer, each next one the
    // slot that starts where the one before ends. Past the last slot a chord keeps its own length.
    SongFragment* at = slot;
    for (BasicChord* chord : out)
    {
        if (at == nullptr) break;
        chord->length = at->length;
        at = MasterSlotAfter(at);
    }
}

SongFragment* MasterTrackChordDrops::MasterSlotAfter(const SongFragment* slot) const
{
    SongFragment* root = fView.song != nullptr ? fView.song->GetRootFragment() : nullptr;
    if (root == nullptr || slot == nullptr) return nullptr;
    const int64_t next = static_cast<int64_t>(slot->start) + slot->length;
    if (slot->length <= 0 || next >= static_cast<int64_t>(root->start) + root->length) return nullptr;
    SongFragment* following = SongFragment::FindFragmentAt(static_cast<int32_t>(next), root, -1, false);
    return following != nullptr && following != root && following->start == next ? following : nullptr;
}

UIElement* MasterTrackChordDrops::NewDragPictureGround(uint32_t colour, int32_t groupKind)
{
    auto* ground = new UIRoundedBackground(colour);
    ground->edgeColor = kDragImageEdge;
    ground->edgeWidth = kDragImageEdgeWidth;
    ground->edgeStyle = UIRoundedBackground::kSolidEdge;
    ground->SetGroupKind(groupKind);
    ground->SetSpacing(0);
    return ground;
}

UIElement* MasterTrackChordDrops::BuildChordDragImage(const TList<BasicChord*>& chords, int32_t naming,
                                                      const Scale& scale) const
{
    UIElement* image = NewDragPictureGround(kDragImageColour, HORIZONTAL);
    // The names as the master track draws its own.
    PFontManager* fonts = PFontManager::Get();
    const float size = fView.MasterChordFontSize();
    PFont* font = fonts->GetFont(fonts->GetChordFontName(), 0, size > 0 ? size : 18, 0);
    if (font == nullptr) font = fonts->GetSystemFont();
    int index = 0;
    for (const BasicChord* chord : chords)
    {
        if (chord == nullptr) continue;
        const uint32_t colour = index % 2 == 0 ? kDragImageColour : kDragImageColour + kDragImageSecondShade;
        ++index;
        auto* block = new UIBackground(colour, 0);
        const int32_t length = chord->length < 1 ? kDragImageDefaultLength : chord->length;
        const auto width =
            static_cast<float>(std::floor(static_cast<double>(length) * fView.pixels_per_beat / 256.0 + 0.5));
        const auto height = static_cast<float>(fView.chord_cell_height);
        block->SetSizeLimits(width, width, height, height, 0, 0);
        block->SetGroupKind(HORIZONTAL);
        BasicChord named(*chord);
        Scale inForce(scale);
        const PString name =
            named.GetFullName(static_cast<uint32_t>(naming), &inForce, true, true, nullptr, true, true, 0.5f);
        auto* label = new UIString(name.String(), font, 0xff000000, false);
        label->SetOffset(0, kDragNameOffset);
        block->AddChild(label);
        image->AddChild(block);
    }
    if (font != nullptr) font->Release();
    image->CalculateLimits();
    return image;
}

void MasterTrackChordDrops::ShowMasterDragImage(int32_t tick, bool keepRhythm, int32_t naming,
                                                const Scale* scale, float opacity)
{
    master_drag_state& drag = midi_drag_state;
    auto* window = dynamic_cast<UIWindowBase*>(fView.Window());
    if (window == nullptr) return;
    SongFragment* slot = MasterDragTargetSlot(tick);
    TObjectList<BasicChord*> chords;
    MasterDragChords(chords, slot, keepRhythm);
    int32_t style = naming;
    Scale shown = scale != nullptr ? *scale : SongFragment::DefaultScale();
    if (naming < 0)
    {
        style = slot != nullptr ? slot->GetInheritedValue() : 0;
        const Scale* inForce = slot != nullptr ? slot->GetScale(0) : nullptr;
        shown = inForce != nullptr ? *inForce : SongFragment::DefaultScale();
    }
    UIElement* image = BuildChordDragImage(chords, style, shown);
    PPoint at = MasterDragPoint(keepRhythm && slot != nullptr ? slot->start : tick);
    if (drag.drag_layer_id != 0) window->CloseLayer(drag.drag_layer_id, true, false);
    drag.drag_layer_id = window->AddLayer(image, at, opacity, kDragImageFlags, kDragImageHint, true);
    drag.drag_keep_rhythm = keepRhythm ? 1 : 0;
    drag.drag_target_slot = keepRhythm ? slot : nullptr;
}

void MasterTrackChordDrops::ShowMasterDragHint()
{
    auto* window = dynamic_cast<UIWindowBase*>(fView.Window());
    Context* context = fView.OwningContext();
    if (window == nullptr || context == nullptr) return;
    if (drag_hint_layer != 0 && window->HasLayer(drag_hint_layer)) return;
    if (context->GetStateInt32(kHoldCtrlShown, 0) != 0) return;
    context->SetStateInt32(kHoldCtrlShown, 1);
    UIWindowBase::layer_info* image = window->FindLayer(midi_drag_state.drag_layer_id);
    PPoint corner = MasterDragPoint(midi_drag_state.drop_tick);
    if (image != nullptr && image->element != nullptr)
    {
        const PRect frame = image->element->GetFrame();
        corner = PPoint{frame.left, frame.top};
    }
    drag_hint_layer = window->OpenBubbleLayer(PPoint{corner.x, corner.y - kHintAbove}, kBubbleAbove,
                                              PString(kHoldCtrlHint), nullptr, 0);
    // The window's own clock closes it: a window closed meanwhile takes its timers along.
    if (drag_hint_layer != 0)
        window->AnimateLayer(drag_hint_layer, window->TickNow() + kHintFadeStart, kHintFade, 1, 0, true,
                             true);
}

void MasterTrackChordDrops::StartMasterTrackMIDIDrag(int32_t tick, PMessage* message)
{
    if (message == nullptr)
    {
        EndMasterTrackDrag();
        return;
    }
    master_drag_state& drag = midi_drag_state;
    if (fView.song == nullptr || dynamic_cast<UIWindowBase*>(fView.Window()) == nullptr) return;
    const bool ctrl = (fView.CurrentModifiers() & SongView::kCtrlKey) != 0;
    if (drag.drag_active == 0)
    {
        if (message->what == SongView::kDropCode)
        {
            const char* path = nullptr;
            if (message->FindString("file", &path) != 0 || path == nullptr || *path == '\0') return;
            // A file already found without chords is not read again on every move.
            if (drag.drag_path_refused && drag.drag_path == path) return;
            drag.drag_path = path;
            drag.drag_path_refused = true;
            drag.drag_progression = nullptr;
            if (drag.drag_import == nullptr) drag.drag_import = std::make_unique<MIDIDropContext>();
            auto read = std::make_unique<dropped_chords>();
            PString why;
            if (!ReadDroppedChords(path, *read, why, song_view_drops::kNotADropTarget,
                                   drag.drag_import.get()) ||
                !HoldsChords(read->chords.chords))
                return;
            drag.drag_file = std::move(read);
            drag.drag_progression = &drag.drag_file->chords;
            drag.drag_path_refused = false;
            drag.drag_force_keep_rhythm = 0;
            drag.drop_tick = tick;
            if (ctrl)
                ShowMasterDragImage(tick, true, -1, nullptr, fView.midi_drag_factor);
            else
            {
                // Free, a file's chords are named in its own key.
                const std::optional<Scale>& own = drag.drag_file->scale;
                ShowMasterDragImage(tick, false, 0, own ? &*own : nullptr, fView.midi_drag_factor);
            }
        }
        else if (message->what == SongView::kProgressionDropCode)
        {
            void* pointer = nullptr;
            if (message->FindPointer("chordprogression", &pointer) != 0 || pointer == nullptr) return;
            drag.drag_progression = static_cast<ChordProgression*>(pointer);
            drag.drag_force_keep_rhythm = message->GetBool("force_keep_harmonic_rhythm") ? 1 : 0;
            drag.drop_tick = tick;
            ShowMasterDragImage(tick, drag.drag_force_keep_rhythm != 0 || ctrl, -1, nullptr,
                                fView.midi_drag_factor);
        }
        else
            return;
        drag.drag_active = 1;
        ShowMasterDragHint();
        return;
    }
    auto* window = dynamic_cast<UIWindowBase*>(fView.Window());
    if (drag.drag_layer_id == 0 || window == nullptr) return;
    const bool holdRhythm = drag.drag_force_keep_rhythm != 0 || ctrl;
    int32_t at = tick;
    if (drag.drag_keep_rhythm != 0 && holdRhythm)
    {
        SongFragment* slot = MasterDragTargetSlot(tick);
        if (slot != drag.drag_target_slot)
            ShowMasterDragImage(tick, true, -1, nullptr, fView.midi_drag_factor);
        at = drag.drag_target_slot != nullptr ? drag.drag_target_slot->start : tick;
    }
    else if (drag.drag_keep_rhythm != 0)
        ShowMasterDragImage(tick, false, -1, nullptr, kFreeAgainOpacity);
    else if (ctrl)
    {
        ShowMasterDragImage(tick, true, -1, nullptr, fView.midi_drag_factor);
        at = drag.drag_target_slot != nullptr ? drag.drag_target_slot->start : tick;
    }
    drag.drop_tick = tick;
    if (UIWindowBase::layer_info* layer = window->FindLayer(drag.drag_layer_id))
        window->MoveLayer(layer, MasterDragPoint(at));
}

void MasterTrackChordDrops::EndMasterTrackDrag()
{
    master_drag_state& drag = midi_drag_state;
    if (drag.drag_layer_id != 0)
        if (auto* window = dynamic_cast<UIWindowBase*>(fView.Window());
            window != nullptr && window->IsValid())
            window->CloseLayer(drag.drag_layer_id, true, false);
    drag.drag_layer_id = 0;
    drag.drag_active = 0;
    drag.drag_progression = nullptr;
    drag.drag_target_slot = nullptr;
    drag.drag_keep_rhythm = 0;
    // The import goes with the drag: the next drag of the file reads it again.
    drag.drag_import.reset();
    drag.drag_path = "";
    drag.drag_path_refused = false;
}

void MasterTrackChordDrops::TrackMasterTrackDrag(PPoint point, UITransitMode mode, PMessage* message)
{
    const bool chordDrag =
        message != nullptr && mode != UI_TRANSIT_EXITED &&
        (message->what == SongView::kProgressionDropCode || message->what == SongView::kDropCode);
    const segmentinfo* row = nullptr;
    PPoint hit = point;
    segmentinfo* band = nullptr;
    if (chordDrag && fView.song != nullptr && fView.FindLaneSegmentAt(&hit, &band, nullptr, nullptr) &&
        band != nullptr && band->kind == segment_kind::SEG_MASTER_TRACK)
        row = band;
    if (row == nullptr)
    {
        // A file that could not be read is read again once the drag comes back.
        if (fView.IsMasterTrackDragActive() || midi_drag_state.drag_import != nullptr ||
            midi_drag_state.drag_path_refused)
            StartMasterTrackMIDIDrag(0, nullptr);
        return;
    }
    StartMasterTrackMIDIDrag(MasterTrackTickAt(*row, point.x), message);
}
