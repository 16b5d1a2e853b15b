#include "editor/browsers/BrowserRowThumbnail.h"

#include "editor/DragSources.h"
#include "editor/phraseeditor/PhraseThumbnails.h"
#include "editor/timeline/UICurveEditor.h"
#include "framework/PFormattedText.h"
#include "framework/PLock.h"
#include "framework/PPoint.h"
#include "framework/PRandom.h"
#include "framework/PRect.h"
#include "framework/SeedTime.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/PhraseDB.h"
#include "library/Database2.h"
#include "model/controller/MelodyRegeneratorHook.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/RhythmDB.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UITextListItems.h"

#include <cmath>
#include <memory>
#include <string_view>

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

// A generator's notes, drawn as a run that repeats: its seeds are made afresh from its name (never the clock,
// nor the seeds a built-in generator gets when the program starts), so its row shows the same take every time
// it is drawn, in every program over the same library. The run draws from a state of its own, whatever else
// draws meanwhile.
template <typename Render> std::unique_ptr<PDrawSurface> RenderedRepeatably(PhraseDef& shown, Render render)
{
    // FNV-1a over the name, spread over both words of the state.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : std::string_view(shown.name.View()))
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    const RandomState start{kGlobalRandomStart.s0 ^ hash, kGlobalRandomStart.s1 + hash};
    RandomState seed = start;
    ScopedRandomOverride draws(seed);
    ScopedSeedTime clock(0);
    PhraseController* notes = shown.note_generator.get();
    if (shown.IsGenerated() || (shown.flags & PhraseDef::kRhythmGenerated) != 0)
    {
        shown.RequestRegeneration(true, false, false);
        if (notes != nullptr)
        {
            notes->PrepareForRun();
            // A motive melody's seeds are one per variation of the melody it holds, which differs from start
            // to start: the companions' seeds and the melody are made again from the name's seed.
            seed = start;
            if (MelodyEditorSettings* melody = MelodySettingsOf(*notes)) RandomSeed(&melody->rng);
            for (const auto* companion : {&notes->markov, &notes->accent_model})
                if (*companion) (*companion)->Renew();
            RegenerateMotiveGeneratorMelody(notes, shown.length);
        }
    }
    return render();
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
    // Without the text itself, which a row of a long list makes only when it is drawn.
    const int32_t height = row->FirstTextHeight();
    row->accessory = thumbnail.get();
    row->accessoryOffsetX = 0;
    row->accessoryOffsetY = static_cast<float>(height) + kThumbnailGap;
    // The list placed the row at its text's height when it was added; a row that has yet to join one is
    // sized as it does.
    if (row->list == nullptr) return thumbnail.release();
    row->CalculateLimits();
    UIElement::ResizeTo(row, row->PreferredWidth(), row->PreferredHeight(), false);
    return thumbnail.release();
}

// ---- the painters

std::unique_ptr<PDrawSurface> PhraseTakePicture(const PhraseDef& definition, int32_t width, int32_t height)
{
    PhraseDef shown;
    shown.CopyFrom(definition, true);
    return RenderedRepeatably(shown, [&] { return RenderPhraseThumbnail(shown, width, height); });
}

std::unique_ptr<PDrawSurface> RhythmTakePicture(const PhraseDef& definition, int32_t width)
{
    PhraseDef shown;
    shown.CopyFrom(definition, true);
    return RenderedRepeatably(shown, [&] { return RenderRhythmThumbnail(shown, width); });
}

std::unique_ptr<PDrawSurface> PhraseRowPicture(Database2* database, DatabaseRecord* record)
{
    const PhraseDef* definition = static_cast<PhraseDB*>(database)->GetPhraseDef(record);
    if (definition == nullptr) return nullptr;
    return WithinRowBox(
        PhraseTakePicture(*definition, BrowserRowThumbnail::kWidth, BrowserRowThumbnail::kHeight));
}

std::unique_ptr<PDrawSurface> RhythmRowPicture(Database2* database, DatabaseRecord* record)
{
    const PhraseDef* definition = static_cast<RhythmDB*>(database)->GetPhraseDef(record);
    if (definition == nullptr) return nullptr;
    // Hits are drawn 64 high: at twice the row's width they halve into its box with their proportions.
    return WithinRowBox(RhythmTakePicture(*definition, 2 * BrowserRowThumbnail::kWidth));
}

std::unique_ptr<PDrawSurface> CurveRowPicture(Database2*, DatabaseRecord* record)
{
    const MIDICCCurvePreset* preset = MIDICCCurvePresetDB::PresetOf(record);
    if (preset == nullptr) return nullptr;
    return WithinRowBox(RenderCurveThumbnail(&preset->curve));
}
