// The Composition page's "AI suggestions": the local generator writes a new composition, or continues the
// current one from the play cursor. The model runs on the editor window's thread, inside the posted job.
#include "editor/songview/SongEditorContext.h"

#include "ai/midigen/GenerateComposition.h"
#include "ai/midigen/GenerateIntoTracks.h"
#include "ai/midigen/MIDIGenParameters.h"
#include "ai/midigen/ModelFiles.h"
#include "editor/TESKEditor.h"
#include "editor/settings/SettingsWindow.h"
#include "editor/songview/AICompositionJob.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/FeedbackHandlers.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>

namespace
{
// No theme entry of its own: the plain icon colour.
constexpr uint32_t kAIIconToken = 0xA00000;
constexpr uint32_t kJobCode = FourCC("AIco");
constexpr const char* kOptionsTitle = "['Neur'] Talvek Phrase Engine";
constexpr const char* kHelp =
    "[m]Create/continue a multi-track composition[/m]\n\nCreate or continue a composition using the Talvek "
    "Phrase Engine \n(runs locally, no internet required).\n\nTo continue the existing composition, move the "
    "playback cursor to the position \nwhere you want the continuation to start.\n\n[b]Ctrl-click[/b] to "
    "regenerate using the last settings.";
constexpr const char* kNotInstalledTitle = "AI model not installed";
constexpr const char* kNotInstalledText =
    "The neural network must be downloaded first.\nIts files are large (920 MB) and are not part of the "
    "Velquor installer.\n\nInstall it under Settings / Miscellaneous, section 'AI Functions':\nclick "
    "'Download and install' for the 'Talvek Phrase Engine model'.";
constexpr const char* kNotDownloaded = "MIDI generator model not yet downloaded";
// The room the view keeps right of the composition, in pixels.
constexpr float kFitMargin = 26.0f;

void ResetButton(UIButton* button)
{
    button->SetState(0);
    button->Invalidate(false);
}
} // namespace

UIButton* SongEditorContext::CreateAIButton()
{
    UIButton* button =
        CreateToolbarIconButton("AI suggestions", FourCC("Neur"), kHelp, kAIIconToken, 1.0f, true,
                                [this](UIButton* clicked) { AISuggestionsClicked(clicked); });
    fAIButton = button;
    return button;
}

void SongEditorContext::AISuggestionsClicked(UIButton* button)
{
    if (fEditor == nullptr || button == nullptr) return;
    UIWindowBase* window = fEditor->GetWindow();
    if (!ModelsInstalled())
    {
        ResetButton(button);
        // The settings show where the model is installed.
        fEditor->SelectMainTab("Settings");
        if (window != nullptr) ShowLocalModelSettings(window->GetRootElement());
        if (window != nullptr)
            window->Ask(MessageBoxIcon::Information, MessageBoxButtons::OK, kNotInstalledTitle,
                        kNotInstalledText);
        return;
    }
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    const bool ctrl = platform != nullptr && (platform->GetModifiers() & key_modifier::kControl) != 0;
    const bool direct = button->LastButtons() != 1 || ctrl;
    const int32_t cursor = fSongView != nullptr ? fSongView->timeline_position.load() : 0;
    const int32_t position = direct ? fEditor->Preferences().midigen_composition_continue : cursor;
    const SongFragment* root = fSong != nullptr ? fSong->GetRootFragment() : nullptr;
    UIElement* options =
        fEditor->PrepareOptionsForAIMIDICompositionGenerator(position, root != nullptr ? root->length : 0);

    const bool continuing = cursor >= 1;
    auto* create = new UIButton(continuing ? "Create/Continue" : "Create",
                                [this](UIButton* clicked) { AICreateClicked(clicked); });
    create->SetName("Create");
    create->SetHelpText(continuing ? "Create new composition or continue existing one"
                                   : "Create new composition");
    auto* row = new UIElement(HORIZONTAL, "create row", 0, 0);
    row->AddChild(new UIElement(PRect{0, 0, 1, 1}, "flexible spacer", 0, 1, 64000, 1, 1, 1, 0));
    row->AddChild(create);
    options->AddChild(row);

    if (direct)
    {
        create->Invoke(1);
        ResetButton(button);
        delete options;
        return;
    }
    if (window == nullptr)
    {
        delete options;
        return;
    }
    fAIOptionsLayer = window->OpenStandardModalLayer2(options, kOptionsTitle, 0, 0, nullptr);
    if (fAIOptionsLayer != 0) window->SetLayerOpener(fAIOptionsLayer, button);
}

