// The shortcut table as an HTML document for reading or printing.
#include "editor/KeyboardFocusHandler.h"
#include "editor/KeyboardShortcut.h"
#include "framework/FourCC.h"
#include "framework/SafeFileWriter.h"

namespace
{

// The table is meant for one printed page or two; a document that would grow past this ends after the last
// whole row that fits, so it is never cut inside a row.
constexpr size_t kMaxTableBytes = 128000;

// The style element stays open at the end of this text. The constructor adds the two row rules
// next, and both header constants begin with the closing style tag, so the pieces only make valid
// markup when joined in that order.
constexpr const char* kStyleStart =
    "<style type=\"text/css\">.tg  {border-collapse:collapse;border-spacing:0;border-color:#ccc;}.tg "
    "td{font-family:Arial, sans-serif;font-size:14px;padding:10px "
    "5px;border-style:solid;border-width:0px;overflow:hidden;word-break:normal;border-color:#ccc;color:#333;"
    "background-color:#fff;border-top-width:1px;border-bottom-width:1px;}.tg th{font-family:Arial, "
    "sans-serif;font-size:14px;font-weight:normal;padding:10px "
    "5px;border-style:solid;border-width:0px;overflow:hidden;word-break:normal;border-color:#ccc;color:#333;"
    "background-color:#f0f0f0;border-top-width:1px;border-bottom-width:1px;}.tg "
    ".tg-e3zv{font-weight:bold}.tg "
    ".tg-9hbo{font-weight:bold;vertical-align:top}";
constexpr const char* kStripedRule = ".tg .tg-b7b8{background-color:#f9f9f9;vertical-align:top}";
constexpr const char* kPlainRule = ".tg .tg-yw4l{vertical-align:top}";

constexpr const char* kTwoColumnHeader =
    "</style><table class=\"tg\">  <tr>    <th class=\"tg-e3zv\">Action<br></th>  "
    "  <th class=\"tg-9hbo\">Shortcut</th>  </tr>";
// The third column is an empty spacer between the two action and shortcut pairs, so a paired row
// has to supply five cells.
constexpr const char* kFiveColumnHeader =
    "</style><table class=\"tg\">  <tr>    <th class=\"tg-e3zv\">Action<br></th>    <th "
    "class=\"tg-9hbo\">Shortcut</th>    <th class=\"tg-yw4l\"></th>    <th class=\"tg-9hbo\">Action</th>    "
    "<th class=\"tg-9hbo\">Shortcut</th>  </tr> ";

// The groups in the order the table lists them; the chord selector's shortcuts are all global and appear
// with the group they were registered in.
constexpr uint32_t kTableGroups[] = {FourCC("trak"), FourCC("time"), FourCC("mast"), FourCC("work"),
                                     FourCC("edit"), FourCC("melo"), FourCC("reca")};

// Names and key texts can hold markup characters ("<['keyb'] Unassigned>", the key '&').
std::string EscapeHTML(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text)
    {
        // Each source character is looked at once, so the ampersand of an entity just added is not
        // escaped again: "<&" becomes "&lt;&amp;". Quotes pass unchanged, as the result is placed
        // between tags and not inside an attribute.
        if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '&')
            escaped += "&amp;";
        else
            escaped += c;
    }
    return escaped;
}

class ShortcutTableWriter
{
public:
    explicit ShortcutTableWriter(bool paired) : fPaired(paired)
    {
        // The head is stored directly rather than through Append, but its length still counts
        // towards kMaxTableBytes when the rows are measured.
        fText = kStyleStart;
        if (paired)
            fText += std::string(kPlainRule) + kStripedRule + kFiveColumnHeader;
        else
            fText += std::string(kStripedRule) + kPlainRule + kTwoColumnHeader;
    }

