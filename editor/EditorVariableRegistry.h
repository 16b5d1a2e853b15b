#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

class EditorPreferences;
struct EditorOptionValues;

// The variables that controls may set through the editor window's bound-variable commands ('!boo', '!i32',
// …). A message names a variable by the id it got here, never by its address: an id that is not (or no
// longer) registered, or a variable of another width than the command's, is refused, so no message can make
// the editor write where it was not meant to.
class EditorVariableRegistry
{
public:
    using Id = int32_t;
    static constexpr Id kNoVariable = 0;

    EditorVariableRegistry() = default;
    EditorVariableRegistry(EditorVariableRegistry&& other) noexcept;
    EditorVariableRegistry& operator=(EditorVariableRegistry&&) = delete;

    // A new id for the variable, which must outlive its registration. Names need not be unique.
    Id Register(const char* name, int8_t* variable);
    Id Register(const char* name, uint8_t* variable);
    Id Register(const char* name, int32_t* variable);
    // A value that is read, not written: what a menu selector shows ('Mi32' copies it into a variable).
    Id RegisterSource(const char* name, std::function<int32_t()> source);
    void Unregister(Id id);
    // The first id registered under the name; kNoVariable when none.
    Id Find(const char* name) const;

    // Writes through an id. False, writing nothing, for an unknown id or a variable of another width
    // (SetByte takes one-byte variables, the others four-byte ones).
    bool SetByte(Id id, uint8_t value);
    bool SetWord(Id id, uint32_t value);
    // XORs value into a four-byte variable.
    bool XorWord(Id id, uint32_t value);
    // The current value of a four-byte variable or of a source.
    bool ReadWord(Id id, uint32_t* value) const;

private:
    struct Entry
    {
        PString name;
        void* variable = nullptr;
        int width = 0; // bytes; 0 for a source
        std::function<int32_t()> source;
    };
    Id Add(const char* name, void* variable, int width, std::function<int32_t()> source);

    mutable std::mutex fMutex;
    std::map<Id, Entry> fEntries; // guarded by fMutex
    Id fNextId = 1;               // guarded by fMutex
};

// The editor's own preferences, each under its settings name (keys cut to 31 characters): every bound member
// of one or four bytes and every option read as a 'LONG'.
EditorVariableRegistry MakePreferenceVariables(EditorPreferences& preferences, EditorOptionValues& options);
