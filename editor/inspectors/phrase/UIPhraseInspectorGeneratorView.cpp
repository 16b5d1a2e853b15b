// The Rhythm and Generator pages: the edited copy of the inspected generator phrase, its parameters, its
// rhythm generator and the commands that regenerate, preview and apply it.
#include "editor/inspectors/phrase/RhythmTakeover.h"
#include "editor/inspectors/phrase/UIGeneratorPanel.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "editor/inspectors/phrase/UIPhraseLengthSelector.h"

#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/LibraryBrowser.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "fileio/MIDIDropContext.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/ElementWindowLock.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIDropTarget.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIHorizontalGroupWithVerticalExpansion.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kViewErrorToken = 0xFF0000;
// A definition with this bit gets the short command row on the Generator page: Regenerate!, where
// it is offered, and the apply button. The previews, the loop button, the library commands and the
// auto-apply box are left out.
constexpr uint32_t kOnlyRegenerateAndApply = 0x8000;
// With this bit set, rhythm and shape are not offered for separate regeneration, and the Clear
// Local History button goes too. Regenerate! itself then stays only if the rhythm comes from a
// generator and not from manual editing.
constexpr uint32_t kNoRhythmShapeSplit = 0x800;
constexpr EditingFlags2 kPreviewEditingFlags = 0x2001003C0C2ull;
constexpr EditingFlags2 kDrumPreviewEditingFlags = 0x200C01080C3ull;
constexpr int32_t kPercussionTrack = 1;

// One unit high, with a width that may grow from 1 to 64000. ShowViewText puts it under its text
// so that a page holding nothing but a message can still stretch sideways.
UIElement* ViewFiller()
{
    return new UIElement(PRect(0, 0, 1, 1), nullptr, 0, 1, 64000, 1, 1, 1, 0);
}

void ShowViewText(UIElement* page, const char* text)
{
    // Its lines wrap in a panel narrower than they are (a large UI font).
    auto* shown = new UIString(text, kViewErrorToken, 0, 0, 0);
    shown->MakeParagraph();
    page->AddChild(shown);
    page->AddChild(ViewFiller());
}

// The button's message carries `code`, and its target is set to `target`, so a press reaches that
// object's message handling. The corner radius is half the font's line height and so follows the
// UI font size.
UIButton* ViewIconButton(const char* label, uint32_t code, uint32_t icon, const char* help, Context* target)
{
    auto* button = new UIButton(label, code, nullptr);
    button->SetupAsIconButton(icon, icon, true, help, 0, 0.8f, 0xA10000, 0xA10000);
    button->SetRounded(0xA30000, static_cast<int>(PFontManager::Get()->GetLineHeight() / 2), false);
    if (button->Message() != nullptr) button->Message()->target = target;
    return button;
}

// The preview's height and the page's spacing for the tallest window the screen allows.
void PreviewSizesForScreen(float screenHeight, float* minimumHeight, float* spacing)
{
    // The limits are inclusive and tested from the smallest up: a height of 1080 gives 64 and 6,
    // 1081 gives 128 and 8, 1440 gives 192 and 10, and 2160 falls through to 256 and 12.
    if (screenHeight <= 1080)
        *minimumHeight = 64, *spacing = 6;
    else if (screenHeight <= 1200)
        *minimumHeight = 128, *spacing = 8;
    else if (screenHeight <= 1600)
        *minimumHeight = 192, *spacing = 10;
    else
        *minimumHeight = 256, *spacing = 12;
}

// True for a phrase on a percussion track unless its definition bears one of three names. Pass the
// phrase in the composition, not the edited copy: the copy's track is null, so the answer for it
// would be false whatever the phrase.
bool IsDrumPreviewOnly(const PhraseInstance& phrase)
{
    if (phrase.track == nullptr || phrase.track->GetType() != kPercussionTrack) return false;
    const char* name = phrase.definition.name.String();
    return std::strcmp(name, "Phrase Container") != 0 && std::strcmp(name, "Vidude Zazavev") != 0 &&
           std::strcmp(name, "Percussion Generator") != 0;
}
} // namespace

UIElement* UIPhraseInspector::GeneratorPage() const
{
    // The pages are found by position, 4 here and 3 for the rhythm page, so these two indexes must
    // change along with the order in which `fPages` is filled.
    return fPages[4];
}

UIElement* UIPhraseInspector::RhythmPage() const
{
    return fPages[3];
}

