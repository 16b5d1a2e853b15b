// Saving a phrase or the rhythm of a phrase into the user's libraries: the browsers ask for it when a phrase
// is dropped on their lists ('SavP', 'SaRH'), the Rhythm tab's "Save Rhythm" for the rhythm a phrase plays
// ('SavR'), and the assistant's replies through SavePhraseDialog. The user names it and picks a group in a
// small modal dialog; the inspector remembers the last group and name so that saving again is quick. The
// selected phrases can also be stored at once under their own names ('SaSR').
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/DragSources.h"
#include "editor/IncrementNameNumber.h"
#include "editor/NameVariables.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/RhythmDB.h"
#include "ui/toolkit/RecentItemsHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIWindowBase.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kSavePhraseCode = FourCC("SavP");
constexpr uint32_t kSaveRhythmCode = FourCC("SaRH");
constexpr uint32_t kSaveRenderedRhythmCode = FourCC("SavR");
constexpr uint32_t kSaveSelectedReplacingCode = FourCC("SaSR");
constexpr uint32_t kSaveSelectedCode = FourCC("SaSP");
// How many numbered names a batch save tries before it keeps the name it has.
constexpr unsigned kMaxNumberedNames = 500;
constexpr const char* kManualRhythmName = "Manual Editing";
constexpr const char* kRhythmMapperName = "Rhythm Mapper";
// Notes that start this close together make one hit of a saved rhythm.
constexpr int kSavedRhythmChordTolerance = 16;
constexpr const char* kPresetGroupFormat = "Generator Presets\\%s";

// The group a save dialog proposes: the caller's; else, for a generator's output while the user has not saved
// it elsewhere, that generator's preset group (also written to *defaultGroup, so that saving into another
// group can be noticed); else the last group used, "User" before any.
std::string ProposedSaveGroup(const char* group, const PString* generatorName, const PString& lastGroup,
                              std::string* defaultGroup)
{
    if (group != nullptr) return group;
    if (generatorName != nullptr)
        return *defaultGroup = PString::Format(kPresetGroupFormat, generatorName->String()).String();
    return lastGroup.IsEmpty() ? "User" : lastGroup.String();
}

constexpr const char* kBuiltInRefusal =
    "A preset phrase or generator cannot be overwritten.\nPlease choose a different group.";

// A generator stored with its own rhythm keeps how far the saved phrase was transposed: placed again, it
// sounds where the user heard it (the percussion conversion reads it back).
constexpr uint32_t kStoredTransposition = PhraseControllerFlags::kEditorState3;

void RecordSavedTransposition(PhraseDef& saved, const PhraseInstance& phrase)
{
    PhraseController* generator = saved.note_generator.get();
    if (!saved.IsGenerated() || generator == nullptr || generator->name.View() == "Dummy" ||
        saved.rhythm_generator == nullptr)
        return;
    generator->flags |= kStoredTransposition;
    generator->track_transpose = phrase.GetTransposeAmount();
}

// The definition a save request carries: a copy of the one it points to, or the one waiting under its
// ticket, taken (a ticket is good for one save only). Fields are tried in order.
std::unique_ptr<PhraseDef> SavedDefinitionOf(PMessage& message, std::initializer_list<const char*> fields)
{
    for (const char* field : fields)
    {
        void* pointer = nullptr;
        if (message.FindPointer(field, &pointer) == 0 && pointer != nullptr)
        {
            auto copy = std::make_unique<PhraseDef>();
            copy->CopyFrom(*static_cast<PhraseDef*>(pointer), true);
            return copy;
        }
        int32_t ticket = 0;
        if (message.FindInt32(field, &ticket) == 0)
            if (std::unique_ptr<PhraseDef> taken = DraggedPhrases().Take(ticket)) return taken;
    }
    return nullptr;
}

