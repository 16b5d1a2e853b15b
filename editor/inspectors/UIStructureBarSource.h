#pragma once

class SongFragment;
class UIElement;

// What the song editor's panel needs of the structure inspector, which builds on the song view and so cannot
// be named by it: the structure bar for its toolbar, and the node the user picked in the song view.
class UIStructureBarSource
{
public:
    virtual ~UIStructureBarSource() = default;
    // Builds the bar once; the inspector keeps its elements.
    virtual UIElement* CreateStructureBar() = 0;
    virtual void ShowFragment(SongFragment* fragment) = 0;
};