// Clears the pointers to elements that live inside the two pages. It has to run before the pages
// are emptied, so that nothing called during or after the rebuild reaches an element that has been
// removed.
void UIPhraseInspector::ForgetGeneratorViewElements()
{
    // `fGeneratorEdit` is dropped only when this view created the element. Otherwise it refers to
    // an editor set elsewhere, which emptying these pages does not touch.
    if (fGeneratorEditBuilt) fGeneratorEdit = nullptr;
    fGeneratorEditBuilt = false;
    fApplyButton = nullptr;
    fLoopButtons[0] = fLoopButtons[1] = nullptr;
    fRhythmPreview = nullptr;
    fManualRhythm = nullptr;
    fGeneratorTimeline = nullptr;
    fPanelHost = nullptr;
    fStrumOptionsButton = nullptr;
    fPianoExtensionRows = nullptr;
}

// Rebuilds both pages from nothing in a fixed order: choose the phrase, show a message if it can't
// be edited, make or keep the working copy, then build the Generator page and the Rhythm page.
// Edits survive a rebuild because they live in `fRhythmWorkPhrase` and not in the controls.
void UIPhraseInspector::UpdatePhraseGeneratorView()
{
    UIElement* rhythmPage = RhythmPage();
    UIElement* generatorPage = GeneratorPage();
    if (rhythmPage == nullptr || generatorPage == nullptr) return;
    // Both pages are emptied and built again: the window's layout and drawing wait until they are whole.
    ElementWindowLock lock(generatorPage);
    // A refusal must return before anything is forgotten or removed. The old pages then stay as
    // they were, with the member pointers still matching them.
    if (lock.Refused()) return;
    ForgetGeneratorViewElements();
    rhythmPage->RemoveAllChildren(false, true);
    generatorPage->RemoveAllChildren(false, true);

    PhraseInstance* shown = nullptr;
    const char* problem = nullptr;
    bool several = false;
    // An idea variant is edited through the inspector's own current phrase. Otherwise the editor's
    // selection decides, and exactly one selected phrase is needed: none leaves `shown` null, two
    // or more set `several`.
    if (fIdeaVariant)
        shown = fCurrentPhrase;
    else
    {
        const std::vector<PhraseInstance*> selection = EditorSelection();
        if (selection.size() == 1)
            shown = selection.front();
        else if (selection.size() > 1)
            several = true;
    }
    // The order matters. With several phrases selected `shown` is null as well, so that case is
    // tested first to get its own text, and the null test must precede the two that dereference
    // `shown`.
    if (several)
        problem = "Multiple phrases selected.\nSelect a phrase generator to edit its properties";
    else if (shown == nullptr)
        problem = "No phrase selected.\nSelect a phrase generator to edit its properties.";
    else if (!shown->definition.IsGenerated())
        problem = "Selected phrase is not a generator.\nSelect a phrase generator to edit its properties.";
    else if (shown->IsGhost())
        problem = "Selected phrase is a ghost.\nSelect the original phrase to edit its properties.";
    if (problem != nullptr)
    {
        // Both pages get the message, each with its own text element.
        ShowViewText(rhythmPage, problem);
        ShowViewText(generatorPage, problem);
        if (several)
        {
            // This code ends in a small p, unlike 'ReGP' on the single-phrase buttons. The two are
            // different messages, so the case of the letters must be kept.
            auto* all = new UIButton("Regenerate All Selected Generators", FourCC("ReGp"), nullptr);
            all->SetSizeLimits(10, 3000, -1, -1, all->Weight(), -1);
            all->SetHelpText("Regenerate all phrase generators in multiple selection");
            if (all->Message() != nullptr) all->Message()->target = this;
            rhythmPage->AddChild(all);
        }
        // The working copy and `fRhythmEditTarget` are left alone here. Clicking away to an empty
        // selection and back to the same phrase therefore brings its unapplied edits back.
        return;
    }

    // The edited copy: made afresh for another phrase, kept (with its unapplied edits) for the same one.
    const bool fresh = shown != fRhythmEditTarget || fRhythmWorkPhrase == nullptr;
    if (fresh)
    {
        // The previous copy is destroyed by this assignment. The old preview and buttons were
        // given raw pointers to it, which is why the pages are emptied first.
        fRhythmWorkPhrase = std::make_unique<PhraseInstance>(*shown, false);
        // The copy belongs to no track: regenerating it must not re-render the composition's track.
        fRhythmWorkPhrase->track = nullptr;
        fRhythmWorkPhrase->ClearVariations();
        fRhythmEditTarget = shown;
        // The processing panel's controls are bound to the groove settings of the copy they were made for.
        RebuildRhythmProcessingView();
    }
    // This raw pointer is handed to the preview, the controls and several button messages.
    // `fRhythmWorkPhrase` must therefore outlive the page contents, and replacing it calls for
    // another rebuild.
    PhraseInstance* work = fRhythmWorkPhrase.get();
    const PhraseDef& def = work->definition;
    PhraseController* rhythm = def.rhythm_generator.get();
    const bool onlyRegenerate = (def.flags & kOnlyRegenerateAndApply) != 0;
    const bool rhythmGenerated = (def.flags & PhraseDef::kRhythmGenerated) != 0;

    // ---- Generator page
    float minimumHeight = 64, spacing = 6;
    // A page not yet in a window, or in one of another type, keeps the defaults of 64 and 6.
    if (auto* window = dynamic_cast<UIWindowBase*>(generatorPage->Window()))
        PreviewSizesForScreen(window->GetScreenFrame().Height(), &minimumHeight, &spacing);
    generatorPage->SetSpacing(spacing);
    // Asked of `shown` and not of `work`, because the copy has had its track cleared. The result
    // switches the editing flags, the mode and the size limits of the preview, and leaves out the
    // phrase generator controls.
    const bool drumsOnly = IsDrumPreviewOnly(*shown);
    if (!drumsOnly) AddPhraseGeneratorControls(generatorPage, work);
    auto* preview =
        new PhraseEditorElement2(nullptr, drumsOnly ? kDrumPreviewEditingFlags : kPreviewEditingFlags,
                                 drumsOnly ? EM_EDIT_RHYTHM : EM_PREVIEW);
    preview->SetName("phrase_preview");
    preview->SetHelpText("Phrase Preview");
    preview->AddPhraseInstance(work);
    preview->SetSizeLimits(64, 64000, drumsOnly ? 18 : minimumHeight, drumsOnly ? 64000 : -1,
                           drumsOnly ? NO_RESIZE : 0, -1);
    // Set together with the flag that records who built the element. ForgetGeneratorViewElements
    // relies on the pair agreeing at the next rebuild.
    fGeneratorEdit = preview;
    fGeneratorEditBuilt = true;
    if (fresh)
    {
        // The copy sounds as the phrase does where it stands; auto-apply has nothing new to apply.
        fSliderDragging = true;
        RegenerateEditedPhrase(preview, false, false);
    }
    // Read after the regeneration above, which may change the length. The lower bound of 1 keeps
    // the tick range from being empty.
    const int32_t length = std::max(1, work->GetLength());
    // Rounds the end up to a multiple of 256: a length of 1 shows 256 ticks, 256 stays 256, and
    // 700 gives (700 + 255) / 256 = 3, so 768.
    preview->SetTickRange(0, (length + 255) / 256 * 256);
    preview->ZoomToFitWidth(drumsOnly ? 260 : 300);
    // The pitch range is measured over the ticks shown, so only now that they are set.
    preview->ComputeNoteRange();
    // The ruler above the preview: a click puts its cursor where the variation preview starts.
    auto* timeline = new UITimelineView(UITimelineView::kFitMode, 0);
    timeline->SetName("generator_timeline");
    timeline->SetLeftMargin(0);
    const float band = std::floor(PFontManager::ScaleSize(2.0f));
    // A thin strip stacked above the preview. Its height is a whole number of pixels, since the
    // scaled size is rounded down.
    timeline->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 64000, band, band, -2, 0.5f));
    timeline->AddChild(preview);
    timeline->SetPhraseEditor(preview);
    // The strip's height is added to the preview's minimum, so the strip takes nothing from it:
    // with a minimum of 64 and a strip of 2 the pair asks for at least 66.
    timeline->SetSizeLimits(64, 64000, (drumsOnly ? 18 : minimumHeight) + band, drumsOnly ? 64000 : -1,
                            drumsOnly ? NO_RESIZE : 0, -1);
    // The cursor outlives the page, so it may lie beyond a phrase that has become shorter: 1024 in
    // a phrase of 768 ticks becomes 768. Ruler and preview are then both set to the same tick.
    fPreviewCursor = std::clamp(fPreviewCursor, 0, length);
    timeline->ruler->SetPosition(fPreviewCursor, false, true);
    preview->positionMarkerTick = fPreviewCursor;
    // While the ruler follows a preview its cursor is the play position, not where the next one starts.
    preview->callbacks.ownPositionSet = [this](PhraseEditorElement2* self)
    {
        // Without this test, playback would drag the stored start position along, and the next
        // preview would begin wherever the last one had got to.
        if (!fRulerFollowing.load()) SetPreviewCursor(self->positionMarkerTick);
    };
    // The rhythm view's hits are edited by hand; the element names each finished edit.
    preview->callbacks.notification = [this](int code) { PreviewNotesEdited(code); };
    preview->callbacks.editDone = [this](int code) { PreviewNotesEdited(code); };
    fGeneratorTimeline = timeline;
    // A page rebuilt while a preview plays (every regeneration rebuilds it) follows it on.
    if (fRulerFollowing.load() && (fPhrasePreviewPlaying || fVariationPreviewPlaying))
        FollowPreviewOnRuler(fRulerFollowStart);
    generatorPage->AddChild(timeline);

    // Each page may hold a loop button, index 0 on the Rhythm page and 1 on the Generator page,
    // and both show one shared option. A click stores the option and copies the state to the
    // button at `1 - which`, which is null if that page has none.
    const auto loopButton = [this](int which)
    {
        auto* loop = new UIButton("Loop",
                                  [this, which](UIButton* b)
                                  {
                                      phrase_preview_play_n_times_option = b->GetState() != 0 ? 1 : 0;
                                      if (UIButton* other = fLoopButtons[1 - which])
                                          other->SetState(b->GetState());
                                  });
        loop->SetupAsIconButton(FourCC("REPE"), FourCC("REPE"), false, "Loop phrase preview", 0, 0.8f,
                                0xA10000, 0xA10000);
        loop->SetState(phrase_preview_play_n_times_option != 0 ? 1 : 0);
        fLoopButtons[which] = loop;
        return loop;
    };
    const auto applyButton = [this]
    {
        // The label follows what is edited: an idea variant changes its own phrase, otherwise the
        // phrases selected in the composition are replaced.
        auto* apply =
            new UIButton(fIdeaVariant ? "Apply changes" : "Apply to selection", FourCC("AplP"), nullptr);
        apply->SetHelpText(fIdeaVariant ? "Apply changes to the edited phrase"
                                        : "Replace the selected phrases in the composition\nwith the edited "
                                          "phrase.");
        apply->SetSizeLimits(10, 300, -1, -1, apply->Weight(), -1);
        apply->FixSizeToPreferred();
        // With auto-apply on there is nothing to apply by hand. SetAutoApplyFromView switches the
        // same button through `fApplyButton` when the box is clicked, without a rebuild.
        apply->SetEnabled(!fAutoApply);
        if (apply->Message() != nullptr)
        {
            // The message holds plain pointers to the phrase being edited and to its copy. They
            // are fixed when the button is made, so a change of either needs a new button, which
            // the rebuild for another phrase provides.
            apply->Message()->AddPointer("phrase", fRhythmEditTarget);
            apply->Message()->AddPointer("renderedphrase", fRhythmWorkPhrase.get());
            apply->Message()->target = this;
        }
        fApplyButton = apply;
        return apply;
    };
    // False both for a missing rhythm controller and for one named as manual editing: neither
    // counts as a rhythm that can be generated anew.
    const bool rhythmIsGenerator =
        rhythm != nullptr && std::strcmp(rhythm->name.String(), kManualEditingName) != 0;
    // With the split allowed this is true even for a manual rhythm, since the shape can still
    // change. With the split forbidden and a manual rhythm it is false, and the page shows no
    // Regenerate! button.
    const bool regenerateBoth = (def.flags & kNoRhythmShapeSplit) == 0 || rhythmIsGenerator;
    UIElement* commands = nullptr;
    if (onlyRegenerate)
    {
        commands = new UIElement(HORIZONTAL, "generator_commands", 0, 0);
        if (regenerateBoth)
            commands->AddChild(ViewIconButton("Regenerate!", FourCC("ReGP"), FourCC("lght"),
                                              "Regenerate phrase (both rhythm and shape)", this));
        commands->AddChild(applyButton());
    }
    else
    {
        commands = new UIHorizontalGroupWithVerticalExpansion(100, 0);
        commands->SetName("generator_commands");
        commands->AddChild(
            ViewIconButton("Preview", FourCC("PrVP"), FourCC("PLAY"),
                           "Preview phrase using the current track instrument.\nThe chord at the "
                           "edited phrase will be used.",
                           this));
        // An idea variant is not offered playback within the composition, here or on the Rhythm
        // page.
        if (!fIdeaVariant)
            commands->AddChild(ViewIconButton("Preview", FourCC("PrVA"), FourCC("PLYT"),
                                              "Preview phrase in the composition with all unmuted tracks.",
                                              this));
        commands->AddChild(loopButton(1));
        if (regenerateBoth)
            commands->AddChild(ViewIconButton("Regenerate!", FourCC("ReGP"), FourCC("lght"),
                                              "Regenerate phrase (both rhythm and shape)", this));
        // Separate buttons need both a definition that allows the split and a generated rhythm.
        // With a manual rhythm, Regenerate! is the one regenerating button left on this page.
        if ((def.flags & kNoRhythmShapeSplit) == 0 && rhythmIsGenerator)
        {
            commands->AddChild(
                ViewIconButton("Regenerate!", FourCC("ReRh"), FourCC("ligR"),
                               "Regenerate the rhythm only.\nThe shape is preserved as much as "
                               "possible,\nbut this depends on the phrase generator.",
                               this));
            commands->AddChild(ViewIconButton("Regenerate!", FourCC("ReSh"), FourCC("ligS"),
                                              "Regenerate the shape only.\nThe rhythm is not changed.",
                                              this));
        }
        // A missing current track counts as not percussion, so the Edit button is then shown.
        if (fCurrentTrack == nullptr || fCurrentTrack->type != Track::kTypePercussion)
            commands->AddChild(ViewIconButton("Edit", FourCC("EdiM"), FourCC("penc"),
                                              "Edit phrase in the Phrase Editor", this));
        {
            // The copy as the page shows it; the dialog takes a copy of it when it opens.
            UIButton* save = ViewIconButton("Save", FourCC("SavP"), FourCC("dba+"),
                                            "Save the edited phrase in the Phrase Library.", this);
            if (save->Message() != nullptr) save->Message()->AddPointer("phrasedef", &work->definition);
            commands->AddChild(save);
        }
        if ((def.flags & kNoRhythmShapeSplit) == 0)
            commands->AddChild(ViewIconButton("Clear Local History", FourCC("ClrH"), FourCC("XHis"),
                                              "Delete all previous phrases stored in the local history.",
                                              this));
        commands->AddChild(applyButton());
        // The box carries no message. Its click handler, set below, calls SetAutoApplyFromView
        // directly.
        auto* autoApply = new UICheckBox("Auto-Apply", static_cast<const PMessage*>(nullptr), nullptr, false);
        autoApply->SetHelpText("Automatically applying changes to phrases in the composition");
        autoApply->SetState(fAutoApply ? 1 : 0);
        autoApply->SetClickHandler([this](UIButton* b) { SetAutoApplyFromView(b->GetState() != 0); });
        commands->AddChild(autoApply);
    }
    generatorPage->AddChild(commands);
    generatorPage->AddChild(new UIElement(PRect(0, 0, 1, 6), nullptr, 0, 1, 1, 6, 6, NO_RESIZE, 0));

    // ---- Rhythm page
    if (rhythmGenerated && rhythm != nullptr)
    {
        auto* top = new UIElement(HORIZONTAL, "rhythm_row", 0, 0);
        auto* generators = new UIPopUp();
        PrepareRhythmGeneratorMenu(generators, rhythm->name.String(), &work->definition);
        auto* menu = new UIMenuField("Rhythm:", "Select", 50, generators, 3, nullptr);
        menu->SetSizeLimits(10, 300, 10, 64000, NO_RESIZE, -1);
        menu->SetHelpText("Select rhythm generator or edit a rhythm manually");
        menu->UpdateLabel();
        top->AddChild(menu);
        top->AddChild(MakeRhythmDropTarget());
        top->AddChild(new UIElement(PRect(0, 0, 2, 1), nullptr, 0, 2, 2, 1, 1, NO_RESIZE, 0));
        top->AddChild(new UIString("Length:", false));
        top->AddChild(new UIPhraseLengthSelector(rhythm, work->GetLength(), true,
                                                 [this](PhraseController*)
                                                 {
                                                     // Handled on the window's looper, after the layer is
                                                     // gone.
                                                     PMessage changed(FourCC("RhL!"));
                                                     changed.target = this;
                                                     // The page is looked up when the length changes, not
                                                     // when the selector is made. If it is in no window
                                                     // then, nothing is posted.
                                                     if (UIElementWindow* window = RhythmPage()->Window())
                                                         window->PostToLooper(changed);
                                                 }));
        rhythmPage->AddChild(top);
        AddRhythmGeneratorControls(rhythmPage, work);
        rhythmPage->AddChild(new UIBorder(1, 1));
        auto* buttons = new UIElement(HORIZONTAL, "rhythm_commands", 0, 0);
        buttons->AddChild(
            ViewIconButton("Preview", FourCC("PrVP"), FourCC("PLAY"),
                           "Preview phrase using the current track instrument.\nThe chord at the "
                           "edited phrase will be used.",
                           this));
        if (!fIdeaVariant)
            buttons->AddChild(ViewIconButton("Preview", FourCC("PrVA"), FourCC("PLYT"),
                                             "Preview phrase in the composition with all unmuted tracks.",
                                             this));
        buttons->AddChild(loopButton(0));
        // A rhythm controller not marked as random gets no button for rolling it again.
        if ((rhythm->flags & PhraseControllerFlags::kRandom) != 0)
        {
            UIButton* again = ViewIconButton("Regenerate Rhythm!", FourCC("ReRh"), FourCC("ligR"),
                                             "Regenerate rhythm", this);
            // Replaces the short help passed to ViewIconButton with the full explanation.
            again->SetHelpText(
                "Regenerate the rhythm only, leaving the phrase parameters intact.\nPlease note if "
                "the phrase generator uses positions and/or accents\nfor randomness, the phrase may "
                "look very different.\nIt will still have a weaker effect than the \"Regenerate!\" "
                "button.");
            buttons->AddChild(again);
        }
        // The rhythm the work phrase plays, into the rhythm library ('SavR' makes it when it is pressed).
        UIButton* save = ViewIconButton("Save Rhythm", FourCC("SavR"), FourCC("dba+"),
                                        "Save the rhythm pattern to the Rhythm Browser.", this);
        if (save->Message() != nullptr) save->Message()->AddPointer("renderedphrase", work);
        buttons->AddChild(save);
        rhythmPage->AddChild(buttons);
        auto* processing = new UIButton("Apply rhythm processing...", FourCC("RPr!"), nullptr);
        processing->SetName("rhythm_processing_button");
        processing->SetHelpText("Open a separate inspector with non-destructive rhythm options");
        processing->FixSizeToPreferred();
        if (processing->Message() != nullptr) processing->Message()->target = this;
        auto* processingRow = new UIElement(HORIZONTAL, "rhythm_processing_row", 0, 0);
        processingRow->AddChild(processing);
        rhythmPage->AddChild(processingRow);
    }
    else
        ShowViewText(rhythmPage, "This phrase generator has no rhythm input.");
    // The pointer was cleared at the start, so a non-null value means this build created the rows.
    // They are hidden rather than removed, and so can be shown again without a rebuild.
    if (fPianoExtensionRows != nullptr && fPianoExtensions == 0) fPianoExtensionRows->Hide();
    // A generator's own panel shows what the first regeneration made (the strum steps, the drum rows' hits).
    if (fresh && fPanelHost != nullptr) UpdatePhraseGeneratorView();
}

