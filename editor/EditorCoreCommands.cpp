/*
 * Registers the commands that belong to no larger duty of the editor: moving the keyboard focus,
 * passing device codes to the application, storing loader counts and adding to the history. Two
 * constant tables drive the first two groups, so a new focus or device code needs only a new entry
 * there.
 */
#include "editor/EditorCoreCommands.h"

#include "editor/EditorCommandTable.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "ui/window/UIWindowBase.h"

#include <cstring>

namespace
{

struct focus_command
{
    uint32_t code;
    uint32_t area; // 0 with value 1: the next area
    int32_t value;
};
// The first four name their area and pass 0; 'focu' names none and passes 1 to step onward.
constexpr focus_command kFocusCommands[] = {
    {FourCC("focL"), FourCC("time"), 0},
    {FourCC("focM"), FourCC("mast"), 0},
    {FourCC("focT"), FourCC("trak"), 0},
    {FourCC("focW"), FourCC("work"), 0},
    {FourCC("focu"), 0, 1},
};

// The device settings belong to the application object, which owns the audio device.
constexpr uint32_t kApplicationCodes[] = {
    2011,           2012,           2013,           FourCC("ASCH"), FourCC("Abuf"),
    FourCC("AsiW"), FourCC("HAPI"), FourCC("HDEV"), FourCC("Srat"),
};

void StoreLoaderRecordCount(TESKEditor& editor, PMessage& message)
{
    const char* name = nullptr;
    int32_t count = 0;
    // Both fields are required; a message lacking either changes nothing.
    if (message.FindString("name", &name) != 0 || message.FindInt32("count", &count) != 0) return;
    // Only the two counts the loaders report: a message cannot write any other setting.
    if (std::strcmp(name, "lastphreccnt") != 0 && std::strcmp(name, "lastrhreccnt") != 0) return;
    Context* context = editor.GetBusContext();
    if (context == nullptr) return;
    context->SetStateInt32(name, count);
}

} // namespace

void AddCoreCommands(EditorCommandTable& table)
{
    for (const focus_command& command : kFocusCommands)
    {
        // The lambda outlives this loop inside the table, so it captures copies of the two
        // numbers.
        const uint32_t area = command.area;
        const int32_t value = command.value;
        table.Add(command.code,
                  [area, value](TESKEditor& editor, PMessage&)
                  {
                      if (KeyboardFocusHandler* focus = editor.GetFocusHandler())
                          focus->SetFocusArea(area, value);
                      // The redraw does not depend on a focus handler being present.
                      if (UIWindowBase* window = editor.GetWindow()) window->RedrawAll();
                  });
    }
    for (uint32_t code : kApplicationCodes)
    {
        table.Add(code,
                  [](TESKEditor&, PMessage& message)
                  {
                      // The message is forwarded as it came, with its code and fields; without an
                      // application it is dropped.
                      if (PApplication* application = PApplication::Current())
                          application->PostMessage(&message);
                  });
    }
    table.Add(core_command::kLoaderRecordCount, StoreLoaderRecordCount);
    table.Add(FourCC("A2HI"), [](TESKEditor& editor, PMessage&) { editor.AddToHistoryWithComments(); });
}
