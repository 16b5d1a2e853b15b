// Any bytes as the texts the editor widgets read: the first byte picks the allowed-notes editor (the rest is
// the generator parameter's text) or the tag editor (the rest is a typed tag, added and then typed over the
// first tag). Neither may crash, read past its text or leave a tag list that no longer reads back.
#include "framework/PString.h"
#include "library/TagList.h"
#include "model/phrase/AllowedNotes.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/UIAllowedNotesController.h"
#include "ui/widgets/UITagList.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

void AllowedNotes(const std::string& text)
{
    PString parameter;
    parameter.SetTo(text.c_str());
    UIAllowedNotesController editor(parameter, nullptr);
    editor.AddNote(); // outside a window the sorted list is applied at once
    for (int i = 0; i < editor.fEvents.CountItems(); ++i)
        delete editor.CreateNoteEditorUI(editor.fEvents.ItemAt(i));
    const PString written = editor.GetText();
    TArray<PhraseNoteEvent> reread;
    ParseAllowedNotes(reread, written);
    if (reread.CountItems() == 0 && editor.fEvents.CountItems() > 0 && written.Length() > 0)
    {
        // Degrees below I are written with a sign the grammar does not read back; anything else must.
        for (const PhraseNoteEvent& e : editor.fEvents)
            if ((e.flags & PhraseNoteEvent::kScaleDegree) != 0 && e.note_index < 0) return;
        std::abort();
    }
}

void Tags(const std::string& text)
{
    TagList tags("name=Intro; @rock; @tempo=fast;");
    UITagList editor(&tags, nullptr);
    editor.TextField()->SetText(text.c_str());
    editor.AddTag();
    editor.EditFinished("@rock", PString(text.c_str()), true);
    // What the list holds still reads back as the same list.
    const PString line = tags.ToText();
    TagList again;
    if (!again.Parse(line.String())) std::abort();
    if (again.CountItems() != tags.CountItems()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1)
        Tags(text);
    else
        AllowedNotes(text);
    return 0;
}
