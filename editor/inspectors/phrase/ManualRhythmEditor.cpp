// The hand-drawn rhythm's editor: a rhythm editor with lengths over a copy of the "Manual Editing"
// controller, its velocity lane, the snap and grid choices and "Preview".
#include "editor/inspectors/phrase/ManualRhythmEditor.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongView.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "ui/controls/NoteLengthChoices.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr EditingFlags2 kManualRhythmEditingFlags = 0x881280A3ull;
constexpr uint8_t kVelocityController = 129;

// The editor-wide snap and grid choices; a stored value among none of them reads as a quarter note.
int32_t KnownChoice(int32_t value, bool grid)
{
    if (grid && value == 0) return 0;
    return note_length_choices::Contains(value) ? value : 256;
}

UIUniversalController2T<int>* RhythmChoiceSelector(bool grid)
{
    auto* selector = new UIUniversalController2T<int>();
    note_length_choices::AddTo(selector);
    if (grid)
    {
        selector->AddValue("(Snap)", 0);
        selector->SetHelpText("Grid setting in the editor.");
    }
    else
        selector->SetHelpText(
            "Snap setting in the editor.\nHold down Shift during moving notes to disable snap.");
    return selector;
}

UIButton* RhythmIcon(const char* label, uint32_t icon)
{
    auto* button = new UIButton(label, std::function<void(UIButton*)>());
    button->SetupAsStaticIcon(icon, 0);
    return button;
}
} // namespace

ManualRhythmEditor::ManualRhythmEditor(const PhraseController& rhythm, int32_t length, int32_t* snap,
                                       int32_t* grid, Context* previewTarget, changed_function changed)
    : UIElement(VERTICAL, "manual_rhythm", 0, 0), fChanged(std::move(changed))
{
    if (snap != nullptr) fSnap = snap;
    if (grid != nullptr) fGrid = grid;
    *fSnap = KnownChoice(*fSnap, false);
    *fGrid = KnownChoice(*fGrid, true);

    // The drawn phrase: a rhythm of its own generator's hits, over the pattern's length.
    auto* phrase = new PhraseInstance();
    phrase->definition.rhythm_generator = std::make_unique<PhraseController>(rhythm);
    PhraseController& own = *phrase->definition.rhythm_generator;
    if (own.note_list == nullptr)
    {
        PhraseNoteList none;
        InitManualEditing(own, &none);
    }
    int32_t span = length;
    if (own.rhythm_length_fixed > 0)
        span = own.rhythm_length_fixed;
    else if (own.rhythm_length > 0)
        span = own.rhythm_length;
    span = std::clamp(span, 64, 0x7FFF0000 / 2);
    own.note_list->length = span;
    phrase->definition.flags |= PhraseDef::kRhythmGenerated;
    phrase->definition.length = span;
    phrase->length = span;
    phrase->Regenerate(nullptr);
    fPhrase = phrase;

    auto* row = new UIElement(HORIZONTAL, "manual_rhythm_grid", 0, 0);
    row->SetSpacing(0);
    row->AddChild(RhythmIcon("Snap", FourCC("snap")));
    fSnapSelector = RhythmChoiceSelector(false);
    fSnapSelector->SetValue(*fSnap);
    fSnapSelector->fOnChange = [this](UIUniversalController2T<int>* s) { SetSnap(s->GetValue()); };
    row->AddChild(fSnapSelector);
    const float gap = std::floor(PFontManager::Get()->GetLineHeight() / 2);
    row->AddChild(new UIElement(PRect(0, 0, gap, 1), nullptr, 0, gap, gap, 1, 1, NO_RESIZE, 0));
    row->AddChild(RhythmIcon("Grid", FourCC("grid")));
    fGridSelector = RhythmChoiceSelector(true);
    fGridSelector->SetValue(*fGrid);
    fGridSelector->fOnChange = [this](UIUniversalController2T<int>* s) { SetGrid(s->GetValue()); };
    row->AddChild(fGridSelector);
    AddChild(row);

    fEditor = new PhraseEditorElement2(nullptr, kManualRhythmEditingFlags, EM_EDIT_RHYTHM_LENGTH);
    fEditor->SetName("rhythm_editing");
    fEditor->SetHelpText(
        "Edit rhythm pattern. Note lengths are part of the pattern.\n\n• [b]Create Note[/b]: Ctrl+click or "
        "left "
        "double-click\n• [b]Move Note[/b]: drag note horizontally\n• [b]Resize Note[/b]: drag note at the "
        "right "
        "edge\n• [b]Split Note[/b]: Alt-click or left double-click at split position\n• [b]Delete Note[/b]: "
        "Ctrl+click or right double-click\n• [b]Delete All Notes[/b]: right click on the background\n• "
        "[b]Change Note Accent[/b]: right click on note\n        Note accents are: strong/medium/weak.\n• "
        "[b]Change Note Velocity[/b]: Ctrl+right click on note");
    fEditor->AddPhraseInstance(fPhrase);
    const float height = std::floor(1.3f * PFontManager::ScaleSize(1.0f));
    fEditor->SetSizeLimits(64, 64000, height * 2, height * 2, 0, -1);
    fEditor->SetTickRange(0, (span + 255) / 256 * 256);
    fEditor->ZoomToFitWidth(260);
    fEditor->SetSnap(*fSnap);
    fEditor->SetGrid(GridTicks(*fSnap, *fGrid));
    fEditor->ComputeNoteRange();
    // Every edit of the hits (a press on a hit reports too, whether or not it changed anything).
    fEditor->callbacks.notification = [this](int) { Commit(true); };
    // Ctrl+right click on a hit: its accent or velocity is picked in the popup, and taken over as it closes.
    fEditor->callbacks.notePopup = [this](PPoint point, PhraseNoteEvent* note)
    {
        auto* window = dynamic_cast<UIWindowBase*>(fEditor->GetWindow());
        const layer_id layer = SongView::OpenVelocityPopup(window, fEditor, point, note);
        if (layer == 0) return;
        std::weak_ptr<int> alive = fAlive;
        window->SetHandlerById(layer,
                               [this, alive](layer_id)
                               {
                                   // Closed because the editor left its window: nothing to hand on.
                                   if (alive.expired() || !fEditor->IsAttached()) return;
                                   Commit(true);
                               });
    };
    AddChild(fEditor);

    fVelocity = new UIMIDICCEditor(false);
    fVelocity->SetName("rhythm_velocity");
    fVelocity->SetParent(fEditor);
    const float laneHeight = PFontManager::ScaleSize(3.0f);
    fVelocity->SetSizeLimits(64, 64000, laneHeight, laneHeight, 0, -1);
    fVelocity->curveEditor->SetSizeLimits(64, 64000, laneHeight, laneHeight, 0, -1);
    fVelocity->curveEditor->title.SetTo("Velocity");
    fVelocity->onChange = [this](uint8_t, bool running)
    {
        if (!running) Commit(false);
    };
    BindVelocityLane();
    AddChild(fVelocity);

    fPreview = new UIButton("Preview", std::function<void(UIButton*)>());
    fPreview->SetupAsIconButton(FourCC("PLAY"), FourCC("PLAY"), true,
                                "Preview rhythm using the rhythm preview instrument.", 0, 0.8f, 0xA10000,
                                0xA10000);
    fPreview->SetSizeLimits(10, 300, 10, 64000, NO_RESIZE, -1);
    if (previewTarget != nullptr)
        fPreview->SetClickHandler(
            [this, previewTarget](UIButton*)
            {
                PMessage preview(FourCC("prRh"));
                preview.AddPointer("reditor", fEditor);
                previewTarget->MessageReceived(&preview);
            });
    AddChild(fPreview);
}

