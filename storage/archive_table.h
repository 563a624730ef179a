// Archives whose resources are a table in memory from storage name to an entry (memory, ZIP and
// chunk archives): finding, information, existence and enumeration work the same for all of them;
// each kind makes its own streams and may map names before the lookup.
#pragma once

#include "common/hash.h"
#include "storage/data_archive.h"

namespace Vexel {

// Base is the archive class to build on; Entry has at least mSize (_dword) and mDigest.
template <typename Base, typename Entry>
class TableArchive : public Base {
public:
    using Base::Base;

    IDataStream* OpenStream(StringPtr name) override
    {
        StorageGuard guard(this->mContext->Lock());
        String storageName;
        Entry* entry = FindEntry(name, storageName);
        return entry != _null ? NewStream(this->StreamName(std::move(storageName)), *entry) : _null;
    }

    bool GetInfo(StringPtr name, _dword& size, Digest& digest) override
    {
        StorageGuard guard(this->mContext->Lock());
        String storageName;
        const Entry* entry = FindEntry(name, storageName);
        if (entry == _null)
            return false;
        size = entry->mSize;
        digest = entry->mDigest;
        return true;
    }

    bool Exists(StringPtr name) override
    {
        StorageGuard guard(this->mContext->Lock());
        String storageName;
        return FindEntry(name, storageName) != _null;
    }

    // In insertion order; returns the number of entries even when the callback stops early.
    int Enumerate(ResourceCallback callback, void* argument, void* userData) override
    {
        StorageGuard guard(this->mContext->Lock());
        for (auto at = mEntries.begin(); at && callback != _null; ++at)
            if (!callback(at.Key(), argument, userData))
                break;
        return int(mEntries.Length());
    }

protected:
    // The table key a resource name is looked up by; false for a name that would leave the archive.
    virtual bool LookupName(StringPtr name, String& storageName) const
    {
        return Base::ToStorageName(name, storageName);
    }
    // A new stream over an entry, called under the lock.
    virtual IDataStream* NewStream(String streamName, Entry& entry) = 0;

    // The entry of a resource name (storageName receives its table key), or null.
    Entry* FindEntry(StringPtr name, String& storageName)
    {
        if (!LookupName(name, storageName))
            return _null;
        auto found = mEntries.Find(storageName);
        return found ? &found.Value() : _null;
    }

    Hash<String, Entry> mEntries;
};

} // namespace Vexel
