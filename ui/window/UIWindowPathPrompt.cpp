#include "framework/PFontManager.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/PathPromptWindow.h"
#include "ui/window/UIWindowBase.h"

#include <memory>
#include <string>

namespace
{
// Single line, framed, in edit from its first draw.
constexpr int32_t kPathFieldOptions = 0x6E3;
constexpr uint32_t kRefusalToken = 0xFF0000;

// What the prompt's handlers share: the layer (known once it is open) and whether it is still the prompt's.
struct path_prompt_state
{
    layer_id id = 0;
    UIElement* content = nullptr;
    UITextControl* field = nullptr;
    UIString* refusal = nullptr;
    std::function<std::string(const std::string&)> check;
    std::shared_ptr<UIWindowBase::path_prompt_reply> reply;
};

// Linked wherever windows ask for paths: a file panel without an owner window asks in a window of its own.
[[maybe_unused]] const bool kPromptWindowLenderInstalled =
    (UIFilePanel::SetPromptWindowLender(LendPathPromptWindow), true);
} // namespace

layer_id UIWindowBase::OpenPathPromptLayer(const char* title, const char* text,
                                           std::function<std::string(const std::string&)> check,
                                           std::shared_ptr<path_prompt_reply> reply)
{
    if (!IsValid() || reply == nullptr) return 0;
    auto state = std::make_shared<path_prompt_state>();
    state->check = std::move(check);
    state->reply = reply;

    auto* content = new UIElement(VERTICAL, "pathprompt", 1, 1);
    content->SetSizeLimits(200, 3000, 15, 1500, -4, -1);
    auto* field = new UITextControl(PFontManager::ScaleSize(24), kPathFieldOptions);
    field->SetText(text != nullptr ? text : "", "");
    content->AddChild(field, -1);
    // A refusal line that keeps its height while empty, so that a refusal does not resize the layer.
    auto* refusal = new UIString(" ", nullptr, kRefusalToken, true);
    content->AddChild(refusal, -1);
    state->content = content;
    state->field = field;
    state->refusal = refusal;

    // OK and Enter: the checked path is the answer and the layer closes; a refused one stays in the field,
    // which goes back into edit. Only the handlers of an open prompt act: a layer being removed ends the
    // field's edit too.
    std::weak_ptr<path_prompt_state> weak = state;
    auto accept = [this, weak]() -> bool
    {
        std::shared_ptr<path_prompt_state> s = weak.lock();
        if (s == nullptr || s->reply->Given()) return false;
        std::string path = s->field->GetText();
        const std::string refused = s->check ? s->check(path) : std::string();
        if (!refused.empty())
        {
            s->refusal->SetText(refused.c_str());
            RecalculateLayout2(false);
            RedrawAll();
            StartFieldEdit(s->field);
            return false;
        }
        s->reply->Give(std::move(path));
        return true;
    };
    // An edit ended by a press is left to what was pressed (OK, Cancel or nothing): only the keys decide
    // here.
    field->SetEnterHandler(
        [this, weak, accept](UITextControl* edited)
        {
            std::shared_ptr<path_prompt_state> s = weak.lock();
            if (s == nullptr || s->id == 0 || FindLayerOf(s->content) != s->id) return;
            if (!edited->lastEditAccepted)
                CloseLayer(s->id, true, true);
            else if (EditEndingByEnter() && accept())
                CloseLayer(s->id, true, true);
        });

    const layer_id id = OpenCentredModalLayer(content, title, modal_buttons::kOK | modal_buttons::kCancel, 0,
                                              accept, false, false);
    if (id == 0) return 0;
    state->id = id;
    StartFieldEdit(field);
    // However the layer goes, the answer is given: nothing unless OK gave the path first. The handler holds
    // the state, so the fields stay reachable until the layer is gone.
    SetHandlerById(id, [state](layer_id) { state->reply->Give(std::nullopt); });
    return id;
}
