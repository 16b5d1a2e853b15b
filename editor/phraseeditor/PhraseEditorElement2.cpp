/*
 * Sets up and tears down the phrase editor element and keeps the state that painting and editing
 * read. Phrases come from the element's own list until a track is added; from then on the tracks'
 * lists are shown instead. Changes to either list mark both layoutDirty entries. The mode decides
 * which note list of a phrase is used, and it must be changed through SetEditingMode so that
 * EF_NOTE_EDITING stays in step. Dropped files arrive through the hook set in the constructor and
 * go to the file callback or, without one, become a drag preview.
 */
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "fileio/MIDIDropContext.h"
#include "ui/window/UIWindowBase.h"

#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElementFlags.h"

#include <algorithm>
#include <atomic>

namespace
{
using namespace editing_flags;

std::atomic<PhraseEditorElement2*> gLastClickedElement{nullptr};

constexpr uint32_t kDropCode = FourCC("_DRP");

// Modes 2 and 4 are the ones in which the user edits notes; the flag follows the mode.
EditingFlags2 WithNoteEditingFlag(EditingFlags2 flags, EditingMode2 mode)
{
    if (mode == EM_EDIT_NOTES || mode == EM_LANE_EDIT) return flags | EF_NOTE_EDITING;
    return flags & ~EF_NOTE_EDITING;
}

// Adds up the system font's ascent, descent and line gap, counting the gap as at least 2, so 12, 3
// and 0 give 17. Without a font manager it falls back to a scaled size of 1. The font reference
// obtained here is released here.
int32_t SystemFontHeight()
{
    PFontManager* fonts = PFontManager::Current();
    if (fonts == nullptr) return static_cast<int32_t>(PFontManager::ScaleSize(1.0f));
    int32_t ascent = 0, descent = 0, lineGap = 0;
    PFont* font = fonts->GetSystemFont();
    fonts->GetFontMetrics(font, &ascent, &descent, &lineGap);
    if (font != nullptr) font->Release();
    return ascent + descent + std::max(lineGap, 2);
}
} // namespace

PhraseEditorElement2::PhraseEditorElement2(RTSongRendererHandler* rendererArg, EditingFlags2 flagsArg,
                                           EditingMode2 modeArg)
    : UIElement(PRect{0, 0, 1, 1}, "phraseeditorelement",
                UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW, 64, 64000, 16,
                64000, -2.0f, 0.0f)
{
    currentChord = BasicChord("tmp");
    currentScale = Scale("Major", 0, nullptr);
    SetSizeLimits(64, 64000, 16, 64000, -2.0f, 0.0f);

    renderer = rendererArg;
    iconSize = SystemFontHeight() + 2;

    mode = modeArg;
    flags = WithNoteEditingFlag(flagsArg, modeArg);
    margin = (flags & EF_MARGIN) != 0 ? 1.0f : 0.0f;
    smallTextSize = PFontManager::ScaleSize(0.6f);
    tinyTextSize = PFontManager::ScaleSize(0.3f);

    // Takes the first free one of four drop type slots and leaves those already set alone. If all
    // four are in use, the drop code is not registered.
    for (int i = 0; i < 4; ++i)
    {
        if (DropType(i) == 0)
        {
            SetDropType(i, kDropCode);
            break;
        }
    }
    SetMessageDroppedHook([this](UIElement*, PMessage* message) { HandleDrop(message); });
}

PhraseEditorElement2::~PhraseEditorElement2()
{
    PhraseEditorElement2* self = this;
    // Clears the global pointer only if it still names this element, so a later click on another
    // element is not forgotten. A failed exchange writes to its first argument, which is why a
    // local copy of this is passed.
    gLastClickedElement.compare_exchange_strong(self, nullptr);
    // A running momentum's frame step ends at its next frame, before the rows it scrolls go.
    fScrollMomentum.Detach();
    // Phrases are deleted only when the element owns them, and this must happen before the list is
    // emptied below.
    if ((flags & EF_OWNS_INSTANCES) != 0)
    {
        for (int i = 0; i < instances.CountItems(); ++i)
            delete instances.ItemAt(i);
    }
    // An import options layer still open holds the element in its controls: it goes with the element,
    // without its handlers.
    if (importLayer != 0)
    {
        // Both values are copied first because the layer is forgotten before it is closed.
        const uint32_t layer = importLayer;
        UIWindowBase* window = importWindow;
        ForgetMIDIImportLayer();
        if (window != nullptr) window->CloseLayer(layer, true, false);
    }
    // The view gives its lanes' drops up before it lets them go; phrases a drop held aside stay its track's.
    fDragPreviews.DeleteUnshown();
    instances.MakeEmpty();
    ClearHarmonyRegions();
}

