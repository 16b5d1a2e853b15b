#pragma once

class PString;
class UIElement;
class UILabelGroup;

// The assistant's genre selector: a menu of the known genres with "Unspecified", "Other:" and "Influence
// of:", and a text field for a genre of the user's own or an artist's name (stored as "!" and the name). It
// edits genre, which must outlive the selector. hiddenTextField receives the text field when it starts
// hidden (the genre is empty or one of the list), and null when it starts shown. captionWidth is the label
// group's ("Genre:"); UILabelGroup::kAlignWidth lines it up with the other label groups of its parent.
UILabelGroup* CreateGenreMenu(UIElement*& hiddenTextField, PString& genre, float captionWidth = -1);
