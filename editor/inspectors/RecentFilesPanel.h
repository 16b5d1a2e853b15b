#pragma once

#include "framework/PRect.h"
#include "framework/PString.h"

#include <cstdint>
#include <functional>

class Context;
class PMessage;
class Song;
class UIWindowBase;
using layer_id = uint32_t;

// A row of the recent-files panel.
struct recent_item
{
    int64_t date = 0;
    PString info;
    PString path;
    PString info2;
    PString info3;
};

// A row of the templates panel.
struct template_item
{
    PString name;
    PString path;
};

// The recent-files panel beside a button: the newest eight entries of a recents list (a message with the
// parallel fields "info", "path", "info2", "info3" and "date"), each a button that posts a copy of rowMessage
// with "path" added to the window and closes the panel. With onRemove every row also gets a "Remove" button
// that hands its path to onRemove and takes the row away. owner and flags are accepted and not used. The
// layer's id, or 0 without a window.
layer_id OpenRecentsPanel(Context* owner, UIWindowBase* window, PRect anchor, const PMessage* list, int flags,
                          const char* title, const PMessage* rowMessage,
                          std::function<void(const char* path)> onRemove);

// The templates panel beside a button: the song template library's templates by name, each a button that
// posts a copy of rowMessage with the template's "path" (Ctrl-click deletes the template instead), and the
// button that stores the song currentSong gives as a new template. owner and text are accepted and not used.
layer_id OpenTemplatesPanel(Context* owner, UIWindowBase* window, PRect anchor, const char* text,
                            const PMessage* rowMessage, std::function<Song*()> currentSong);

// Stores the current composition into the template library under its title: what the templates panel's
// last button does. An untitled song (or none) is refused with the error feedback; an existing template of
// that name is overwritten only after an OK to the window's question. 0 when a template was written.
int32_t AddCurrentCompositionAsTemplate(UIWindowBase* window, Song* song);
