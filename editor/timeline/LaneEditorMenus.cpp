#include "editor/timeline/UIMIDICCEditor.h"

void UIMIDICCEditor::UpdateTopMenu() {}

UIElement* UIMIDICCEditor::GenerateToolSelectorMenu(int)
{
    return nullptr;
}
