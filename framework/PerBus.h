#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

// One object of a kind for each editor bus (see Context::BusScope): a host may run several plug-in instances
// in one process, each with its editor and that editor's own panels. Any thread.
template <typename T> class PerBus
{
public:
    void Add(uint64_t bus, T* object)
    {
        std::lock_guard guard(fLock);
        fEntries.push_back({bus, object});
    }

    void Remove(const T* object)
    {
        std::lock_guard guard(fLock);
        std::erase_if(fEntries, [object](const entry& e) { return e.object == object; });
    }

    // The object of that bus, else (with orUnbound) the first made on no bus; null when none.
    T* Find(uint64_t bus, bool orUnbound) const
    {
        std::lock_guard guard(fLock);
        T* unbound = nullptr;
        for (const entry& e : fEntries)
        {
            if (e.bus == bus) return e.object;
            if (orUnbound && e.bus == 0 && unbound == nullptr) unbound = e.object;
        }
        return unbound;
    }

private:
    struct entry
    {
        uint64_t bus;
        T* object;
    };
    mutable std::mutex fLock;
    std::vector<entry> fEntries; // guarded by fLock
};
