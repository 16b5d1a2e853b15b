/*
 * Sets up the browser for track templates, whose properties panel offers just a Remove button and
 * a note on where the templates are stored.
 */
#include "editor/browsers/UITrackTemplateDB.h"

#include "model/song/TrackTemplateDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

// Build runs here, once the base part is complete, so that virtual calls reach this class's
// overrides. No selection topic is declared, so there is none to remove in a destructor.
UITrackTemplateDB::UITrackTemplateDB(Context* parent, TrackTemplateDB* library, TESKEditor* editor)
    : LibraryBrowser(parent, browser_profiles::kTrackTemplates, library, editor)
{
    Build();
}

// The record is not needed: the button acts on the current selection through RemoveSelected, after
// the layer holding the panel has been closed.
bool UITrackTemplateDB::AddRecordProperties(UIElement* group, DatabaseRecord*)
{
    auto* remove = new UIButton("Remove",
                                [this](UIButton* pressed)
                                {
                                    if (auto* window = dynamic_cast<UIWindowBase*>(pressed->Window()))
                                        window->CloseTransientLayer();
                                    RemoveSelected();
                                });
    remove->SetName("Remove");
    remove->SetHelpText(RemoveTooltip(false));
    remove->SetSizeLimits(-1, -1, -1, -1, 0, 0.5f);
    group->AddChild(remove);
    group->AddChild(new UIString("Track templates are stored in the following folder:\nDocuments/VelquorV6/"
                                 "TrackTemplates.",
                                 nullptr, 0xFF0000, true));
    return false;
}

const char* UITrackTemplateDB::RemoveTooltip(bool several) const
{
    return several ? "Remove track template presets from the library."
                   : "Remove track template preset from the library.";
}
