#pragma once

#include "editor/browsers/LibraryBrowser.h"

class TrackTemplateDB;

// The track-template browser: the plainest library browser, without preview, kinds or selection topic. Its
// rows are dragged onto the song view to add a track; its properties editor removes templates.
class UITrackTemplateDB : public LibraryBrowser
{
public:
    UITrackTemplateDB(Context* parent, TrackTemplateDB* library, TESKEditor* editor);

protected:
    // A selection adds nothing of its own.
    void OnListSelection(DatabaseRecord* record, bool, bool) override { fCurrent = record; }
    void OnEvent(const char*, PMessage*) override {}
    bool AddRecordProperties(UIElement* group, DatabaseRecord* record) override;
    bool EditsTags() const override { return false; }
    const char* RemoveTooltip(bool several) const override;
    const char* RemoveManyLabel() const override { return "Remove %d track templates"; }
};