std::string FieldText(const UITextControl* field)
{
    const char* text = field != nullptr ? field->GetText() : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

bool IsGeneratorPhrase(const PhraseDef& definition)
{
    return (definition.flags & PhraseDef::kGenerated) != 0 && definition.note_generator != nullptr;
}

// Whether the phrase's rhythm comes from a rhythm generator of its own (one the user does not edit by hand).
bool HasRhythmGenerator(const PhraseDef& definition)
{
    const PhraseController* rhythm = definition.rhythm_generator.get();
    return definition.IsGenerated() && rhythm != nullptr && rhythm->name.View() != kManualRhythmName;
}

// The rhythm the phrase plays where it stands. A rhythm generator is run again, groove applied, on a copy at
// the phrase's place: the phrase itself keeps the rhythm it has. Otherwise its notes (or its hand-edited
// rhythm) become hits, notes starting together making one.
std::unique_ptr<PhraseDef> RenderedRhythmOf(const PhraseInstance& phrase)
{
    auto rhythm = std::make_unique<PhraseDef>();
    PhraseInstance scratch(phrase, false);
    if (HasRhythmGenerator(phrase.definition))
    {
        scratch.RegenerateRhythm(rhythm.get(), true);
        return rhythm;
    }
    rhythm->CopyFrom(phrase.definition, true);
    if (scratch.definition.rhythm_generator != nullptr) scratch.RegenerateRhythm(nullptr, true);
    CopyMergingChords(scratch.definition.notes, rhythm->notes, kSavedRhythmChordTolerance, -1);
    if (rhythm->notes.length > 0) rhythm->length = rhythm->notes.length;
    return rhythm;
}

// The library group of a phrase saved in replace mode: its category, generators going to their presets.
std::string ReplaceModeGroup(const PhraseDef& definition)
{
    const std::string category = definition.category.String();
    if (category == "Generators") return "Generator Presets";
    if (category.empty()) return definition.IsGenerated() ? "Generator Presets" : "Saved";
    return category;
}

// The skip rule of a batch save: a generated ghost is saved once, through the first selected phrase of its
// link (the phrase it is linked to, or another ghost of that phrase).
bool SavedThroughEarlierLink(const std::vector<PhraseInstance*>& selected, size_t index)
{
    const PhraseInstance* phrase = selected[index];
    const PhraseInstance* source = phrase->GetLinkSource();
    if (!phrase->definition.IsGenerated() || source == nullptr || index == 0) return false;
    for (size_t earlier = 0; earlier < index; ++earlier)
        if (selected[earlier] == source || selected[earlier]->GetLinkSource() == source) return true;
    return false;
}

// The name a batch save stores under in the group: the phrase's own while it is free (a generated phrase
// without a typed name is always numbered, as a preset of its generator), else the first free numbered form.
std::string UniqueSaveName(Database2& library, const std::string& name, const std::string& group,
                           bool numberedAlways)
{
    const char* groupPath = group.empty() ? nullptr : group.c_str();
    if (!numberedAlways && library.FindRecord(name.c_str(), groupPath) == nullptr) return name;
    const char* word = numberedAlways ? "Preset " : "v";
    for (unsigned k = 1; k <= kMaxNumberedNames; ++k)
    {
        const std::string candidate = name + " " + word + std::to_string(k);
        if (library.FindRecord(candidate.c_str(), groupPath) == nullptr) return candidate;
    }
    return name;
}

// Opens the group in the library's browser list and selects the record there; nothing without a list.
void RevealSavedRecord(Context* from, Database2* library, const std::string& name, const std::string& group)
{
    // This editor's browser: another editor's shows the record too, without a selection made for it.
    DatabaseUI* model = DatabaseUI::OfContextTree(library, from);
    if (model == nullptr || model->List() == nullptr) return;
    model->RegenerateList();
    if (!group.empty()) model->ExpandGroup(group.c_str());
    model->SelectRecordByName(name.c_str(), group.empty() ? nullptr : group.c_str());
}
} // namespace

