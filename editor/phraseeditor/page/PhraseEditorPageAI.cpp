// The Phrase Editor page's "AI suggestions": the local generator makes a new phrase, or continues the edited
// one from the ruler's cursor. The model runs on the generator's worker; the window thread only posts the
// request and takes the result, which replaces the edited phrase as one page undo step.
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "editor/phraseeditor/page/PhraseGeneratorRequest.h"

#include "ai/midigen/GenerateIntoPhrase.h"
#include "ai/midigen/MIDIGenParameters.h"
#include "ai/midigen/MIDIGenerationRunner.h"
#include "ai/midigen/ModelFiles.h"
#include "editor/PhraseEditHistory.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIChordController2.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/settings/SettingsWindow.h"
#include "editor/timeline/UITempoController2.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/FeedbackHandlers.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace
{
constexpr uint32_t kJobCode = FourCC("AIpr");
constexpr const char* kOptionsTitle = "['Neur'] Talvek Phrase Engine";
constexpr const char* kNotInstalledTitle = "AI model not installed";
constexpr const char* kNotInstalledText =
    "To use the neural network for phrase generation, you need to download it first.\nThe files are large "
    "(920 "
    "MB), so they are not included in the Velquor installer.\nTo install it, go to Settings ▸ Miscellaneous "
    "under the 'AI Functions' section \nand click 'Download and install' for the 'Talvek Phrase Engine "
    "model'.";
constexpr const char* kModelMissing = "MIDI generator model not installed";
constexpr const char* kEmptyResult = "An empty phrase was created by AI";
// Progress is passed on only in steps this large: the model reports every event it writes.
constexpr float kProgressStep = 0.01f;

void ResetButton(UIButton* button)
{
    if (button == nullptr) return;
    button->SetState(0);
    button->Invalidate(false);
}

struct generated_phrase
{
    MIDIGenParameters parameters;
    TArray<TArray<AIMIDIEvent>> lists;
};
} // namespace

struct PhraseEditorPage::GeneratorRun
{
    MIDIGenerationRunner runner;
    // The window thread's entry while a generation runs (null when none is shown).
    UIWindowBase::FeedbackEntry* feedback = nullptr;
};

bool PhraseEditorPage::IsGenerating() const
{
    return fGeneratorRun && fGeneratorRun->runner.IsBusy();
}

void PhraseEditorPage::AISuggestionsClicked(UIButton* button)
{
    if (button == nullptr) return;
    UIWindowBase* window = Window();
    if (!ModelsInstalled())
    {
        ResetButton(button);
        // The settings show where the model is installed.
        fEditor.SelectMainTab("Settings");
        if (window != nullptr) ShowLocalModelSettings(window->GetRootElement());
        if (window != nullptr)
            window->Ask(MessageBoxIcon::Information, MessageBoxButtons::OK, kNotInstalledTitle,
                        kNotInstalledText);
        return;
    }
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    const bool ctrl = platform != nullptr && (platform->GetModifiers() & key_modifier::kControl) != 0;
    const bool regenerate = ctrl || button->LastButtons() != 1;
    int32_t length = Edited().length;
    if (fWork && fWork->length > 0) length = fWork->length;
    const int32_t cursor = fTimelineView != nullptr ? std::max(0, fTimelineView->GetPosition()) : 0;
    const int32_t position = regenerate ? fEditor.Preferences().midigen_continue : cursor;
    UIElement* options = fEditor.PrepareOptionsForAIMIDIGenerator(position, length);

    auto* create = new UIButton("Create/Continue", [this](UIButton* clicked) { CreateOrContinue(clicked); });
    create->SetName("Create/Continue");
    create->SetHelpText("Create new phrase or continue existing one");
    auto* row = new UIElement(HORIZONTAL, "create row", 0, 0);
    row->AddChild(new UIElement(PRect{0, 0, 1, 1}, "flexible spacer", 0, 1, 64000, 1, 1, 1, 0));
    row->AddChild(create);
    options->AddChild(row);

    if (regenerate || window == nullptr)
    {
        if (window != nullptr) create->Invoke(1);
        ResetButton(button);
        delete options;
        return;
    }
    // Below the button it belongs to; Escape gives it up.
    fAIOptionsLayer =
        window->OpenStandardModalLayer(button->GetFrame(), 1, options, kOptionsTitle, 0, 0, nullptr);
    if (fAIOptionsLayer != 0) window->SetLayerOpener(fAIOptionsLayer, button);
}