PhraseEditorElement2* PhraseEditorElement2::LastClicked()
{
    return gLastClickedElement.load();
}

void PhraseEditorElement2::SetLastClicked(PhraseEditorElement2* element)
{
    gLastClickedElement.store(element);
}

void PhraseEditorElement2::SetEditingMode(EditingMode2 newMode)
{
    // Setting the current mode again changes nothing, while a real change also drops
    // currentInstance.
    if (newMode == mode) return;
    mode = newMode;
    flags = WithNoteEditingFlag(flags, newMode);
    currentInstance = nullptr;
}

void PhraseEditorElement2::ClearPhraseInstances()
{
    instances.MakeEmpty();
    tracks.MakeEmpty();
    layoutDirty[0] = layoutDirty[1] = 1;
}

void PhraseEditorElement2::AddPhraseInstance(PhraseInstance* instance)
{
    instances.AddItem(instance);
    layoutDirty[0] = layoutDirty[1] = 1;
}

void PhraseEditorElement2::AddTrack(Track* track)
{
    tracks.AddItem(track);
    // A lane showing one track opens on the view the user left it with.
    if (tracks.CountItems() == 1 && track != nullptr)
    {
        fixedRowHeight = track->editorZoom;
        fixedLowPitch = static_cast<int16_t>(track->editorScrollRow);
        verticalOffset = track->editorScrollOffset;
    }
    layoutDirty[0] = layoutDirty[1] = 1;
}

PhraseInstance* PhraseEditorElement2::GetFirstPhraseInstance() const
{
    return instances.ItemAt(0);
}

void PhraseEditorElement2::SetTickRange(int32_t start, int32_t end)
{
    viewStartTick = start;
    viewEndTick = end;
}

void PhraseEditorElement2::AddColourRegion(int32_t start, int32_t length, void* object, int32_t colourToken)
{
    regions.push_back({start, length, colourToken, object});
}

// Picks the notes that the current mode shows or edits. The list belongs to the phrase, so the
// pointer must not outlive it. Callers must expect null, both for a null phrase and in rhythm
// length mode when the definition has no generator.
PhraseNoteList* PhraseEditorElement2::GetNoteList(PhraseInstance* instance) const
{
    if (instance == nullptr) return nullptr;
    switch (mode)
    {
    case EM_DISPLAY:
    case EM_PREVIEW:
    case EM_GLOBAL_ENVELOPE:
    case EM_TRACK_ENVELOPE:
    case EM_TAB_DISPLAY:
        return &instance->rendered_notes;
    case EM_EDIT_NOTES:
    case EM_LANE_EDIT:
        return &instance->edit_notes;
    case EM_EDIT_RHYTHM:
        return &instance->definition.notes;
    case EM_EDIT_RHYTHM_LENGTH:
        if (instance->definition.rhythm_generator == nullptr) return nullptr;
        return instance->definition.rhythm_generator->note_list.get();
    case EM_TAB_EDIT:
        // Tablature edits the phrase's own notes only on a track marked tabEditable; otherwise it
        // gets the rendered ones.
        if (instance->track != nullptr && instance->track->tabEditable != 0) return &instance->edit_notes;
        return &instance->rendered_notes;
    }
    return nullptr;
}

// Collects phrases whether or not they are in view, leaving out null entries. As soon as there is
// one track, the element's own list is ignored, as it is when painting. No song lock is taken
// here.
std::vector<PhraseInstance*> PhraseEditorElement2::ShownInstances() const
{
    std::vector<PhraseInstance*> shown;
    if (tracks.CountItems() == 0)
    {
        for (int i = 0; i < instances.CountItems(); ++i)
            if (instances.ItemAt(i) != nullptr) shown.push_back(instances.ItemAt(i));
        return shown;
    }
    for (int t = 0; t < tracks.CountItems(); ++t)
    {
        Track* track = tracks.ItemAt(t);
        if (track == nullptr) continue;
        for (int i = 0; i < track->phrases.CountItems(); ++i)
            if (track->phrases.ItemAt(i) != nullptr) shown.push_back(track->phrases.ItemAt(i));
    }
    return shown;
}

void PhraseEditorElement2::HandleDrop(PMessage* message)
{
    if (message == nullptr || message->what != kDropCode) return;
    if (callbacks.fileDropped)
    {
        const char* path = nullptr;
        // A drop without a file entry still reaches the callback, with an empty path in place of
        // null.
        if (message->FindString("file", &path) != 0 || path == nullptr) path = "";
        callbacks.fileDropped(path);
        return;
    }
    // Without a file callback the drop becomes a drag preview that is kept.
    TakeDroppedFile(message);
}