bool UIPhraseInspector::SavingCommand(uint32_t code, PMessage* message)
{
    if (code == kSaveRenderedRhythmCode)
    {
        void* pointer = nullptr;
        message->FindPointer("renderedphrase", &pointer);
        const char* group = nullptr;
        message->FindString("group", &group);
        if (pointer != nullptr) SaveRenderedRhythmDialog(*static_cast<PhraseInstance*>(pointer), group);
        return true;
    }
    if (code == kSaveSelectedReplacingCode)
    {
        SaveSelectedPhrasesReplacing();
        return true;
    }
    if (code == kSaveSelectedCode || code == FourCC("SaPs"))
    {
        SaveSelectedPhrases();
        return true;
    }
    if (code == FourCC("GrpX") || code == FourCC("NamX"))
    {
        UITextControl* field = code == FourCC("GrpX") ? fSaveGroupField : fRenameField;
        if (field != nullptr)
            SetStateString(code == FourCC("GrpX") ? "groupname" : "rename", FieldText(field).c_str());
        return true;
    }
    if (code != kSavePhraseCode && code != kSaveRhythmCode) return false;
    const bool rhythm = code == kSaveRhythmCode;
    std::unique_ptr<PhraseDef> definition = rhythm ? SavedDefinitionOf(*message, {"phrasedef", "phrase"})
                                                   : SavedDefinitionOf(*message, {"phrasedef"});
    if (!definition) return true;
    const char* group = nullptr;
    message->FindString("group", &group);
    const char* name = nullptr;
    message->FindString("name", &name);
    if (rhythm)
        SaveRhythmDialog(std::move(definition), group, name);
    else
        SavePhraseDialog(nullptr, *definition, group, name);
    return true;
}

UIWindowBase* UIPhraseInspector::SaveDialogWindow(UIWindowBase* given) const
{
    if (given != nullptr) return given;
    if (displayer.window != nullptr) return displayer.window;
    return fEditor != nullptr ? fEditor->GetWindow() : nullptr;
}

UIElement* UIPhraseInspector::SaveDialogForm(const char* group, const char* name, bool withNameOptions,
                                             UITextControl** groupField, UITextControl** nameField)
{
    const float labelWidth =
        static_cast<float>(PFontManager::Get()->StringWidth("Group:", nullptr, nullptr, nullptr)) + 10;
    auto* form = new UIElement(VERTICAL, "savetolibrary", 0, 0);
    *groupField = new UITextControl(220, "Group:", labelWidth, 0);
    (*groupField)->SetName("group");
    (*groupField)->SetText(group, "Group");
    (*groupField)->SetupRecentItems("pe_recentgroups", this, nullptr);
    *nameField = new UITextControl(220, "Name:", labelWidth, 0);
    (*nameField)->SetName("labl");
    (*nameField)->SetText(name, "Name");
    form->AddChild(*groupField, -1);
    form->AddChild(*nameField, -1);
    if (!withNameOptions) return form;
    auto* row = new UIElement(HORIZONTAL, "savetolibrary options", 0, 0);
    auto* gap = new UIElement(HORIZONTAL, "gap", 0, 0);
    gap->SetSizeLimits(labelWidth, labelWidth, 1, 1, -2, 0.5f);
    row->AddChild(gap, -1);
    auto* persist = new UICheckBox("Persist Name", uint32_t(0), nullptr, false);
    persist->SetState(fPersistName ? 1 : 0);
    persist->SetHelpText(
        "The name field will not be changed when you start editing a new phrase.\nNormally the "
        "edited phrase name is placed there.");
    persist->SetClickHandler([this](UIButton* box) { fPersistName = box->GetState() != 0; });
    auto* increment = new UICheckBox("Auto Increment", uint32_t(0), nullptr, false);
    increment->SetState(fAutoIncrement ? 1 : 0);
    increment->SetHelpText(
        "If the name contains a number, it will be incremented after each 'Save' operation.");
    increment->SetClickHandler([this](UIButton* box) { fAutoIncrement = box->GetState() != 0; });
    row->AddChild(persist, -1);
    row->AddChild(increment, -1);
    form->AddChild(row, -1);
    return form;
}