ManualRhythmEditor::~ManualRhythmEditor()
{
    // The lane's curve points refer to the hits, which go with the editor's phrase.
    if (fVelocity != nullptr && fVelocity->curveEditor != nullptr)
        fVelocity->curveEditor->SetCurve(nullptr, true, false, 0, 0);
}

const PhraseController& ManualRhythmEditor::Rhythm() const
{
    return *fPhrase->definition.rhythm_generator;
}

void ManualRhythmEditor::BindVelocityLane()
{
    PhraseController& own = *fPhrase->definition.rhythm_generator;
    fVelocity->phraseInstance = fPhrase;
    fVelocity->phraseNotes = own.note_list.get();
    fVelocity->phrase = &fPhrase->definition;
    fVelocity->note = nullptr;
    fVelocity->SetParent(fEditor);
    fVelocity->SelectController(kVelocityController);
    fVelocity->RefreshPhrase();
    fVelocity->curveEditor->title.SetTo("Velocity");
}

void ManualRhythmEditor::Commit(bool hitsChanged)
{
    PhraseController& own = *fPhrase->definition.rhythm_generator;
    if (own.note_list != nullptr) own.note_list->SortEvents();
    if (hitsChanged) BindVelocityLane();
    fPhrase->Regenerate(nullptr);
    fEditor->Invalidate();
    fVelocity->Invalidate();
    if (fChanged) fChanged(own);
}

void ManualRhythmEditor::SetSnap(int32_t ticks)
{
    *fSnap = KnownChoice(ticks, false);
    fEditor->SetSnap(*fSnap);
    if (*fGrid == 0) fEditor->SetGrid(*fSnap);
    fEditor->Invalidate();
}

void ManualRhythmEditor::SetGrid(int32_t ticks)
{
    *fGrid = KnownChoice(ticks, true);
    fEditor->SetGrid(GridTicks(*fSnap, *fGrid));
    fEditor->Invalidate();
}
