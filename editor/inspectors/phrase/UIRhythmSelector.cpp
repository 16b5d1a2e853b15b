#include "editor/inspectors/phrase/UIRhythmSelector.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "fileio/MIDIDropContext.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIDropTarget.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>

namespace
{
// The selector keeps the instance it shows (and replaces it at every drop), so the preview must not own it.
constexpr EditingFlags2 kRhythmSelectorPreviewFlags = 0xC81080A2ull & ~editing_flags::EF_OWNS_INSTANCES;
constexpr uint32_t kRhythmPhraseDrop = FourCC("DRph");
constexpr uint32_t kRhythmFileDrop = FourCC("_DRP");
// A dropped file gives its rhythm from one of its first tracks only.
constexpr int32_t kRhythmTracksSearched = 16;
constexpr float kRhythmPreviewHeightFactor = 1.3f;
} // namespace

UIRhythmSelector::UIRhythmSelector(const char* text) : UIElement(VERTICAL, "UIRhythmSelector", 0, 0)
{
    fDropTarget = new UIDropTarget(text != nullptr ? text : "", kRhythmPhraseDrop);
    // Files from the desktop are found by their own code: without it they never reach the target.
    fDropTarget->AddDropCode(kRhythmFileDrop);
    fDropTarget->SetHelpText("Drop a rhythm pattern or phrase or a MIDI file here!");
    fDropTarget->SetMessageDroppedHook([this](UIElement*, PMessage* message) { HandleDrop(message); });
    AddChild(fDropTarget);
    fPreview = new PhraseEditorElement2(nullptr, kRhythmSelectorPreviewFlags, EM_EDIT_RHYTHM);
    fPreview->SetName("UIRhythmSelector");
    fPreview->SetHelpText("Rhythm preview (not editable)");
    const float height = PFontManager::ScaleSize(kRhythmPreviewHeightFactor);
    fPreview->SetSizeLimits(64, 64000, height, height, 0, -1);
    fPreview->SetTickRange(0, 1024);
    fPreview->ZoomToFitWidth(260);
    AddChild(fPreview);
}

UIRhythmSelector::~UIRhythmSelector()
{
    // The preview goes with the children, before the instance it shows.
    RemoveAllChildren(false, true);
}

void UIRhythmSelector::SetController(PhraseController* controller, int32_t parameter)
{
    fController = controller;
    fParameter = parameter;
    ShowRhythm();
}

void UIRhythmSelector::SetDropHelp(const char* text)
{
    fDropTarget->SetHelpText(text != nullptr ? text : "");
}

// The preview holds one instance without a definition of its own: the rhythm's hits are its notes.
void UIRhythmSelector::ShowRhythm()
{
    auto shown = std::make_unique<PhraseInstance>();
    if (fController != nullptr)
    {
        PhraseNoteList rhythm(PhraseNoteList::kEmpty);
        fController->GetRhythm(rhythm);
        shown->definition.notes = rhythm;
        shown->definition.length = rhythm.length;
        shown->rendered_notes.length = rhythm.length;
        shown->length = 0;
    }
    fPreview->instances.MakeEmpty();
    fPreview->AddPhraseInstance(shown.get());
    fShown = std::move(shown);
    const int32_t length = std::max(1, fShown->GetLength());
    fPreview->SetTickRange(0, (length + 255) / 256 * 256);
    fPreview->ComputeNoteRange();
    fPreview->Invalidate();
}

bool UIRhythmSelector::HandleDrop(PMessage* message)
{
    if (message == nullptr || fController == nullptr) return false;
    if (message->what == kRhythmPhraseDrop)
    {
        // A rhythm comes as a phrase; a bare definition ("phrasedef") is a melody, not taken here.
        void* pointer = nullptr;
        if (message->FindPointer("phrase", &pointer) != 0 || pointer == nullptr) return false;
        Take(*static_cast<PhraseDef*>(pointer));
        return true;
    }
    if (message->what != kRhythmFileDrop) return false;
    const char* file = nullptr;
    if (message->FindString("file", &file) != 0 || file == nullptr) return false;
    if (!fFiles)
        fFiles = std::make_unique<MIDIDropContext>([this](const PString& text, uint32_t)
                                                   { ShowError(text.String()); });
    Song* song = fFiles->LoadSong(file, false);
    if (song == nullptr) return false;
    const int32_t searched = std::min(song->GetTrackCount(), kRhythmTracksSearched);
    for (int32_t t = 0; t < searched; ++t)
        if (Track* track = song->GetTrack(t); track != nullptr && track->GetPhraseCount() > 0)
        {
            Take(track->GetPhrase(0)->definition);
            return true;
        }
    ShowError("Empty tracks found in MIDI file");
    return false;
}

void UIRhythmSelector::Take(const PhraseDef& dropped)
{
    PhraseNoteList notes = dropped.notes;
    fController->SetRhythm(notes, 0);
    const int32_t count = static_cast<int32_t>(fController->parameters.size());
    const int32_t index = count > 0 ? std::clamp(fParameter, 0, count - 1) : 0;
    if (PhraseParameter* parameter = fController->ParameterAt(index)) parameter->text_min = dropped.name;
    fDropTarget->SetText(dropped.name.String());
    fDropTarget->RequestRelayout();
    ShowRhythm();
    if (changed) changed(this);
}

void UIRhythmSelector::ShowError(const char* text)
{
    if (auto* window = dynamic_cast<UIWindowBase*>(Window())) UIWindowBase::ShowErrorFeedback(window, text);
}