void SongEditorContext::AICreateClicked(UIButton* button)
{
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (window == nullptr) return;
    PMessage job(kJobCode);
    // The job holds the context: the page may be taken down before the window gets to the message.
    ContextRef self = ContextRef::Share(this);
    job.handler = [self](PMessage*, void*)
    {
        static_cast<SongEditorContext*>(self.Get())->RunAICompositionJob();
        return true;
    };
    window->PostMessage(&job);
    const uint32_t layer = window->FindLayerOf(button);
    if (layer != 0)
    {
        if (layer == fAIOptionsLayer) fAIOptionsLayer = 0;
        window->CloseLayer(layer, true, true);
    }
}

bool SongEditorContext::RunAICompositionJob()
{
    if (fEditor == nullptr) return true;
    UIWindowBase* window = fEditor->GetWindow();
    PString basePath;
    PString tokenPath;
    if (!GetModelPaths(basePath, tokenPath))
    {
        UIWindowBase::ShowInfoFeedback(window, kNotDownloaded, nullptr, true);
        return true;
    }

    const EditorPreferences& settings = fEditor->Preferences();
    MIDIGenParameters parameters;
    parameters.length = 1024;
    FillAICompositionParameters(*fEditor, fEditor->GetSong(), parameters);
    parameters.base_model_path = basePath;
    parameters.token_model_path = tokenPath;
    parameters.unloadAfter = settings.unload_model_after_each_generation != 0;
    UIWindowBase::FeedbackEntry* feedback = nullptr;
    parameters.progress = [&feedback, window](const PString& text, float fraction)
    {
        if (window == nullptr || feedback == nullptr) return;
        if (text.IsEmpty())
        {
            window->RemoveFeedbackEntry(feedback);
            feedback = nullptr;
            return;
        }
        window->UpdateFeedbackEntry(feedback, text.String(), fraction);
    };
    const auto showFeedback = [&]
    {
        if (window == nullptr) return;
        window->SetFeedbackHandler(GetBigInfoFeedbackHandler());
        feedback = window->AddFeedbackEntry("", true, false, true);
    };
    const auto endFeedback = [&]
    {
        if (window != nullptr && feedback != nullptr) window->RemoveFeedbackEntry(feedback);
        feedback = nullptr;
    };

    const int32_t position = settings.midigen_composition_continue;
    if (position < 1)
    {
        Song* song = fEditor->NewComposition();
        if (song == nullptr) return true;
        showFeedback();
        GenerateComposition(*song, parameters);
        endFeedback();
        // A request that brought nothing keeps the composition the user had.
        if (!parameters.error.empty())
        {
            delete song;
            UIWindowBase::ShowErrorFeedback(window, parameters.error.c_str());
            return true;
        }
        Song* current = fEditor->GetSong();
        PString path;
        path.SetTo(current != nullptr ? current->GetFilePath() : "");
        song->SetFilePath(path.String());
        fEditor->ReplaceSong(song, !path.IsEmpty(), "Composition generated");
        // Refused only while the window goes away: the song was deleted then.
        if (fEditor->GetSong() != song) return true;
        TESKEditor::KeepMIDIGenParameters(song, parameters);
        fEditor->Do("Composition generated");
    }
    else
    {
        Song* song = fEditor->GetSong();
        if (song == nullptr) return true;
        parameters.prompt = BuildAICompositionPrompt(*song, position,
                                                     settings.midigen_composition_continue_delete_notes != 0);
        // The prompt's program changes name the instruments of the tracks it continues.
        parameters.programs.MakeEmpty();
        parameters.ignore_prompt = 0;
        parameters.add_unmatched = settings.midigen_composition_continue_add_new_tracks;
        showFeedback();
        GenerateIntoTracks(*song, position, parameters);
        endFeedback();
        if (!parameters.error.empty()) UIWindowBase::ShowErrorFeedback(window, parameters.error.c_str());
        // One step for the notes cut at the position, the continued tracks and the new ones, so that one undo
        // gives back the composition as it was. Also after a failure: the cut, the events that came before
        // it and the longer song stay.
        fEditor->Do("Composition continued");
    }

    if (Context* tracks = GetRoot()->FindChild("Track")) tracks->SendMessage(FourCC("Max!"), false, 0);
    if (Context* bus = fEditor->GetBusContext())
        bus->Broadcast("SongStructureChanged", nullptr, nullptr, 0, nullptr, true);
    FitSongHorizontally();
    return true;
}

void SongEditorContext::FitSongHorizontally()
{
    if (fSongView == nullptr) return;
    SongView* view = fSongView;
    const int32_t beats =
        static_cast<int32_t>((static_cast<float>(view->content_width) - kFitMargin) / view->pixels_per_beat);
    if (beats > 0)
    {
        const float width = view->GetFrame().Width();
        view->pixels_per_beat = std::max(1.0f, (width - kFitMargin - static_cast<float>(view->header_width)) /
                                                   static_cast<float>(beats));
    }
    UIElementWindow* window = view->Window();
    if (window != nullptr) window->SuspendDrawing();
    view->UpdateLayout(false);
    if (window != nullptr) window->ResumeDrawing();
    view->Invalidate(false);
}