void UIPhraseInspector::SavePhraseDialog(UIWindowBase* window, const PhraseDef& definition, const char* group,
                                         const char* name)
{
    std::string defaultGroup;
    const std::string proposedGroup = ProposedSaveGroup(
        group,
        IsGeneratorPhrase(definition) && !fKeepPhraseGroup ? &definition.note_generator->name : nullptr,
        last_phrase_group_str, &defaultGroup);
    std::string proposedName;
    if (fPersistName)
        proposedName = last_phrase_name.String();
    else
        proposedName = name != nullptr && *name != 0 ? name : "New Phrase";

    UIWindowBase* target = SaveDialogWindow(window);
    if (target == nullptr) return;
    UITextControl* groupField = nullptr;
    UITextControl* nameField = nullptr;
    UIElement* form =
        SaveDialogForm(proposedGroup.c_str(), proposedName.c_str(), true, &groupField, &nameField);
    // The dialog keeps its own copy: the phrase it came from may change or go while it is open.
    auto saved = std::make_shared<PhraseDef>();
    saved->CopyFrom(definition, true);
    target->OpenStandardModalLayer2(
        form, "Save phrase to library", modal_buttons::kOK | modal_buttons::kCancel, 0,
        [this, groupField, nameField, saved, defaultGroup, target]
        {
            SavePhraseToLibrary(*saved, FieldText(groupField), FieldText(nameField), defaultGroup, target);
            if (groupField->recentItems != nullptr && !FieldText(groupField).empty())
                groupField->recentItems->AddItem(FieldText(groupField).c_str());
        });
}

bool UIPhraseInspector::SavePhraseToLibrary(const PhraseDef& definition, const std::string& group,
                                            const std::string& name, const std::string& defaultGroup,
                                            UIWindowBase* window)
{
    if (name.empty()) return false;
    PhraseDB* library = GetPhraseDB();
    if (library == nullptr) return false;
    // Presets are never overwritten: a factory record of that name and group stays as it is.
    if (DatabaseRecord* existing = library->FindRecord(name.c_str(), group.empty() ? nullptr : group.c_str());
        existing != nullptr && existing->HasFlag(record_flag::kBuiltIn))
    {
        if (window != nullptr) UIWindowBase::ShowErrorFeedback(window, kBuiltInRefusal);
        return false;
    }
    auto copy = std::make_unique<PhraseDef>();
    copy->CopyFrom(definition, true);
    copy->name = name.c_str();
    last_phrase_name = name.c_str();
    if (fAutoIncrement) last_phrase_name = IncrementNameNumber(name).c_str();
    if (IsGeneratorPhrase(*copy) && !fKeepPhraseGroup && group != defaultGroup) fKeepPhraseGroup = true;
    last_phrase_group_str = group.c_str();
    if (library->AddPhraseDef(false, std::move(copy), group.empty() ? nullptr : group.c_str(), true) ==
        nullptr)
        return false;
    RevealSavedRecord(this, library, name, group);
    return true;
}

void UIPhraseInspector::SaveRhythmDialog(std::unique_ptr<PhraseDef> definition, const char* group,
                                         const char* name)
{
    const std::string proposedGroup = group != nullptr ? group : last_rhythm_group_str.String();
    const std::string proposedName = name != nullptr && *name != 0 ? name : "New Rhythm";
    UIWindowBase* target = SaveDialogWindow(nullptr);
    if (target == nullptr) return;
    UITextControl* groupField = nullptr;
    UITextControl* nameField = nullptr;
    UIElement* form =
        SaveDialogForm(proposedGroup.c_str(), proposedName.c_str(), false, &groupField, &nameField);
    std::shared_ptr<PhraseDef> saved(definition.release());
    target->OpenStandardModalLayer2(
        form, "Save rhythm to library", modal_buttons::kOK | modal_buttons::kCancel, 0,
        [this, groupField, nameField, saved]
        { SaveRhythmToLibrary(*saved, FieldText(groupField), FieldText(nameField)); });
}

bool UIPhraseInspector::SaveRhythmToLibrary(const PhraseDef& definition, const std::string& group,
                                            const std::string& name)
{
    if (name.empty()) return false;
    RhythmDB* library = GetRhythmDB();
    if (library == nullptr) return false;
    auto copy = std::make_unique<PhraseDef>();
    copy->CopyFrom(definition, true);
    copy->flags |= PhraseDef::kRegenerate;
    copy->name = name.c_str();
    last_rhythm_group_str = group.c_str();
    // A group or name that would reach outside the library's folder is refused there and nothing is saved.
    if (!library->AddRhythm(std::move(copy), group.empty() ? nullptr : group.c_str(), true)) return false;
    RevealSavedRecord(this, library, name, group);
    return true;
}