// Turning the option on applies the edits made so far at once, instead of waiting for the next
// change. Turning it off only makes the apply button usable again.
void UIPhraseInspector::SetAutoApplyFromView(bool on)
{
    fAutoApply = on;
    if (fApplyButton != nullptr) fApplyButton->SetEnabled(!on);
    if (on) ApplyGeneratorToPhrase(nullptr, true);
}

namespace
{
// The rhythm browser's list model, looked up by the browser's name each time: it may have gone since.
DatabaseUI* RhythmBrowserModel(Context* from, LibraryBrowser** browser)
{
    // The search starts at the root of the context tree, so the browser is found wherever it
    // hangs. The root is compared by name first, as it may be the browser itself.
    Context* root = from != nullptr ? from->GetRoot() : nullptr;
    Context* found = nullptr;
    if (root == nullptr) return nullptr;
    if (std::strcmp(root->Name(), "UIRhythmDB") == 0)
        found = root;
    else if (!root->FindDescendant("UIRhythmDB", &found))
        return nullptr;
    auto* library = dynamic_cast<LibraryBrowser*>(found);
    // Written only once a context of that name is found, and null if that context is not a
    // LibraryBrowser. On the earlier returns it is untouched, so callers initialise their pointer
    // to null.
    if (browser != nullptr) *browser = library;
    return library != nullptr ? library->ListModel() : nullptr;
}
} // namespace

