#pragma once

#include "framework/TArray.h"
#include "library/Database2.h"
#include "model/controller/PhraseController.h"

#include <cstdint>
#include <memory>

// The library of phrase variations: one record per built-in variation, whose payload is the variation's
// template (a PhraseController owned by the record). Also lists the "*.lua" files of its folder; such a
// record is kept as data only (its items are read and written back unchanged) and is never a variation.
//
// Ownership: templates belong to the database and are only ever lent out as const (GetVariation,
// CollectByCategory), valid while the database lives. FindVariation always hands out a new working copy that
// the caller owns, so no caller has to know whether it may delete what it got.
//
// Built once at start-up; the templates never change afterwards, so lookups take no lock.
class VariationDB : public Database2
{
public:
    static constexpr uint16_t kDatabaseFlags = 3;
    static constexpr const char* kFileMask = "*.lua";
    static constexpr const char* kExtension = "lua";
    // Loading mode of the folder's files.
    static constexpr int32_t kLoadMode = 3;

    // Registers the built-in templates (and with controller_templates), lists the folder's "*.lua" files when
    // a folder is given, and sorts the records by name, ignoring case.
    explicit VariationDB(const char* folder = nullptr);
    ~VariationDB() override;

    // ---- Database2
    // A line of a listed file: its items are kept; a "name" item names the record.
    int8_t ParseRecord(DatabaseRecord* record, PropertyList* line) override;
    // Writes a listed file's record back with every item it was read with.
    int8_t WriteRecord(DatabaseRecord* record, PropertyList* writer) override;
    void FreeRecordPayload(DatabaseRecord* record) override;

    // Wraps a template in a new built-in record and appends it; the database takes it over.
    DatabaseRecord* AddVariation(std::unique_ptr<PhraseController> controller);

    // The record's template when the record is a variation of this database; otherwise one shared empty
    // controller (no parameters, no callback) that lives until the process ends.
    const PhraseController& GetVariation(const DatabaseRecord* record) const;

    // A new working copy of the variation stored data calls name (older names included, matched exactly).
    // 0 with *out set, or -1 with *out untouched for an unknown name.
    int32_t FindVariation(const char* name, std::unique_ptr<PhraseController>* out) const;
    // The same as a pointer: null for an unknown name.
    std::unique_ptr<PhraseController> FindVariation(const char* name) const;

    // The templates of one menu category whose flags share no bit with exclude, sorted by name (byte order).
    // The add-variation menus exclude kNeverOffered | kTrackOnly for a phrase and kNeverOffered for a track.
    TArray<const PhraseController*> CollectByCategory(VariationCategory category, bool unused,
                                                      uint32_t exclude) const;

    // The number of variations, as the start-up report gives it ("%d variations, ").
    int32_t CountVariations() const;

private:
    // Adds every built-in template (sorted by name) and makes them known to controller_templates.
    void RegisterBuiltInVariations();
    const PhraseController* TemplateOf(const DatabaseRecord* record) const;
};

// The shared empty controller that stands for a record of another database.
const PhraseController& EmptyVariation();
