#include "ui/widgets/DatabaseRecordRow.h"

#include "framework/PFormattedText.h"
#include "framework/TextMarkup.h"
#include "ui/widgets/DatabaseUI.h"

#include <string>
#include <string_view>

DatabaseRecordRow::DatabaseRecordRow(DatabaseUI* model, std::weak_ptr<bool> modelAlive,
                                     DatabaseRecord* record, uint64_t removals, PFont* font)
    : UIStringItem("", font), fModel(model), fModelAlive(std::move(modelAlive)), fRemovals(removals)
{
    // A browser column is narrower than many names: they end in "..." rather than in half a letter.
    shortenToRoom = true;
    data = record;
    WaitForTexts();
}

void DatabaseRecordRow::MakeWaitingTexts()
{
    const std::shared_ptr<bool> alive = fModelAlive.lock();
    if (alive == nullptr || !*alive) return;
    std::string shown;
    if (!fModel->DisplayTextOf(static_cast<DatabaseRecord*>(data), fRemovals, &shown)) return;
    const size_t bar = shown.find('|');
    const std::string_view all(shown);
    SetFirstText(std::string(all.substr(0, bar)).c_str());
    // A right text the item hook set (before the texts were made) stays, as it did over the template's.
    if (rightTextBlock != nullptr && !fOwnRightText) return;
    fOwnRightText = bar != std::string_view::npos && bar + 1 < all.size();
    SetRightText(fOwnRightText ? std::string(all.substr(bar + 1)).c_str() : nullptr,
                 DatabaseUI::kRightTextColour);
}

bool DatabaseRecordRow::WaitingTextsMayBeTaller()
{
    const std::shared_ptr<bool> alive = fModelAlive.lock();
    if (alive == nullptr || !*alive) return false;
    return fModel->DisplayMayBeTaller(static_cast<DatabaseRecord*>(data), fRemovals);
}

void DatabaseRecordRow::RenewTexts()
{
    // A row taller than a line now may come out one line high.
    const bool tallNow = MayTakeMoreThanOneLine(textBlock->Text().View());
    WaitForTexts();
    if (tallNow || WaitingTextsMayBeTaller()) MakeTexts();
}