// Builds the arrow through which a rhythm reaches the edited phrase in two ways: a drop goes to
// HandleRhythmDrop, while an active arrow follows the browser's selection through
// ApplyRhythmToEditedPhrase.
UIDropTarget* UIPhraseInspector::MakeRhythmDropTarget()
{
    auto* target = new UIDropTarget();
    target->SetName("rhythm_drop_target");
    target->SetHelpText(
        "Drop a rhythm pattern here from the rhythm browser or a MIDI file!\nOr highlight the "
        "arrow to apply the selected rhythm in the browser.");
    target->AddDropCode(drag_code::kFiles);
    target->SetMessageDroppedHook([this](UIElement* element, PMessage* message)
                                  { HandleRhythmDrop(element, message); });
    // The arrow is a mark of the edited rhythm: it goes with the rhythm when applied, and a rebuilt page (or
    // the phrase shown again) comes back following the browser.
    const auto editedRhythm = [this]() -> PhraseController*
    {
        // Looked up on every call and never stored, because the controller is replaced whenever a
        // rhythm is applied. The lambda is copied into both callbacks for the same reason.
        PhraseInstance* edited = EditedPhrase();
        return edited != nullptr ? edited->definition.rhythm_generator.get() : nullptr;
    };
    target->activated = [this, editedRhythm](UIDropTarget* self)
    {
        if (PhraseController* rhythm = editedRhythm())
            rhythm->flags |= PhraseControllerFlags::kFollowsRhythmBrowser;
        FollowRhythmBrowser(self, [this](PhraseDef* def) { ApplyRhythmToEditedPhrase(def); });
    };
    target->deactivated = [this, editedRhythm](UIDropTarget* self, bool byUser)
    {
        // Only a click by the user clears the mark. When the target is switched off for another
        // reason, such as its page being rebuilt, the flag stays on the rhythm and the new target
        // starts active again.
        if (PhraseController* rhythm = byUser ? editedRhythm() : nullptr)
            rhythm->flags &= ~PhraseControllerFlags::kFollowsRhythmBrowser;
        UnfollowRhythmBrowser(self);
    };
    const PhraseController* rhythm = editedRhythm();
    // Comes after both callbacks are assigned, so that they are in place when the state is set
    // from the rhythm's flag.
    target->SetActive(
        rhythm != nullptr && (rhythm->flags & PhraseControllerFlags::kFollowsRhythmBrowser) != 0 ? 1 : 0);
    return target;
}

