#pragma once

#include "framework/PBuffer.h"
#include "framework/PString.h"
#include "framework/TArray.h"
#include "framework/TObjectList.h"

#include <cstdint>
#include <string>
#include <string_view>

// The line reader and writer of library text files.
//
// As a reader it holds a file's text (unpacked and unmasked) or views text in memory, walks its lines over
// comment and empty lines and gives typed access to the items of the current line. Every scan stops at the
// end of the text it was given: a view of a range never reads past the range.
//
// As a writer it builds a file's text one record line at a time with typed setters and writes the file
// (packed or plain) through a temporary file that replaces the old one, at WriteFile or, at the latest,
// when the writer is destroyed.
class PropertyList
{
public:
    // An integer list of one key of the current line.
    struct Int32Info
    {
        PString name;
        TArray<int32_t> values;
    };

    // A writer for path (write true), or a reader of the file at path in any of its forms; only a regular
    // file of at most maxSize bytes is read (Status() is -1 otherwise).
    PropertyList(const char* path, bool write, bool packed, int64_t maxSize = PBuffer::kMaxReadFileSize);
    // A writer that only builds text in memory.
    PropertyList();
    // A reader over [begin, end), which must outlive the list unless the text had to be unmasked.
    PropertyList(const char* begin, const char* end);
    ~PropertyList();
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;

    // 0 when usable; -1 when the file could not be read, unpacked, or is not text.
    int32_t Status() const { return fStatus; }
    bool IsWriter() const { return fWriteMode; }
    bool IsPacked() const { return fPacked; }
    const char* FileName() const { return fPath.empty() ? nullptr : fPath.c_str(); }

    // Makes this list a reader over [begin, end), as the range constructor does.
    void SetText(const char* begin, const char* end);
    // Without copy: views other's text at other's current line (other must outlive the view). With copy:
    // holds a copy of other's current line.
    void SetToLine(const PropertyList* other, bool copy);

    const char* Text() const { return fText; }
    const char* TextEnd() const { return fEnd; }
    const char* Cursor() const { return fText + fCursor; }
    bool AtEnd() const { return fText + fCursor >= fEnd; }
    // The first CR or LF after the cursor, else the end of the text.
    const char* LineEnd() const;
    std::string_view CurrentLine() const { return {Cursor(), static_cast<size_t>(LineEnd() - Cursor())}; }
    // To the start of the next line that is not a comment. 0, or -1 when the text ends (the cursor is then at
    // its end).
    int NextLine();

    // The item of the current line (starting offset bytes after the cursor) whose key is key or '_' + key,
    // pointing at its key (or its '_'); null when there is none or a malformed item comes first.
    const char* FindKey(const char* key, int offset = 0) const;
    // The key's value, or its first element when it is a list. 0, or -1 when the key is missing.
    int GetString(const char* key, PString* out) const;
    // The index-th element of the key's list (counting on into later items of the same key). 0, or -1.
    int GetListString(const char* key, PString* out, int index) const;
    // The key's integers, parsed once per line and kept until the list moves to another line.
    Int32Info* GetInt32List(const char* key);
    // The index-th integer of the key (a negative index reads the first). 0, or -1 when the key is missing or
    // has fewer values.
    int GetInt32(const char* key, int32_t* out, int index);

    // Writer: key=value; on the current line, or one more list element when the key is already there.
    void AddInt32(const char* key, int32_t value);
    void AddString(const char* key, const char* text);
    // Writer: appends text as it is (no line break).
    void AppendText(const char* text);
    void AppendText(std::string_view text);
    // Writer: '#', text, CR LF; the next line starts after it.
    void AppendComment(const char* text);
    // Writer: ends the current line with CR LF; the next line starts after it.
    void EndLine();
    // Writer: forgets the text and writes nothing.
    void Discard();
    // Writer: writes the file now (once). 0, or -1 when the file could not be written (the old file is then
    // untouched); 0 without doing anything for a list that has nothing to write.
    int32_t WriteFile();

    // The longest text one added list element keeps.
    static constexpr int kMaxListElementLength = 508;

private:
    void Reset();
    void ReadFile(const char* path, int64_t maxSize);
    void AdoptOwnedText();
    void SkipLeadingLines();
    std::string& OwnedText();
    void InsertAt(size_t offset, std::string_view text);

    std::string fOwn;           // the text when the list holds its own
    const char* fText = "";     // start of the text
    const char* fEnd = nullptr; // end of the text: its zero, or the end of a viewed range
    size_t fCursor = 0;         // start of the current line, from fText
    std::string fPath;
    int32_t fStatus = 0;
    bool fWriteMode = false;
    bool fPacked = false;
    bool fOwnsText = false;
    bool fWritten = false;
    TObjectList<Int32Info*> fCache;
};

// In place: double quotes become apostrophes and bytes of 0x80 and above become the ASCII letter of their
// Latin-1 reading (other such bytes '?'), so a list element stays plain ASCII.
void SanitizeListText(std::string& text);

// Item scanning of the typed lookups. SkipItem: from an item's start to its end (its ';' or the line's end),
// null for a malformed item. SkipBraces: from a '{' to its matching '}', or to the line's end when it has
// none.
const char* SkipItem(const char* p, const char* end);
const char* SkipBraces(const char* p, const char* end);
