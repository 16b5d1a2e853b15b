#pragma once

#include "editor/phraseeditor/PhraseEditorElement2.h"

class PhraseInstance;
class RTSongRendererHandler;

// The small piano roll of a browser's preview: shows the browser's preview phrase, never edits it.
class BrowserPreviewRoll : public PhraseEditorElement2
{
public:
    static constexpr EditingFlags2 kPreviewFlags = 0x2001003C0C2;

    BrowserPreviewRoll(RTSongRendererHandler* hub, PhraseInstance* shown, const char* name)
        : PhraseEditorElement2(hub, kPreviewFlags, EM_PREVIEW)
    {
        SetName(name);
        AddPhraseInstance(shown);
        layoutDirty[0] = layoutDirty[1] = 1;
    }
    ~BrowserPreviewRoll() override { ClearPhraseInstances(); }
};