// Subscribes `target` to selection changes in the browser's list and passes the chosen rhythm to
// `apply`. If no browser is found it does nothing, and no subscription is made later by itself.
void UIPhraseInspector::FollowRhythmBrowser(UIDropTarget* target, std::function<void(PhraseDef*)> apply)
{
    LibraryBrowser* browser = nullptr;
    DatabaseUI* model = RhythmBrowserModel(this, &browser);
    if (model == nullptr || model->List() == nullptr) return;
    model->List()->Subscribe(target, list_mask::kSelected,
                             [this, apply = std::move(apply)](Publisher*, uint32_t bits, void*, int32_t)
                             {
                                 if ((bits & list_mask::kSelected) == 0) return;
                                 LibraryBrowser* source = nullptr;
                                 // The model is looked up again for the notification instead of
                                 // capturing the one subscribed to. Any missing link, from the
                                 // browser to the selected record or its rhythm library, ends the
                                 // call without applying anything.
                                 DatabaseUI* current = RhythmBrowserModel(this, &source);
                                 DatabaseRecord* record =
                                     current != nullptr ? current->GetSelectedRecord(0) : nullptr;
                                 auto* library =
                                     source != nullptr ? dynamic_cast<RhythmDB*>(source->Library()) : nullptr;
                                 if (record == nullptr || library == nullptr) return;
                                 if (PhraseDef* def = library->GetPhraseDef(record)) apply(def);
                             });
}