void UIPhraseInspector::SaveRenderedRhythmDialog(const PhraseInstance& phrase, const char* group)
{
    const PhraseDef& definition = phrase.definition;
    std::string defaultGroup;
    const std::string proposedGroup = ProposedSaveGroup(
        group,
        HasRhythmGenerator(definition) && !fKeepRhythmGroup ? &definition.rhythm_generator->name : nullptr,
        last_rhythm_group_str, &defaultGroup);
    UIWindowBase* target = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (target == nullptr) return;
    // The rhythm is made now, while the phrase is surely there: it may change or go while the dialog is open.
    std::shared_ptr<PhraseDef> rhythm(RenderedRhythmOf(phrase).release());
    const bool fromGenerator = HasRhythmGenerator(definition);
    UITextControl* groupField = nullptr;
    UITextControl* nameField = nullptr;
    UIElement* form = SaveDialogForm(proposedGroup.c_str(), "New Rhythm", false, &groupField, &nameField);
    target->OpenStandardModalLayer2(
        form, "Save rhythm to library", modal_buttons::kOK | modal_buttons::kCancel, 0,
        [this, groupField, nameField, rhythm, fromGenerator, defaultGroup]
        {
            SaveRenderedRhythmToLibrary(*rhythm, fromGenerator, FieldText(groupField), FieldText(nameField),
                                        defaultGroup);
        });
}

bool UIPhraseInspector::SaveRenderedRhythmToLibrary(const PhraseDef& rhythm, bool fromGenerator,
                                                    const std::string& group, const std::string& name,
                                                    const std::string& defaultGroup)
{
    if (name.empty()) return false;
    RhythmDB* library = GetRhythmDB();
    if (library == nullptr) return false;
    auto copy = std::make_unique<PhraseDef>();
    copy->CopyFrom(rhythm, true);
    copy->name = name.c_str();
    if (fromGenerator && !fKeepRhythmGroup && group != defaultGroup) fKeepRhythmGroup = true;
    last_rhythm_group_str = group.c_str();
    if (!library->AddRhythm(std::move(copy), group.empty() ? nullptr : group.c_str(), true)) return false;
    RevealSavedRecord(this, library, name, group);
    return true;
}

int UIPhraseInspector::SaveSelectedPhrasesReplacing()
{
    if (LiveSourceElement() == nullptr) return 0;
    PhraseDB* library = GetPhraseDB();
    if (library == nullptr) return 0;
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    const layer_id feedback =
        window != nullptr ? UIWindowBase::ShowInfoFeedback(window, "Saving phrases", "Please wait", false)
                          : 0;
    TList<PhraseInstance*> list;
    fSourceElement->CollectSelectedPhrases(list, true);
    std::vector<PhraseInstance*> selected;
    for (int32_t i = 0; i < list.CountItems(); ++i)
        selected.push_back(list.ItemAt(i));
    int saved = 0;
    bool presetInTheWay = false;
    for (size_t i = 0; i < selected.size(); ++i)
    {
        if (SavedThroughEarlierLink(selected, i)) continue;
        PhraseInstance* phrase = selected[i];
        if (PhraseInstance* source = phrase->GetLinkSource(); source != nullptr) phrase = source;
        UpdateNameVariables();
        auto copy = std::make_unique<PhraseDef>();
        copy->CopyFrom(phrase->definition, true);
        RecordSavedTransposition(*copy, *phrase);
        // The mapper's notes are only what it maps; what it made of them is what the user hears.
        if (copy->IsGenerated() && copy->note_generator != nullptr &&
            copy->note_generator->name.View() == kRhythmMapperName)
            copy->notes = phrase->rendered_notes;
        const std::string group = ReplaceModeGroup(*copy);
        const char* groupPath = group.empty() ? nullptr : group.c_str();
        // Replacing stops at the presets: a factory record of that name and group stays as it is.
        if (DatabaseRecord* existing = library->FindRecord(copy->name.String(), groupPath);
            existing != nullptr && existing->HasFlag(record_flag::kBuiltIn))
        {
            presetInTheWay = true;
            continue;
        }
        if (library->AddPhraseDef(false, std::move(copy), groupPath, false) != nullptr) ++saved;
    }
    if (saved > 0) library->Save();
    if (window != nullptr && feedback != 0) window->CloseLayer(feedback, true, true);
    if (window != nullptr && presetInTheWay) UIWindowBase::ShowErrorFeedback(window, kBuiltInRefusal);
    return saved;
}

