#pragma once

#include "editor/phraseeditor/page/PhraseEditorPage.h"

class Song;
class UIElement;

// Builds the page's bands; a friend of the page for the widget references.
class PhraseEditorPageBuilder
{
public:
    explicit PhraseEditorPageBuilder(PhraseEditorPage& page);

    UIElement* Build(Song* song);

private:
    UIElement* Toolbar(Song* song, bool* harmonyFound);
    UIElement* ToolsRow();
    UIElement* EditorStack();
    UIElement* NamingRow();

    PhraseEditorPage& fPage;
    int fSize;
};