void UIPhraseInspector::UnfollowRhythmBrowser(UIDropTarget* target)
{
    // Uses the same `target` that was given to Subscribe, since that is what identifies the
    // subscription. With no browser to be found there is nothing to undo.
    if (DatabaseUI* model = RhythmBrowserModel(this, nullptr); model != nullptr && model->List() != nullptr)
        model->List()->Unsubscribe(target);
}

// Loads a MIDI file as a song and copies out the notes of one phrase, preferring the rendered
// notes and falling back to the definition's when there are none. `notes` is written only when the
// result is true.
bool UIPhraseInspector::DroppedFileRhythm(const char* file, PhraseNoteList* notes)
{
    if (file == nullptr || notes == nullptr) return false;
    // Created at the first drop and kept for later ones. Its error callback shows the text through
    // this inspector.
    if (!fMIDIDrops)
        fMIDIDrops = std::make_unique<MIDIDropContext>([this](const PString& text, uint32_t)
                                                       { ErrorFeedback(text.String()); });
    // Repeated for each drop, not just when the context is created, so a context kept from earlier
    // gets the editor's defaults again.
    if (fEditor != nullptr) fEditor->GiveNewTrackDefaults(*fMIDIDrops);
    Song* song = fMIDIDrops->LoadSong(file, false);
    // The search below looks at the first phrase of a track and skips tracks without one: a file
    // of 20 tracks is searched up to the sixteenth, one of 3 tracks up to the third.
    const PhraseInstance* found = nullptr;
    // The first of the file's first sixteen tracks that holds a phrase gives the rhythm.
    for (int32_t t = 0;
         song != nullptr && t < std::min<int32_t>(16, song->GetTrackCount()) && found == nullptr; ++t)
        if (Track* track = song->GetTrack(t); track != nullptr && track->GetPhraseCount() > 0)
            found = track->GetPhrase(0);
    if (found == nullptr)
    {
        // Shown only if a song was loaded but held no phrase. A load that returns null adds no
        // message here and just gives false.
        if (song != nullptr) ErrorFeedback("Empty tracks found in MIDI file");
        return false;
    }
    *notes = found->rendered_notes.CountEvents() > 0 ? found->rendered_notes : found->definition.notes;
    return true;
}