int UIPhraseInspector::SaveSelectedPhrases()
{
    if (LiveSourceElement() == nullptr) return 0;
    std::string rename = FieldText(fRenameField);
    const bool asRhythm = GetStateBool("savephasrh", false);
    Database2* library = asRhythm ? static_cast<Database2*>(GetRhythmDB()) : GetPhraseDB();
    if (library == nullptr) return 0;
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    const layer_id feedback =
        window != nullptr ? UIWindowBase::ShowInfoFeedback(window, "Saving phrases", "Please wait", false)
                          : 0;
    TList<PhraseInstance*> list;
    fSourceElement->CollectSelectedPhrases(list, true);
    std::vector<PhraseInstance*> selected;
    for (int32_t i = 0; i < list.CountItems(); ++i)
        selected.push_back(list.ItemAt(i));
    int saved = 0;
    std::string lastName;
    std::string lastGroup;
    for (size_t i = 0; i < selected.size(); ++i)
    {
        if (SavedThroughEarlierLink(selected, i)) continue;
        PhraseInstance* phrase = selected[i];
        if (PhraseInstance* source = phrase->GetLinkSource(); source != nullptr) phrase = source;
        UpdateNameVariables();
        auto copy = std::make_unique<PhraseDef>();
        if (asRhythm)
        {
            // A chord is one hit of the rhythm.
            CopyMergingChords(phrase->definition.notes, copy->notes, kSavedRhythmChordTolerance, -1);
            copy->length = copy->notes.length;
            copy->name = phrase->definition.name;
        }
        else
        {
            copy->CopyFrom(phrase->definition, true);
            RecordSavedTransposition(*copy, *phrase);
            if (copy->IsGenerated() && copy->note_generator != nullptr &&
                copy->note_generator->name.View() == kRhythmMapperName)
                copy->notes = phrase->rendered_notes;
        }
        if (!rename.empty()) copy->name = rename.c_str();
        // An empty group field stores at the library's top level; generated phrases default to their own
        // group only where no field says otherwise.
        std::string group = "Saved";
        if (fSaveGroupField != nullptr)
        {
            const char* text = fSaveGroupField->GetText();
            group = text != nullptr ? text : (copy->IsGenerated() ? "Saved\\Generator Presets" : "Saved");
        }
        const bool numberedAlways = copy->IsGenerated() && rename.empty();
        const std::string name = UniqueSaveName(*library, copy->name.String(), group, numberedAlways);
        copy->name = name.c_str();
        const char* groupPath = group.empty() ? nullptr : group.c_str();
        bool added = false;
        if (asRhythm)
            added = static_cast<RhythmDB*>(library)->AddRhythm(std::move(copy), groupPath, false);
        else
            added = GetPhraseDB()->AddPhraseDef(false, std::move(copy), groupPath, false) != nullptr;
        if (added)
        {
            ++saved;
            lastName = name;
            lastGroup = group;
        }
        rename = IncrementNameNumber(rename);
    }
    if (saved > 0) library->Save();
    if (fRenameField != nullptr)
    {
        fRenameField->SetText(rename.c_str(), "Name");
        SetStateString("rename", rename.c_str());
    }
    if (window != nullptr && feedback != 0) window->CloseLayer(feedback, true, true);
    if (saved > 0) RevealSavedRecord(this, library, lastName, lastGroup);
    return saved;
}
