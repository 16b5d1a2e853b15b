#include "editor/browsers/UICurveDB.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/BrowserTokens.h"
#include "editor/phraseeditor/EditingFlags2.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "library/DatabaseRecord.h"
#include "library/TagList.h"
#include "model/phrase/GridQuantisation.h"
#include "ui/toolkit/UIButton.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/widgets/UITagList.h"
#include "ui/window/UIWindowBase.h"

namespace
{
constexpr const char* kCurveSelected = "CurveSelected";
// Editing flags of the time strip: it shows the axis phrase and is never edited. The phrase is the
// browser's own, so the strip does not own its instances.
constexpr EditingFlags2 kCurveStripFlags = 0x18062 & ~editing_flags::EF_OWNS_INSTANCES;

// The time strip keeps its ticks fitted to its width, so that the curve view below maps ticks as it does.
class CurveTimeStrip : public PhraseEditorElement2
{
public:
    CurveTimeStrip(PhraseInstance* shown) : PhraseEditorElement2(nullptr, kCurveStripFlags, EM_DISPLAY)
    {
        SetName("phrasethumb_preview");
        AddPhraseInstance(shown);
        SetMinRows(12);
    }
    ~CurveTimeStrip() override { ClearPhraseInstances(); }

    void UpdateLayout() override
    {
        PhraseEditorElement2::UpdateLayout();
        const float width = GetFrame().Width();
        if (width > 0) ZoomToFitWidth(width);
    }
};

void SetAxisLength(PhraseInstance& phrase, int32_t length)
{
    phrase.length = length;
    phrase.definition.length = length;
    phrase.definition.notes.length = length;
    phrase.edit_notes.length = length;
    phrase.rendered_notes.length = length;
}
} // namespace

UICurveDB::UICurveDB(Context* parent, MIDICCCurvePresetDB* library, TESKEditor* editor)
    : LibraryBrowser(parent, browser_profiles::kCurves, library, editor)
{
    SetAxisLength(fAxisPhrase, kEmptyLength);
    Build();
    UpdatePreview(nullptr);
    DeclareSelectionTopic(kCurveSelected);
}

UICurveDB::~UICurveDB()
{
    RemoveNotification(kCurveSelected);
    // The curve view (in the panel's tree, or already gone with it) points at the lane editor.
    if (fCurveView != nullptr) fCurveView->laneEditor = nullptr;
}

void UICurveDB::ElementsGone()
{
    fStrip = nullptr;
    fCurveView = nullptr;
}

void UICurveDB::BuildPreviewArea(UIElement* area)
{
    auto* inner = new UIElement(VERTICAL, "curve_preview_group", 0, 0);
    inner->SetMargins(0, 0, 0, 0);
    inner->SetSpacing(0);
    auto* strip = new CurveTimeStrip(&fAxisPhrase);
    strip->SetSizeLimits(64, 64000, 1, 1, 1, 0);
    strip->SetNoteAreaHeight(1);
    strip->SetTickRange(fAxisPhrase.start, fAxisPhrase.start + kEmptyLength);
    strip->ZoomToFitWidth(static_cast<float>(kPreviewFitWidth));
    fStrip = strip;
    fLaneEditor = std::make_unique<UIMIDICCEditor>(false);
    fLaneEditor->SetParent(strip);
    auto* view = new UICurveEditor(nullptr, 0, kEmptyLength, 0, 1);
    view->SetName("curvepreview");
    view->flags |= curve_editor_flags::kNotEditable;
    view->laneEditor = fLaneEditor.get();
    view->hitRadius = 0;
    view->SetSizeLimits(64, 64000, kPreviewHeight, kPreviewHeight, 1, 0);
    fCurveView = view;
    inner->AddChild(strip);
    inner->AddChild(view);
    area->AddChild(inner);
}

int32_t UICurveDB::PreviewLength(const MIDICCCurvePreset* preset)
{
    if (preset == nullptr) return kEmptyLength;
    if (preset->curve.CountPoints() == 0) return 0;
    return QuantizeTicksUp(preset->curve.GetLastTick(), 256);
}