void UIPhraseInspector::HandleRhythmDrop(UIElement*, PMessage* message)
{
    if (message == nullptr) return;
    if (message->what == drag_code::kPhrase)
    {
        // The definition lives for this call only. That is enough, because
        // ApplyRhythmToEditedPhrase copies what it takes from it.
        if (std::unique_ptr<PhraseDef> dropped = DroppedRhythmDefinition(*message))
            ApplyRhythmToEditedPhrase(dropped.get());
        return;
    }
    if (message->what != drag_code::kFiles) return;
    const char* file = nullptr;
    PhraseInstance* edited = EditedPhrase();
    // FindString gives 0 on success. The edited phrase must already have a rhythm generator, since
    // a dropped file replaces one and never adds the first. All this is tested before the file is
    // loaded.
    if (message->FindString("file", &file) != 0 || file == nullptr || edited == nullptr ||
        edited->definition.rhythm_generator == nullptr)
        return;
    PhraseNoteList notes;
    if (!DroppedFileRhythm(file, &notes)) return;
    // A reference to the owning pointer, so the assignment below replaces the controller inside
    // the definition. ManualRhythmReplacing gets the old controller while it still exists; the
    // assignment then destroys it.
    std::unique_ptr<PhraseController>& rhythm = edited->definition.rhythm_generator;
    rhythm = ManualRhythmReplacing(rhythm.get(), notes);
    PostRegeneration();
}

