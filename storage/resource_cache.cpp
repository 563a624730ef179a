/*
 * Caches a 32-bit value per resource type and name, in tables made on the first Put for a type.
 * Find, Put and Remove clean names the same way, so spellings that clean to one name share an
 * entry. Disabling stops Find and Put but keeps the entries, and Remove still works.
 */
#include "storage/resource_cache.h"

#include "common/assert.h"
#include "common/engine_globals.h"
#include "common/string_formatter.h"
#include "storage/resource_manager.h"

namespace Vexel {

ResourceCache::ResourceCache(IResourceManager* manager) : mManager(manager)
{
    Globals().mResourceCache = this;
}

ResourceCache::~ResourceCache()
{
    // Another cache may have registered since, and its registration must stay.
    if (Globals().mResourceCache == this)
        Globals().mResourceCache = _null;
}

ResourceCache::Table* ResourceCache::TableOf(_dword restype, bool create)
{
    if (!VEXEL_CHECK(restype < _MAX_RESCACHE))
        return _null;
    if (mTables[restype] == _null && create)
        mTables[restype] = std::make_unique<Table>(397);
    return mTables[restype].get();
}

_dword ResourceCache::Find(_dword resourceType, StringPtr name)
{
    if (!mEnabled)
        return 0;
    Table* table = TableOf(resourceType, false);
    // TableOf gives null both for a bad type and for a type without a table; only the second
    // counts as a lookup.
    if (resourceType >= _MAX_RESCACHE)
        return 0;
    mLookups++;
    if (table == _null)
        return 0;
    String storageName = StringFormatter::ResourceName(name);
    auto found = table->Find(storageName);
    if (!found && storageName.IndexOf(u'\\') < 0 && mManager != _null) {
        // Goes from the last search folder to the first: with 3 folders i is 2, 1, 0, and the
        // first match wins.
        for (_dword i = mManager->GetSearchFolderCount(); i-- > 0 && !found;)
            found = table->Find(StringFormatter::MakeResourceName(mManager->GetSearchFolder(i), storageName));
    }
    if (!found)
        return 0;
    // A stored 0 counts as a hit here, though the caller cannot tell it from a miss.
    mHits++;
    return found.Value();
}

void ResourceCache::Put(_dword resourceType, StringPtr name, _dword value)
{
    if (!mEnabled)
        return;
    Table* table = TableOf(resourceType, true);
    if (table == _null)
        return;
    String storageName = StringFormatter::ResourceName(name);
    auto found = table->Find(storageName);
    if (found)
        found.Value() = value;
    else
        table->Insert(storageName, value);
}

bool ResourceCache::Remove(_dword resourceType, StringPtr name)
{
    Table* table = TableOf(resourceType, false);
    return table != _null && table->Remove(StringFormatter::ResourceName(name));
}

_dword ResourceCache::GetCount() const
{
    _dword count = 0;
    for (const auto& table : mTables)
        if (table != _null)
            count += table->Length();
    return count;
}

float ResourceCache::GetHitRate() const
{
    return mLookups == 0 ? 0.0f : float(mHits) / float(mLookups);
}

} // namespace Vexel