void UICurveDB::UpdatePreview(MIDICCCurvePreset* preset)
{
    const int32_t length = PreviewLength(preset);
    SetAxisLength(fAxisPhrase, length);
    if (fStrip == nullptr || fCurveView == nullptr) return;
    UIElementWindow* window = fStrip->Window();
    if (window != nullptr && !window->TryLockWindow()) return;
    const int32_t end = fAxisPhrase.start + QuantizeTicksUp(length, 256);
    fStrip->SetTickRange(fAxisPhrase.start, end);
    const float width = fStrip->GetFrame().Width();
    fStrip->ZoomToFitWidth(width > 0 ? width : static_cast<float>(kPreviewFitWidth));
    fStrip->Invalidate();
    if (preset != nullptr)
    {
        preset->curve.SetEditorTickOffset(0);
        fCurveView->SetCurve(&preset->curve, true, false, 0, 0);
    }
    else
    {
        fCurveView->SetCurve(nullptr, true, false, 0, 0);
    }
    fCurveView->SetTickRange(fAxisPhrase.start, end);
    fCurveView->UIElement::Invalidate();
    if (window != nullptr) window->UnlockWindow();
}

void UICurveDB::OnListSelection(DatabaseRecord* record, bool, bool)
{
    fCurrent = record;
    fCurrentPreset = record != nullptr ? MIDICCCurvePresetDB::PresetOf(record) : nullptr;
    if (fCurrentPreset != nullptr)
        Broadcast(kCurveSelected, nullptr, fCurrentPreset, 2, nullptr, false);
    else
        Broadcast(kCurveSelected, nullptr, nullptr, 0, nullptr, false);
    if (fShowPreview != 0) UpdatePreview(fCurrentPreset);
}

bool UICurveDB::AddRecordProperties(UIElement* group, DatabaseRecord* record)
{
    if (record->tags == nullptr) record->tags = std::make_unique<TagList>();
    group->AddChild(new UITagList(record->tags.get(), record));
    group->AddChild((new UIElement(0u, 0))->SetSizeLimits(1, 1, 4, 4, 0, 0));
    auto* row = new UIElement(HORIZONTAL, "remove_row", 0, 0);
    auto* remove = new UIButton("Remove",
                                [this](UIButton* pressed)
                                {
                                    if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window()))
                                        window->CloseTransientLayer();
                                    RemoveSelected();
                                });
    remove->SetName("Remove");
    remove->SetHelpText(RemoveTooltip(false));
    remove->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    row->AddChild(remove);
    group->AddChild(row);
    // The tag editor is already in place, before the button.
    return false;
}

const char* UICurveDB::RemoveTooltip(bool several) const
{
    return several ? "Remove envelopes from the library." : "Remove envelope from the library. ";
}

void UICurveDB::AddTokenExamples(UIElement* tokens, UIElement* meanings) const
{
    browser_tokens::AddRow(tokens, meanings, "", "");
    browser_tokens::AddHeading(tokens, meanings, "Examples");
    browser_tokens::AddRow(tokens, meanings, "Display only heptatonic scales",
                           "Type '{notecount}==7' in the search field");
    browser_tokens::AddRow(tokens, meanings, "Display scales with a tag",
                           "Type '{tagname}!=\"\"' in the search field");
    browser_tokens::AddRow(tokens, meanings, "Display scales with a tag value",
                           "Type '{tagname}==value' in the search field");
}

void RegisterCurveBrowser(TESKEditor& editor)
{
    editor.GetPanelRegistry().Fill(
        "UICurveDB",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            MIDICCCurvePresetDB* curves = GetMIDICCCurvePresetDB();
            Context* bus = owner.GetBusContext();
            if (curves == nullptr || bus == nullptr) return false;
            new UICurveDB(bus, curves, &owner);
            return true;
        },
        false);
}
