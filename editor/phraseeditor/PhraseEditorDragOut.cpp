// A rhythm dragged out of the element: a copy of its phrase waits under a ticket for the drop that takes it.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/DragSources.h"
#include "editor/phraseeditor/PhraseThumbnails.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "ui/toolkit/UIElementWindow.h"

#include <memory>

namespace
{
constexpr uint32_t kDraggedRhythmFlag = 0x1;
constexpr int32_t kRhythmPictureWidth = 128;
} // namespace

bool PhraseEditorElement2::StartRhythmDrag()
{
    PhraseInstance* first = instances.CountItems() != 0 ? instances.ItemAt(0) : nullptr;
    UIElementWindow* target = GetWindow();
    if (first == nullptr || target == nullptr) return false;
    auto copy = std::make_unique<PhraseDef>();
    copy->CopyFrom(first->definition, true);
    copy->flags |= kDraggedRhythmFlag;
    // The picture is drawn before the copy goes under its ticket: a drop may take it at once.
    std::unique_ptr<PDrawSurface> picture = RenderRhythmThumbnail(*copy, kRhythmPictureWidth);
    PMessage message(drag_code::kPhrase);
    message.AddBool("is_rhythm", true);
    message.AddBool("delete_phrase", true);
    message.AddInt32("phrase", DraggedPhrases().Put(std::move(copy)));
    PPoint hotSpot = picture != nullptr ? PPoint{4, 4} : PPoint{8, 8};
    target->StartMessageDrag(&message, picture.get(), &hotSpot, false);
    return true;
}
