#pragma once

#include "framework/PDrawSurface.h"
#include "ui/toolkit/UIElement.h"

#include <memory>

// A picture of a record in a properties panel (a phrase or rhythm drawn by the piano roll), at its natural
// size; it never changes once made.
class BrowserRecordPicture : public UIElement
{
public:
    // A null picture takes no room.
    BrowserRecordPicture(std::unique_ptr<PDrawSurface> picture, const char* name);

    void Draw(PDrawSurface* surface) override;
    const PDrawSurface* Picture() const { return fPicture.get(); }

private:
    std::unique_ptr<PDrawSurface> fPicture;
};
