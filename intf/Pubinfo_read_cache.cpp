#include "intf/Pubinfo_read_cache.h"

#include <cstddef>
#include <map>
#include <utility>

#include "platform/static_order.h"
#include "platform/thread_slot.h"

namespace {

// The store holds a few dozen documents; a thread that met more than this
// many names starts over rather than growing.
constexpr std::size_t kMaxKeptPerThread = 256;

template <typename Key, typename Document>
class ReadCache {
public:
    Document Read(const Key& key, std::string text) {
        const auto kept = entries_.find(key);
        if (kept != entries_.end() && kept->second.text == text) return kept->second.document;
        Document document(text);
        if (kept != entries_.end()) {
            entries_.erase(kept);
        } else if (entries_.size() >= kMaxKeptPerThread) {
            entries_.clear();
        }
        const auto made = entries_.emplace(key, Entry{std::move(text), std::move(document)}).first;
        return made->second.document;
    }

private:
    struct Entry {
        std::string text;
        Document document;
    };

    std::map<Key, Entry> entries_;
};

// Made on first use, so that a read during another file's start-up finds them.
template <typename Cache>
platform::ThreadSlot<Cache>& Slot() {
    static platform::ThreadSlot<Cache> slot;
    return slot;
}

template <typename Cache>
Cache* ThisThreads() {
    return Slot<Cache>().Get();
}

using ListCache = ReadCache<std::pair<std::string, std::string>, ebank::List>;
using IniCache = ReadCache<std::string, ebank::Ini>;

// The slots are made before the module's entry, so that they end after it:
// the threads that the entry ends at unload (the core's workers) free their
// caches as they end, which a slot already gone could not let them do.
struct SlotsBeforeTheEntry {
    SlotsBeforeTheEntry() {
        Slot<ListCache>();
        Slot<IniCache>();
    }
} slotsBeforeTheEntry QN_BEFORE_MODULE_ENTRY;

}  // namespace

ebank::List ReadIniplusListText(const std::string& iniplusName, const std::string& section, std::string text) {
    auto* cache = ThisThreads<ListCache>();
    return cache != nullptr ? cache->Read({iniplusName, section}, std::move(text)) : ebank::List(text);
}

ebank::Ini ReadIniText(const std::string& name, std::string text) {
    auto* cache = ThisThreads<IniCache>();
    return cache != nullptr ? cache->Read(name, std::move(text)) : ebank::Ini(text);
}
