#pragma once

#include "editor/browsers/LibraryBrowser.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/PhraseInstance.h"

#include <cstdint>
#include <memory>

class PhraseEditorElement2;
class UICurveEditor;
class UIMIDICCEditor;

// The envelope browser: the controller-curve preset library in the browser skeleton, without kinds or
// one-click buttons. Its preview is a read-only curve view of the selected envelope over a one-pixel time
// strip that gives the view its ticks-to-pixels mapping. The view shows the library's own curve and never
// changes it.
class UICurveDB : public LibraryBrowser
{
public:
    static constexpr int kPreviewHeight = 64;
    static constexpr int kPreviewFitWidth = 200;
    static constexpr int32_t kEmptyLength = 1024;

    UICurveDB(Context* parent, MIDICCCurvePresetDB* library, TESKEditor* editor);
    ~UICurveDB() override;

    MIDICCCurvePreset* CurrentPreset() const { return fCurrentPreset; }
    // Shows the preset's curve over the ticks it spans (null: none, over one bar).
    void UpdatePreview(MIDICCCurvePreset* preset);
    // The ticks the preview spans for a preset: its last point's tick rounded up to 256 (1024 without one).
    static int32_t PreviewLength(const MIDICCCurvePreset* preset);

    PhraseEditorElement2* TimeStrip() const { return fStrip; }
    UICurveEditor* CurveView() const { return fCurveView; }
    const PhraseInstance& TimeAxisPhrase() const { return fAxisPhrase; }

protected:
    void ElementsGone() override;
    void BuildPreviewArea(UIElement* area) override;
    void ShowPreview() override { UpdatePreview(fCurrentPreset); }
    void OnListSelection(DatabaseRecord* record, bool selected, bool invoked) override;
    void OnEvent(const char*, PMessage*) override {}
    BrowserRowThumbnail::Painter RowPainter() const override { return &CurveRowPicture; }
    bool AddRecordProperties(UIElement* group, DatabaseRecord* record) override;
    void AddTokenExamples(UIElement* tokens, UIElement* meanings) const override;
    const char* RemoveTooltip(bool several) const override;
    const char* RemoveManyLabel() const override { return "Remove %d envelopes"; }

private:
    MIDICCCurvePreset* fCurrentPreset = nullptr;
    PhraseInstance fAxisPhrase;
    PhraseEditorElement2* fStrip = nullptr;
    UICurveEditor* fCurveView = nullptr;
    // Not shown: it only links the curve view to the strip's time axis.
    std::unique_ptr<UIMIDICCEditor> fLaneEditor;
};

void RegisterCurveBrowser(TESKEditor& editor);
