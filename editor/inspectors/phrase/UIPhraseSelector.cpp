/*
 * Shows a phrase in a read-only preview and replaces its notes with those of a phrase or MIDI file
 * dropped on it. The owner passes the address of its PhraseDef pointer, which must stay valid
 * while the selector uses it. A drop goes from HandleDrop to Take, which changes the target in
 * place, redraws through SetPhrase and then calls changed.
 */
#include "editor/inspectors/phrase/UIPhraseSelector.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "fileio/MIDIDropContext.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIDropTarget.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>

namespace
{
constexpr EditingFlags2 kSelectorPreviewFlags = 0x1003C0C2ull;
constexpr uint32_t kPhraseDrop = FourCC("DRph");
constexpr uint32_t kFileDrop = FourCC("_DRP");
} // namespace

// Works on a copy, so the regenerate flag and the computed pitches never reach def. Pitches are
// worked out against a fixed chord and Major scale, as there is no song context here. A null def
// yields a default instance, not a null pointer.
std::unique_ptr<PhraseInstance> RenderedForSelector(const PhraseDef* def)
{
    auto instance = std::make_unique<PhraseInstance>();
    if (def != nullptr)
    {
        instance->definition.CopyFrom(*def, true);
        instance->length = def->length;
        instance->definition.flags |= PhraseDef::kRegenerate;
        instance->Regenerate(nullptr);
        const BasicChord chord("tmp");
        const Scale scale("Major", 0, nullptr);
        instance->CalculateNotePitches(0, std::max(1, instance->GetLength()), &chord, &scale, true, true,
                                       false);
    }
    return instance;
}

UIPhraseSelector::UIPhraseSelector(PhraseDef** target, bool acceptMIDI)
    : UIElement(VERTICAL, "UIPhraseSelector", 0, 0), fAcceptMIDI(acceptMIDI)
{
    PhraseDef* current = target != nullptr ? *target : nullptr;
    fDropTarget = new UIDropTarget(current != nullptr ? current->name.String() : "Empty", kPhraseDrop);
    // Files from the desktop are found by their own code: without it they never reach the target.
    if (acceptMIDI) fDropTarget->AddDropCode(kFileDrop);
    fDropTarget->SetHelpText(acceptMIDI ? "Drop a phrase or MIDI file here!" : "Drop a phrase here!");
    fDropTarget->SetMessageDroppedHook([this](UIElement*, PMessage* message) { HandleDrop(message); });
    AddChild(fDropTarget);
    fPreview = new PhraseEditorElement2(nullptr, kSelectorPreviewFlags, EM_PREVIEW);
    fPreview->SetName("UIPhraseSelector");
    fPreview->SetHelpText("Phrase preview (not editable)");
    fPreview->SetSizeLimits(64, 64000, 64, 200, 0, -1);
    AddChild(fPreview);
    // Must come last, since it fills the preview created above.
    SetPhrase(target);
}

// Leaving this to the base class would be too late: fShown is destroyed with the members, before
// the UIElement destructor runs.
UIPhraseSelector::~UIPhraseSelector()
{
    // The preview goes with the children, before the phrase it shows.
    RemoveAllChildren(false, true);
}

void UIPhraseSelector::SetPhrase(PhraseDef** target)
{
    fTarget = target;
    std::unique_ptr<PhraseInstance> shown = RenderedForSelector(target != nullptr ? *target : nullptr);
    fPreview->instances.MakeEmpty();
    fPreview->AddPhraseInstance(shown.get());
    // The old instance is released here, after the preview has let go of it and received the new
    // one.
    fShown = std::move(shown);
    const int32_t length = std::max(1, fShown->GetLength());
    // Rounds up to whole quarters of 256 ticks: 300 becomes 512, while 256 stays 256.
    fPreview->SetTickRange(0, (length + 255) / 256 * 256);
    fPreview->ZoomToFitWidth(260);
    fPreview->ComputeNoteRange();
    fPreview->Invalidate();
}

void UIPhraseSelector::SetDropHelp(const char* text)
{
    fDropTarget->SetHelpText(text != nullptr ? text : "");
}

bool UIPhraseSelector::HandleDrop(PMessage* message)
{
    if (message == nullptr || fTarget == nullptr) return false;
    if (message->what == kPhraseDrop)
    {
        void* pointer = nullptr;
        // FindPointer returns 0 on success; "phrase" is tried when "phrasedef" is absent or null.
        if ((message->FindPointer("phrasedef", &pointer) != 0 || pointer == nullptr) &&
            (message->FindPointer("phrase", &pointer) != 0 || pointer == nullptr))
            return false;
        Take(*static_cast<PhraseDef*>(pointer));
        return true;
    }
    if (message->what != kFileDrop || !fAcceptMIDI) return false;
    const char* file = nullptr;
    if (message->FindString("file", &file) != 0 || file == nullptr) return false;
    // Created at the first file drop and kept for later ones; its messages are routed to
    // ShowError.
    if (!fFiles)
        fFiles = std::make_unique<MIDIDropContext>([this](const PString& text, uint32_t)
                                                   { ShowError(text.String()); });
    Song* song = fFiles->LoadSong(file, false);
    if (song == nullptr) return false;
    // Takes the first phrase of the first track that has one; later tracks are ignored.
    for (int32_t t = 0; t < song->GetTrackCount(); ++t)
        if (Track* track = song->GetTrack(t); track != nullptr && track->GetPhraseCount() > 0)
        {
            Take(track->GetPhrase(0)->definition);
            return true;
        }
    ShowError("Empty tracks found in MIDI file");
    return false;
}

void UIPhraseSelector::Take(const PhraseDef& dropped)
{
    if (*fTarget == nullptr) return;
    PhraseDef& target = **fTarget;
    // Rendered into a separate instance before the target is touched, because dropped may be the
    // target itself.
    std::unique_ptr<PhraseInstance> rendered = RenderedForSelector(&dropped);
    target.SetNotes(&rendered->rendered_notes);
    if (&dropped != &target) target.name = dropped.name;
    // The target keeps its own length; the dropped phrase supplies notes and name.
    target.notes.length = target.length;
    fDropTarget->SetText(target.name.String());
    SetPhrase(fTarget);
    // Called last, so the listener finds the target and preview already updated.
    if (changed) changed(this);
}

void UIPhraseSelector::ShowError(const char* text)
{
    // Without a window the message is dropped silently.
    if (auto* window = dynamic_cast<UIWindowBase*>(Window())) UIWindowBase::ShowErrorFeedback(window, text);
}
