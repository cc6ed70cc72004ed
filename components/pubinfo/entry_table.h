#pragma once
// One kind of store entry: names mapped to immutable entries. Writers swap
// whole entries under the lock, so a reader sees the old or the new entry and
// never a gap; readers share the lock and keep their entry alive after it.

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace pubinfo {

template <typename Entry>
class EntryTable {
public:
    using Pointer = std::shared_ptr<const Entry>;

    // Stores the entry under the name, replacing an entry of that name in one step.
    void Put(const std::string& name, Pointer entry) {
        Pointer replaced;  // released after the lock, however large it is
        {
            std::unique_lock lock(mutex_);
            Pointer& slot = entries_[name];
            replaced = std::move(slot);
            slot = std::move(entry);
        }
    }

    // Drops the entry; an absent name is harmless.
    void Remove(const std::string& name) {
        Pointer removed;
        {
            std::unique_lock lock(mutex_);
            const auto it = entries_.find(name);
            if (it == entries_.end()) return;
            removed = std::move(it->second);
            entries_.erase(it);
        }
    }

    // The entry, or null when the name is absent.
    Pointer Find(const std::string& name) const {
        std::shared_lock lock(mutex_);
        const auto it = entries_.find(name);
        return it == entries_.end() ? nullptr : it->second;
    }

    // Read-modify-write of one entry with the lock held throughout, so no
    // other writer slips in between. change(current) gets the current entry
    // (null when absent) and returns its replacement; when it throws, the
    // table is unchanged.
    template <typename Change>
    void Update(const std::string& name, Change&& change) {
        Pointer replaced;
        {
            std::unique_lock lock(mutex_);
            const auto it = entries_.find(name);
            const Entry* current = it == entries_.end() ? nullptr : it->second.get();
            Pointer replacement = change(current);
            if (it == entries_.end()) {
                entries_.emplace(name, std::move(replacement));
            } else {
                replaced = std::move(it->second);
                it->second = std::move(replacement);
            }
        }
    }

    void Clear() {
        std::unordered_map<std::string, Pointer> dropped;
        {
            std::unique_lock lock(mutex_);
            dropped.swap(entries_);
        }
    }

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, Pointer> entries_;
};

}  // namespace pubinfo
