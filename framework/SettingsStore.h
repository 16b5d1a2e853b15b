#pragma once

#include "framework/PMessage.h"
#include "framework/PString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <utility>
#include <vector>

// The application's preferences, one message that every thread of the process shares: the shells and the
// editors of a host's several plug-in instances load and store it, their start-up jobs and workers write
// keys while theory code on other threads reads chord and note-name settings, and the audio thread reads a
// few while it collects a window of events.
//
// Every call takes the lock for itself alone, so no caller ever holds it while it waits for another thread.
// Nothing hands out a pointer into the stored data: texts and bytes come back as copies. A reader inside a
// RealTimeScope never waits: it reads an immutable copy published after each change, which stays alive until
// no such reader can still hold it.
//
// Work on many keys at once (loading or storing every preference) takes a Snapshot, or goes through Edit.
class SettingsStore
{
public:
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // A copy of the whole message.
    PMessage Snapshot() const;
    // Puts message in place of everything stored.
    void Replace(PMessage message);
    // Runs edit on a copy of the message with no lock held (it may call anything, this store included), then
    // writes back the names whose entries it changed, each where it stood. Names it left alone keep what
    // other threads wrote meanwhile; of two edits of one name the later wins.
    void Edit(const std::function<void(PMessage& settings)>& edit);
    // Run read or change on the message itself, under the lock: for a few entries at once. They must not call
    // anything that takes a lock or waits for another thread, this store included; anything more goes
    // through Snapshot or Edit.
    void Inspect(const std::function<void(const PMessage& settings)>& read) const;
    void Update(const std::function<void(PMessage& settings)>& change);
    // The flat block of the whole message, as PMessage::Flattened.
    std::vector<uint8_t> Flattened(PointerEntries pointers = PointerEntries::Drop) const;

    int CountEntries() const;
    void MakeEmpty();

    // Reads, as PMessage's, except that texts and bytes are copied out.
    int IndexOf(const char* name, uint32_t type, int index = 0) const;
    int FindString(const char* name, PString* text, int index = 0) const;
    int FindData(const char* name, std::vector<uint8_t>* bytes) const; // the first 'RAWT'
    int FindInt8(const char* name, int8_t* value) const;
    int FindInt32(const char* name, int32_t* value, int index = 0) const;
    int FindFloat(const char* name, float* value) const;
    int FindRect(const char* name, PRect* rect) const;
    int FindMessage(const char* name, PMessage* message) const;

    // The first value of this name and type, or the type's zero (the empty text).
    PString GetString(const char* name, int index = 0) const;
    int8_t GetInt8(const char* name) const;
    int16_t GetInt16(const char* name) const;
    int32_t GetInt32(const char* name) const;
    float GetFloat(const char* name) const;

    // With a default, as PMessage's: a name without a value of the type gets the default. A null default
    // text adds nothing and gives the empty text.
    PString GetString(const char* name, const char* defaultText);
    // Keeps GetString (name, 0) on a non-const store from reading as a null default text.
    PString GetString(const char* name, int index) { return std::as_const(*this).GetString(name, index); }
    int32_t GetInt32(const char* name, int32_t defaultValue);
    float GetFloat(const char* name, float defaultValue);

    // Changes, as PMessage's.
    int AddData(const char* name, uint32_t type, uint32_t size, const void* data);
    int ReplaceData(const char* name, uint32_t type, uint32_t size, const void* data);
    int RemoveName(const char* name);
    int AddString(const char* name, const char* text);
    int AddInt8(const char* name, int8_t value);
    int AddInt16(const char* name, int16_t value);
    int AddInt32(const char* name, int32_t value);
    int AddFloat(const char* name, float value);
    int AddRect(const char* name, const PRect& rect);
    int AddMessage(const char* name, const PMessage& message);
    int SetString(const char* name, const char* text);
    int SetInt8(const char* name, int8_t value);
    int SetInt32(const char* name, int32_t value);

private:
    // Runs read on the message, or inside a RealTimeScope on the published copy, never waiting there.
    template <typename F> auto Read(F&& read) const;
    // Runs change on the message under the exclusive lock and publishes the result.
    template <typename F> auto Change(F&& change);
    void PublishLocked();

    mutable std::shared_mutex fLock;
    PMessage fMessage; // guarded by fLock

    // The copy real-time readers take; replaced under fLock, never changed in place.
    std::atomic<const PMessage*> fPublished;
    // Real-time readers between taking fPublished and letting go of it.
    mutable std::atomic<int32_t> fPublishedReaders{0};
    // Copies replaced while a real-time reader may still hold them; guarded by fLock.
    std::vector<std::unique_ptr<const PMessage>> fRetired;
};
