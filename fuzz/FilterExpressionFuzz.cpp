// Any bytes as a browser template for one fixed record, shown and evaluated, and as a filter text given
// straight to the condition reader. The record's values name each other, name themselves and hold
// parentheses, so that re-expansion, the length limit and the parenthesis passes are all reached. The text
// must stay within its limit and a comparison must give a single digit. The same bytes are also a browser's
// group, sort and display template and its search and filter over a few records: grouping, sorting and
// filtering must end, and every visible record must be one of the database's.
#include "library/Database2.h"
#include "library/DatabaseBrowserRecords.h"
#include "library/FilterExpression.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace
{

class FilterDB : public Database2
{
public:
    bool GetComputedField(DatabaseRecord*, const char* field, PString* out) override
    {
        if (std::string_view(field) != "notecount") return false;
        out->SetTo("(3>2)");
        return true;
    }
    int32_t AddSourceFile(const char* path) { return FindOrAddSourceFile(path); }
};

void CheckTemplate(std::string_view templ)
{
    FilterDB db;
    auto* record = new DatabaseRecord;
    record->name = PString("Cmaj7", -1);
    record->group = db.FindOrAddGroup("Jazz\\Sevenths");
    record->file = db.AddSourceFile("/lib/Jazz/Sevenths/cmaj7.vqCHRD");
    record->tags = std::make_unique<TagList>("name=Cmaj7; style=jazz; fav; tempo=0170; @mood=calm; _id=1; ");
    record->tags->Add("next", "{style}={deeper}");
    record->tags->Add("deeper", "({next})");
    record->tags->Add("echo", "{echo}{echo}{echo}");
    record->tags->Add("open", "((a=a)");
    db.AddToTable(record);

    const std::string text(templ);
    PString out;
    for (bool evaluate : {false, true})
    {
        db.FormatRecordText(record, text.c_str(), &out, evaluate);
        if (out.Length() > Database2::kMaxRecordTextLength) std::abort();
    }
    // The same database without a tag list, where braces stay.
    record->tags.reset();
    db.FormatRecordText(record, text.c_str(), &out, true);
    if (out.Length() > Database2::kMaxRecordTextLength) std::abort();
}

void CheckBrowserRecords(std::string_view templ)
{
    FilterDB db;
    // The first record's value names itself and grows to the length limit at each use; the others' stands
    // as it is (a template that reads it costs a third of what it cost when all three grew).
    const char* names[] = {"Cmaj7", "7th", "11th"};
    for (const char* name : names)
    {
        auto* record = new DatabaseRecord;
        record->name = PString(name, -1);
        record->group = db.FindOrAddGroup("Jazz\\Sevenths");
        record->tags = std::make_unique<TagList>("style=jazz; fav; ");
        record->tags->Add("loop", name == names[0] ? "{loop}({loop})" : "(loop)");
        db.AddToTable(record);
    }
    const std::string text(templ);
    DatabaseBrowserRecords records(&db);
    records.SetDisplayTemplate(text.c_str());
    records.Refresh(text.c_str(), true);
    records.SetSortTemplate(text.c_str(), true);
    records.Filter(text.c_str(), "1");
    records.Filter("", text.c_str());
    if (records.VisibleRecords().CountItems() > 3) std::abort();
    // Each shown record's text as the browser's list draws it. (The sort keys were made by the sort
    // above; making them again took a seventh of the target's time and reached nothing new.)
    for (DatabaseRecord* record : records.VisibleRecords())
    {
        if (db.Records().IndexOf(record) < 0) std::abort();
        if (records.DisplayText(record).size() > static_cast<size_t>(Database2::kMaxRecordTextLength))
            std::abort();
    }
}

void CheckCondition(std::string_view text)
{
    PString out;
    if (EvaluateCondition(text, &out) && out.View() != "0" && out.View() != "1") std::abort();
    EvaluateParentheses(text, &out, false);
    EvaluateParentheses(text, &out, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckTemplate(text);
    CheckBrowserRecords(text);
    CheckCondition(text);
    return 0;
}