void UIPhraseInspector::ApplyRhythmToEditedPhrase(PhraseDef* rhythmDef)
{
    PhraseInstance* edited = EditedPhrase();
    if (rhythmDef == nullptr || edited == nullptr) return;
    PhraseDef& def = edited->definition;
    // A definition with its own generator hands over a copy of it together with its rhythm, so the
    // phrase can go on regenerating. One without is turned into a manual rhythm made from its
    // hits.
    if (rhythmDef->rhythm_generator != nullptr)
    {
        auto copy = std::make_unique<PhraseController>(*rhythmDef->rhythm_generator);
        // Must come before the move below, which destroys the old controller. It carries over the
        // arrow's state, so that applying a rhythm from the browser does not stop the phrase from
        // following it.
        KeepRhythmBrowserArrow(def.rhythm_generator.get(), *copy);
        def.rhythm_generator = std::move(copy);
        def.rhythm = rhythmDef->rhythm;
    }
    else
        def.rhythm_generator =
            ManualRhythmReplacing(def.rhythm_generator.get(), RhythmDefinitionHits(*rhythmDef));
    PostRegeneration();
}

void UIPhraseInspector::PostRegeneration()
{
    // Regenerating rebuilds the pages, and with them the control whose handler is still running: the rebuild
    // waits on the window's looper until that handler has returned.
    PMessage regenerate(FourCC("regn"));
    regenerate.target = this;
    // Without an editor or a window there is no looper to post to, so the message is handled at
    // once, inside the caller. Callers should therefore make this their last step and not touch
    // page elements afterwards.
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (window != nullptr)
        window->PostToLooper(regenerate);
    else
        MessageReceived(&regenerate);
}