    void GroupHeader(std::string_view groupName)
    {
        // Taken once and reused for the whole row, because each call to NextClass moves the
        // striping on by one.
        const std::string cls = NextClass();
        std::string row = "<tr> \t<td class=\"" + cls + "\"><b>" + EscapeHTML(groupName) +
                          "</b><br></td>     <td class=\"" + cls + "\"><br></td>     ";
        // Two cells are already in the row; these three fill it up to the five columns of the
        // paired header.
        if (fPaired)
            for (int i = 0; i < 3; ++i)
                row += "<td class=\"" + cls + "\"></td>     ";
        row += "</tr>";
        Append(row);
    }

    // The second pair may be left empty, which gives blank cells when a group has no partner for
    // an action. In the two-column layout it is ignored.
    void Shortcut(std::string_view name, std::string_view text, std::string_view secondName = {},
                  std::string_view secondText = {})
    {
        const std::string cls = NextClass();
        std::string row = "<tr>     " + Cell(cls, name) + Cell(cls, text);
        if (fPaired)
            row += "<td class=\"" + cls + "\"></td>     " + Cell(cls, secondName) + Cell(cls, secondText);
        row += "</tr>";
        Append(row);
    }

    // The blank row goes through Shortcut, so it takes its turn in the striping and counts towards
    // the size limit like the others.
    void GroupEnd() { Shortcut({}, {}); }

    const std::string& Text() const { return fText; }

private:
    static std::string Cell(const std::string& cls, std::string_view text)
    {
        return "<td class=\"" + cls + "\">" + EscapeHTML(text) + "<br></td>     ";
    }

    // Rows alternate from the first one after the head, which is striped.
    std::string NextClass() { return (fRows++ % 2) == 1 ? "tg-yw4l" : "tg-b7b8"; }

    void Append(const std::string& row)
    {
        // Once one row is refused, fFull turns away the later ones too, even a shorter one that
        // would fit. At 127900 bytes a row of 150 is dropped, and a following row of 90 is dropped
        // as well, so the table ends there instead of having a gap.
        if (fFull || fText.size() + row.size() > kMaxTableBytes)
        {
            fFull = true;
            return;
        }
        fText += row;
    }

    std::string fText;
    bool fPaired;
    int32_t fRows = 0;
    bool fFull = false;
};

bool WriteTableFile(const char* path, const std::string& text)
{
    if (path == nullptr || *path == '\0') return false;
    // WriteFileSafely reports success as 0, which becomes true here.
    return WriteFileSafely(path, text.data(), text.size()) == 0;
}

} // namespace

// Each group makes its own pass over fShortcuts, so actions keep their order from that list within
// a group. Actions whose focusID is not in kTableGroups are left out, and a group without actions
// still gets its header and blank row.
std::string KeyboardFocusHandler::BuildHTMLTable(bool paired) const
{
    ShortcutTableWriter writer(paired);
    for (uint32_t group : kTableGroups)
    {
        writer.GroupHeader(AreaName(group).View());
        for (size_t i = 0; i < fShortcuts.size(); ++i)
        {
            const action_info& action = fShortcuts[i];
            if (action.focusID != group) continue;
            const PString text = KeyboardShortcut::GetText(action, true);
            const action_info* second = nullptr;
            // Only the direct neighbour in fShortcuts can share the row, and advancing i keeps the
            // loop from listing it again. With trak, trak, trak, time, the first two share a row
            // and the third stands alone.
            if (paired && i + 1 < fShortcuts.size() && fShortcuts[i + 1].focusID == group)
                second = &fShortcuts[++i];
            if (second == nullptr)
            {
                writer.Shortcut(action.name.View(), text.View());
                continue;
            }
            const PString secondText = KeyboardShortcut::GetText(*second, true);
            writer.Shortcut(action.name.View(), text.View(), second->name.View(), secondText.View());
        }
        writer.GroupEnd();
    }
    return writer.Text();
}

bool KeyboardFocusHandler::ExportHTMLTable(const char* path) const
{
    return WriteTableFile(path, BuildHTMLTable(false));
}

bool KeyboardFocusHandler::ExportHTMLTablePaired(const char* path) const
{
    return WriteTableFile(path, BuildHTMLTable(true));
}
