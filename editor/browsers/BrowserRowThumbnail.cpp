#include "editor/browsers/BrowserRowThumbnail.h"

#include "editor/DragSources.h"
#include "editor/phraseeditor/PhraseThumbnails.h"
#include "editor/timeline/UICurveEditor.h"
#include "framework/PFormattedText.h"
#include "framework/PLock.h"
#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "generate/generators/PhraseDB.h"
#include "library/Database2.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/RhythmDB.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UITextListItems.h"

#include <cmath>
#include <memory>

namespace
{

// The gap between the picture and the next row.
constexpr float kThumbnailGap = 2;

std::unique_ptr<PDrawSurface> WithinRowBox(std::unique_ptr<PDrawSurface> picture)
{
    if (picture == nullptr || !picture->HasPixels()) return nullptr;
    if (!FitImageWithin(picture.get(), BrowserRowThumbnail::kWidth, BrowserRowThumbnail::kHeight, nullptr))
        return nullptr;
    return picture;
}

} // namespace

BrowserRowThumbnail::BrowserRowThumbnail(Database2* database, DatabaseRecord* record, Painter painter)
    : UIElement(UI_WILL_DRAW, 0), fDatabase(database), fRecord(record), fPainter(painter)
{
    SetName("row_thumbnail");
    SetSizeLimits(kWidth, kWidth, kHeight + kThumbnailGap, kHeight + kThumbnailGap, 0, 0);
    CalculateLimits();
    SetFrame(PRect(0, 0, kWidth, kHeight + kThumbnailGap));
}

void BrowserRowThumbnail::CalculateLimits()
{
    // The same box whatever the picture turns out to be, so rows never change height once drawn.
    fPreferredWidth = kWidth;
    fPreferredHeight = kHeight + kThumbnailGap;
}

const PDrawSurface* BrowserRowThumbnail::Picture()
{
    if (!fPainted)
    {
        fPainted = true;
        if (fPainter != nullptr && fDatabase != nullptr && fRecord != nullptr)
        {
            PAutoLock lock(fDatabase->GetLock());
            fPicture = fPainter(fDatabase, fRecord);
        }
    }
    return fPicture.get();
}

void BrowserRowThumbnail::Draw(PDrawSurface* surface)
{
    if (surface == nullptr) return;
    const PRect frame = GetFrame();
    // Only rows in view make their pictures: the list draws every row it holds.
    const PRect clip = surface->Clip();
    if (frame.right <= clip.left || frame.left >= clip.right || frame.bottom <= clip.top ||
        frame.top >= clip.bottom)
        return;
    const PDrawSurface* picture = Picture();
    if (picture == nullptr) return;
    const float width = static_cast<float>(picture->Width());
    const float height = static_cast<float>(picture->Height());
    const float top = frame.top + std::floor((kHeight - height) / 2);
    surface->DrawBitmap(picture, PRect(frame.left, top, frame.left + width, top + height), pixel_mode::Blend);
}

BrowserRowThumbnail* BrowserRowThumbnail::Attach(UIStringItem* row, Database2* database,
                                                 DatabaseRecord* record, Painter painter)
{
    if (row == nullptr || row->accessory != nullptr) return nullptr;
    auto thumbnail = std::make_unique<BrowserRowThumbnail>(database, record, painter);
    // A row in a window that refuses its lock (it is going) stays without.
    if (row->AddChild(thumbnail.get()) == nullptr) return nullptr;
    int32_t width = 0, height = 0;
    row->TextBlock()->GetSize(&width, &height);
    row->accessory = thumbnail.get();
    row->accessoryOffsetX = 0;
    row->accessoryOffsetY = static_cast<float>(height) + kThumbnailGap;
    // The list placed the row at its text's height when it was added.
    row->CalculateLimits();
    UIElement::ResizeTo(row, row->PreferredWidth(), row->PreferredHeight(), false);
    return thumbnail.release();
}

// ---- the painters

bool PhraseRowPictureWanted(Database2* database, DatabaseRecord* record)
{
    // By the kind, which reads only a stored phrase's header: a large library kept flat stays flat.
    PString kind;
    if (!static_cast<PhraseDB*>(database)->GetComputedField(record, "phrasekind", &kind)) return false;
    return kind.View() != "1";
}

bool RhythmRowPictureWanted(Database2* database, DatabaseRecord* record)
{
    const PhraseDef* definition = static_cast<RhythmDB*>(database)->GetPhraseDef(record);
    return definition != nullptr &&
           !((definition->flags & PhraseDef::kRhythmGenerated) != 0 &&
             definition->rhythm_generator != nullptr) &&
           !((definition->flags & PhraseDef::kGenerated) != 0 && definition->note_generator != nullptr);
}

std::unique_ptr<PDrawSurface> PhraseRowPicture(Database2* database, DatabaseRecord* record)
{
    const PhraseDef* definition = static_cast<PhraseDB*>(database)->GetPhraseDef(record);
    if (definition == nullptr) return nullptr;
    PhraseDef shown;
    shown.CopyFrom(*definition, true);
    return WithinRowBox(
        RenderPhraseThumbnail(shown, BrowserRowThumbnail::kWidth, BrowserRowThumbnail::kHeight));
}

std::unique_ptr<PDrawSurface> RhythmRowPicture(Database2* database, DatabaseRecord* record)
{
    const PhraseDef* definition = static_cast<RhythmDB*>(database)->GetPhraseDef(record);
    if (definition == nullptr) return nullptr;
    PhraseDef shown;
    shown.CopyFrom(*definition, true);
    // Hits are drawn 64 high: at twice the row's width they halve into its box with their proportions.
    return WithinRowBox(RenderRhythmThumbnail(shown, 2 * BrowserRowThumbnail::kWidth));
}

std::unique_ptr<PDrawSurface> CurveRowPicture(Database2*, DatabaseRecord* record)
{
    const MIDICCCurvePreset* preset = MIDICCCurvePresetDB::PresetOf(record);
    if (preset == nullptr) return nullptr;
    return WithinRowBox(RenderCurveThumbnail(&preset->curve));
}