void PhraseEditorPage::CreateOrContinue(UIButton* button)
{
    UIWindowBase* window = Window();
    if (window == nullptr) return;
    PMessage job(kJobCode);
    // The page is reached through its panel link: it may be gone before the window gets to the message.
    job.handler = [link = fPanelLink](PMessage*, void*)
    {
        PhraseEditorPage* page = nullptr;
        {
            std::lock_guard lock(link->mutex);
            page = link->page;
        }
        if (page != nullptr) page->RunPhraseGenerator();
        return true;
    };
    window->PostMessage(&job);
    const uint32_t layer = button != nullptr ? window->FindLayerOf(button) : 0;
    if (layer != 0)
    {
        if (layer == fAIOptionsLayer) fAIOptionsLayer = 0;
        window->CloseLayer(layer, true, true);
    }
}

void PhraseEditorPage::RunPhraseGenerator()
{
    UIWindowBase* window = Window();
    PString basePath;
    PString tokenPath;
    if (!GetModelPaths(basePath, tokenPath))
    {
        UIWindowBase::ShowInfoFeedback(window, kModelMissing, nullptr, true);
        return;
    }
    if (!fGeneratorRun) fGeneratorRun = std::make_shared<GeneratorRun>();
    // One generation at a time: the models serve one request.
    if (fGeneratorRun->runner.IsBusy()) return;

    const EditorPreferences& settings = fEditor.Preferences();
    const bool drums = fPianoRoll != nullptr && (fPianoRoll->flags & editing_flags::EF_DRUMS) != 0;
    MIDIGenParameters parameters;
    const float shownTempo = fTempoController != nullptr ? fTempoController->Tempo() : tempo;
    FillPhraseGeneratorParameters(settings, fEditor.midigenNumerator, fEditor.midigenDenominator, PageScale(),
                                  shownTempo, drums, fWork ? fWork->edit_notes : Edited().notes, parameters);
    // A generator signature the options never checked is the page's own.
    if (parameters.numerator == 0 || parameters.numerator > 16)
    {
        parameters.numerator = static_cast<uint8_t>(signature.IsValid() ? signature.numerator : 4);
        parameters.denominator_exp =
            PhraseGeneratorDenominatorCode(signature.IsValid() ? signature.denominator : 4);
    }
    parameters.base_model_path = basePath;
    parameters.token_model_path = tokenPath;
    parameters.unloadAfter = settings.unload_model_after_each_generation != 0;

    // The worker reaches the window through the panel link only, and gives up once the page is gone.
    const std::shared_ptr<PanelLink> link = fPanelLink;
    const auto post = [link](PMessage& message)
    {
        std::lock_guard lock(link->mutex);
        PhraseEditorPage* page = link->page;
        if (page == nullptr || page->fPanel == nullptr) return;
        auto* target = dynamic_cast<UIWindowBase*>(page->fPanel->Window());
        if (target == nullptr || !target->IsValid()) return;
        target->PostMessage(&message);
    };
    const auto onWindow = [link](auto work)
    {
        return [link, work](PMessage*, void*)
        {
            PhraseEditorPage* page = nullptr;
            {
                std::lock_guard lock(link->mutex);
                page = link->page;
            }
            if (page != nullptr) work(*page);
            return true;
        };
    };
    auto lastFraction = std::make_shared<float>(-2.0f);
    auto lastText = std::make_shared<std::string>();
    parameters.progress = [post, onWindow, lastFraction, lastText](const PString& text, float fraction)
    {
        const std::string shown = text.String();
        if (!shown.empty() && shown == *lastText && std::fabs(fraction - *lastFraction) < kProgressStep &&
            fraction < 1.0f)
            return;
        *lastText = shown;
        *lastFraction = fraction;
        PMessage update(FourCC("AIpg"));
        update.handler =
            onWindow([shown, fraction](PhraseEditorPage& page)
                     { page.GeneratorProgress(shown.empty() ? nullptr : shown.c_str(), fraction); });
        post(update);
    };

    if (window != nullptr)
    {
        window->SetFeedbackHandler(GetBigInfoFeedbackHandler());
        if (fGeneratorRun->feedback == nullptr)
            fGeneratorRun->feedback = window->AddFeedbackEntry("", true, false, true);
    }
    const bool started = fGeneratorRun->runner.Start(
        std::move(parameters),
        [post, onWindow](MIDIGenParameters& done, TArray<TArray<AIMIDIEvent>>& lists)
        {
            auto result = std::make_shared<generated_phrase>();
            result->parameters = done;
            result->parameters.progress = nullptr;
            result->parameters.cancel = nullptr;
            result->lists = std::move(lists);
            PMessage message(FourCC("AIpd"));
            message.handler = onWindow([result](PhraseEditorPage& page)
                                       { page.PhraseGenerated(result->parameters, result->lists); });
            post(message);
        });
    if (!started) GeneratorProgress(nullptr, -1.0f);
}

