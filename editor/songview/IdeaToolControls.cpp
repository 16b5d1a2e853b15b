/*
 * Builds the small pieces that the Idea Tool's panels are put together from, and carries messages
 * back to the view. The factories return new elements without a parent, so the caller must add
 * each one to a group or delete it. A choice shows its stored value first and reports later
 * changes through a callback, which in the panels leads to EditTrack or EditSong. Those two report
 * a refused lock through IdeaFeedback, while RequestIdeaRebuild replaces the panels when a change
 * alters which controls they show.
 */
#include "editor/songview/IdeaToolControls.h"

#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIWindowBase.h"

namespace
{
constexpr uint32_t kIdeaPanelError = 0xae0000;
constexpr uint32_t kIdeaButtonFill = 0xa30000;
} // namespace

namespace idea_tool
{
// Null entries in the track list are skipped and the first track with the id wins. Callers must
// handle null, which stands for a missing song as well as for an unknown id.
Track* IdeaTrackById(Song* song, int32_t id)
{
    if (song == nullptr) return nullptr;
    for (Track* track : song->tracks)
        if (track != nullptr && track->id == id) return track;
    return nullptr;
}

void IdeaFeedback(SongView& view, const char* text)
{
    // Stored before the window is looked up, so the view keeps the text even when no window can
    // show it. Null and empty text both clear the stored message and show nothing.
    view.last_feedback.SetTo(text != nullptr ? text : "");
    if (text == nullptr || *text == '\0') return;
    if (auto* window = dynamic_cast<UIWindowBase*>(view.Window()))
        window->ShowFeedbackMessage(kIdeaPanelError, 0, 0, text, 0, 0, nullptr, 0, 0, true);
}

void RequestIdeaRebuild(SongView& view)
{
    if (auto* context = dynamic_cast<SongEditorContext*>(view.GetContext()))
    {
        context->SendMessage(FourCC("Rege"), true, 100000);
        return;
    }
    // Reached when the view's context is no song editor. The rebuild then starts inside the
    // calling control's own callback, which is why IdeaToolColumn keeps replaced panels for one
    // more rebuild.
    view.RebuildLayout();
}

float SystemTextWidth(const char* text)
{
    PFont* font = PFontManager::Get()->GetSystemFont();
    PFormattedText measure(text, font, 0xFF000000);
    if (font != nullptr) font->Release();
    return static_cast<float>(measure.GetWidth());
}

UIElement* IdeaGroup(int32_t kind, const char* name, float spacing)
{
    auto* group = new UIElement(kind, name, 0, 0);
    group->SetSpacing(spacing);
    return group;
}

UIElement* IdeaSpacer(float width)
{
    return new UIElement(PRect(0, 0, width, 1), "gap", 0, width, width, 1, 1, NO_RESIZE, 0);
}

// A one-value choice shown as a menu field; change gets the chosen value.
UIUniversalController* IdeaChoice(const char* name, const char* help,
                                  std::initializer_list<std::pair<const char*, int32_t>> values,
                                  int32_t current, std::function<void(int32_t)> change)
{
    auto* control = new UIUniversalController(1, UIUniversalController::kMenu);
    control->SetName(name);
    if (help != nullptr) control->SetHelpText(help);
    for (const auto& [label, value] : values)
        control->AddValue(label, value);
    // Set after the values exist and before fAction is assigned, so showing the stored value does
    // not write it back as an edit.
    control->SetValue(current);
    control->fAction = [change = std::move(change)](UIUniversalController* chosen, int32_t)
    { change(chosen->GetValue()); };
    return control;
}

UILabelGroup* Labelled(const char* caption, UIElement* content, float captionWidth)
{
    return new UILabelGroup(caption, captionWidth, content);
}

UIButton* RoundedIconButton(uint32_t icon, float scale, bool momentary, const char* help,
                            std::function<void(UIButton*)> click)
{
    auto* button = new UIButton("", std::move(click));
    button->SetupAsIconButton(icon, icon, momentary, help, 0, scale, 0, 0);
    button->SetRounded(kIdeaButtonFill, -1, false);
    return button;
}
} // namespace idea_tool
