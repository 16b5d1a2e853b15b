#pragma once

#include "ui/toolkit/UITextListItems.h"

#include <cstdint>
#include <memory>

class DatabaseRecord;
class DatabaseUI;
class PFont;

// A record's row in a database browser. Its texts (the record through the browser's display template, the
// part after a '|' standing at the right) are made when the row is first drawn or measured, and kept until
// the browser has them made anew: a library of thousands of records then works out only the rows it shows.
// A row whose texts may come out taller than a line makes them when it is measured instead, so that the
// list's scroll range holds every row's height before any is drawn.
// The row may outlive its browser's model (the element tree owns the list) and its record (deleted before
// the next rebuild): it then keeps the texts it has.
class DatabaseRecordRow : public UIStringItem
{
public:
    DatabaseRecordRow(DatabaseUI* model, std::weak_ptr<bool> modelAlive, DatabaseRecord* record,
                      uint64_t removals, PFont* font);

    // What the texts are made from changed: they are made again when next needed, or now where the row's
    // height may change with them.
    void RenewTexts();

protected:
    void MakeWaitingTexts() override;
    // Where the record's name (or what else the template shows) may draw taller than a line.
    bool WaitingTextsMayBeTaller() override;

private:
    DatabaseUI* fModel;
    std::weak_ptr<bool> fModelAlive;
    // The database's removal count when the row was made: a record deleted since is looked up first.
    uint64_t fRemovals;
    // The right text is the template's (not the item hook's).
    bool fOwnRightText = false;
};
