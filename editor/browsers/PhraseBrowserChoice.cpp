#include "editor/browsers/PhraseBrowserChoice.h"

#include "editor/browsers/UIPhraseDB.h"
#include "framework/Context.h"
#include "model/phrase/PhraseDef.h"
#include "ui/widgets/DatabaseUI.h"

std::unique_ptr<PhraseDef> PhraseBrowserChoice(Context* bus)
{
    auto* browser = bus != nullptr ? dynamic_cast<UIPhraseDB*>(bus->FindChild("UIPhraseDB")) : nullptr;
    if (browser == nullptr || browser->ListModel() == nullptr) return nullptr;
    // The browser keeps the definition of its selection as current while a row is selected.
    const PhraseDef* definition =
        browser->ListModel()->GetSelectedRecord(0) != nullptr ? browser->CurrentPhrase() : nullptr;
    if (definition == nullptr) return nullptr;
    auto copy = std::make_unique<PhraseDef>();
    copy->CopyFrom(*definition, true);
    return copy;
}
