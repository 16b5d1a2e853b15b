#pragma once

#include "framework/PDrawSurface.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <memory>

class Database2;
class DatabaseRecord;
class PhraseDef;
class UIStringItem;

// The small picture of a record under its name in a browser row (a phrase's notes, a rhythm's hits, an
// envelope's curve). A list of thousands of records makes its rows at once, so the picture is made the first
// time its row is drawn, on the window's thread under the database's lock (a loader may be adding records),
// and is kept with the row, which a rebuilt list keeps while its record is unchanged. Clicks and drops pass
// through to the row.
class BrowserRowThumbnail : public UIElement
{
public:
    // The record's picture at its natural size; null when it has none. It reads the database, whose lock the
    // caller holds.
    using Painter = std::unique_ptr<PDrawSurface> (*)(Database2* database, DatabaseRecord* record);

    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 32;

    BrowserRowThumbnail(Database2* database, DatabaseRecord* record, Painter painter);

    void Draw(PDrawSurface* surface) override;
    void CalculateLimits() override;

    // Makes the picture now unless it was made; null when the record has none.
    const PDrawSurface* Picture();
    bool Painted() const { return fPainted; }

    // Puts a thumbnail under the row's text (the row grows to hold it). Safe on a row of a list no window
    // shows yet, as a loader's off-screen build makes them.
    static BrowserRowThumbnail* Attach(UIStringItem* row, Database2* database, DatabaseRecord* record,
                                       Painter painter);

private:
    Database2* fDatabase;
    DatabaseRecord* fRecord;
    Painter fPainter;
    bool fPainted = false;
    std::unique_ptr<PDrawSurface> fPicture;
};

// A phrase's notes and a rhythm's hits, drawn from a copy of the definition (a picture writes a length into a
// definition without one). A generator shows its take seeded from its name, never from the clock, so that its
// row, its drag and its properties show the same notes, every time they are drawn and in every window.
std::unique_ptr<PDrawSurface> PhraseTakePicture(const PhraseDef& definition, int32_t width, int32_t height);
std::unique_ptr<PDrawSurface> RhythmTakePicture(const PhraseDef& definition, int32_t width);

// The painters of the three browsers with row pictures: the phrase as notes and the rhythm as hits (the
// takes above), the envelope as its curve, each within kWidth x kHeight.
std::unique_ptr<PDrawSurface> PhraseRowPicture(Database2* database, DatabaseRecord* record);
std::unique_ptr<PDrawSurface> RhythmRowPicture(Database2* database, DatabaseRecord* record);
std::unique_ptr<PDrawSurface> CurveRowPicture(Database2* database, DatabaseRecord* record);
