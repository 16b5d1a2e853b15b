#pragma once

#include "editor/settings/SettingsListPage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PMessage;
class PhraseEditorElement2;
class PhraseInstance;
class TESKEditor;
class UIColorControl;
class UIMenuField;
class UISliderControl;
template <typename T> class UIValueSelector;

inline constexpr const char* kUserInterfacePageName = "User Interface";
inline constexpr const char* kRestartNotice = "Please restart Velquor for the changes to take effect";
inline constexpr const char* kMissingFallbackFontError =
    "Font file does not exist!\nThe fallback font was not changed.";
// The message a shape menu's choice carries: the entry in "token", its new value in "value".
inline constexpr uint32_t kShapeChoiceCode = 0x2121434D; // '!!CM'

// The "User Interface" settings page: the colour theme and every colour and shape of it, then fonts,
// rendering, scrolling, note shading and chord colouring. Colour and shape rows edit the colour manager's
// entries in place; the other rows edit the editor's preferences and the toolkit's process-wide values.
// After a theme change the editor asks the page (through its refresh hook) to show the manager's values
// again. The caller owns the page.
class UserInterfaceSettingsPage : public SettingsListPage
{
public:
    explicit UserInterfaceSettingsPage(TESKEditor& editor);
    ~UserInterfaceSettingsPage() override;

    // Brings the colour and shape rows in line with the colour manager, under the window's lock when it is
    // free at once, and redraws the window.
    void Refresh();

    // What a choice of a shape menu does: the entry named by "token" gets "value", and the window in
    // "window" (when there is one) is redrawn. Always handled.
    static bool HandleShapeChoice(void* data, PMessage* message);

    // Notices go here; the editor's window by default.
    std::function<void(const std::string& text, bool error)> feedback;

    // The pieces the tests reach.
    UIMenuField* ShapeMenu(uint32_t entryId) const;
    UIColorControl* ThemeColorControl(uint32_t entryId) const;
    const std::vector<UIColorControl*>& ChordNoteSwatches() const { return fChordNoteSwatches; }
    const std::vector<UISliderControl*>& ShadingSliders() const { return fShadingSliders; }
    const std::vector<UIValueSelector<float>*>& ScrollingSelectors() const { return fScrollingSelectors; }
    PhraseEditorElement2* ShadingPreview() const { return fPreview; }
    // The note shading preset with this code; false (nothing changed) for a code of no preset.
    bool ApplyShadingPreset(uint32_t code);
    void ResetScrolling();
    void ResetChordNoteColors();
    // The text a CJK fallback font field reported.
    void FallbackFontEntered(const char* path);

private:
    struct TaggedRow
    {
        uint32_t tag = 0;
        UIColorControl* colour = nullptr;
        UIMenuField* menu = nullptr;
    };

    void BuildTheme(UIListItem* group);
    void BuildColors(UIListItem* group);
    void BuildShapes(UIListItem* group);
    void BuildFont(UIListItem* group);
    void BuildRendering(UIListItem* group);
    void BuildScrolling(UIListItem* group);
    void BuildNoteShading(UIListItem* group);
    void BuildChordColoring(UIListItem* group);

    UIElement* Labelled(const char* label, UIElement* control) const;
    UIColorControl* Swatch(uint32_t colour, const char* help, std::function<void(uint32_t)> changed);
    UISliderControl* Slider(const char* title, int32_t value, std::function<void(int32_t)> changed);
    using SettingsListPage::Notify;
    void Notify(const std::string& text, bool error) const;
    void RedrawPreview();

    TESKEditor& fEditor;
    float fLabelWidth;
    float fSliderWidth;
    std::vector<TaggedRow> fTagged;
    std::vector<UIColorControl*> fChordNoteSwatches;
    std::vector<UISliderControl*> fShadingSliders;
    std::vector<UIValueSelector<float>*> fScrollingSelectors;
    PhraseEditorElement2* fPreview = nullptr;
    std::unique_ptr<PhraseInstance> fPreviewInstance;
    // The values the choice rows show for narrower variables of the editor.
    int32_t fRenderDriver = 0;
    int32_t fTrackpadMode = -1;
    int32_t fInvertScrolling = 0;
    int32_t fColorChordNotes = 1;
};

// Builds the page and hooks its refresh into the editor; the hook goes when the page does.
UserInterfaceSettingsPage* GenerateColorSettingsPanel(TESKEditor& editor);