void PhraseEditorPage::GeneratorProgress(const char* text, float fraction)
{
    if (!fGeneratorRun || fGeneratorRun->feedback == nullptr) return;
    UIWindowBase* window = Window();
    if (window == nullptr) return;
    if (text == nullptr)
    {
        window->RemoveFeedbackEntry(fGeneratorRun->feedback);
        fGeneratorRun->feedback = nullptr;
        return;
    }
    window->UpdateFeedbackEntry(fGeneratorRun->feedback, text, fraction);
}

void PhraseEditorPage::PhraseGenerated(MIDIGenParameters& parameters, TArray<TArray<AIMIDIEvent>>& lists)
{
    GeneratorProgress(nullptr, -1.0f);
    UIWindowBase* window = Window();
    const bool drums = fPianoRoll != nullptr && (fPianoRoll->flags & editing_flags::EF_DRUMS) != 0;
    PhraseDef result;
    GeneratedPhraseSettings reported;
    FillPhraseFromGenerated(result, std::move(lists), parameters.length, reported, drums);
    if (result.length <= 0 || result.notes.CountEvents() == 0)
    {
        // A model that could not run says why; an empty answer is only that.
        if (!parameters.error.empty())
            UIWindowBase::ShowErrorFeedback(window, parameters.error.c_str());
        else
            UIWindowBase::ShowInfoFeedback(window, kEmptyResult, nullptr, true);
        return;
    }

    const EditorPreferences& settings = fEditor.Preferences();
    MergeGeneratedPhrase(result, fWork ? fWork->edit_notes : Edited().notes, settings.midigen_continue,
                         fEditor.Options().phraseEditorAlgorithm, PageScale(), ToolChord());
    if (reported.tempo > 0)
    {
        tempo = reported.tempo;
        if (fTempoController != nullptr) fTempoController->SetTempo(tempo);
    }
    if (reported.key != 255 && reported.minor != 255)
    {
        Scale scale;
        scale.SetMajorOrMinor(reported.key % 12, reported.minor != 0);
        BasicChord chord;
        chord.SetTriad(reported.key % 12, reported.minor != 0);
        if (fScaleController != nullptr) fScaleController->SetScale(scale, true);
        if (fChordController != nullptr) fChordController->SetChord(&chord, true);
    }

    harmonyPosition = kNoHarmonyPosition;
    {
        std::lock_guard lock(History().PhraseLock());
        PhraseDef& edited = Edited();
        edited.CopyFrom(result, true);
        edited.category = "";
        edited.flags = 0;
    }
    libraryName = "";
    libraryGroup = "Edited";
    libraryFlag = false;
    signature = TimeSignature::FourFour();
    ReloadPhraseEditor();
    StorePhraseEditorStep();
    // The new phrase is shown whole.
    if (fTimelineView != nullptr) fTimelineView->ZoomOutWhenShown();
}
