// ResourceCache: a small cache per resource type from storage name to a 32-bit value, kept beside
// the resource manager. A miss on a bare name retries it in each search folder of the manager.
#pragma once

#include "common/hash.h"
#include "common/string.h"

#include <memory>

namespace Vexel {

class IResourceManager;

class IResourceCache {
public:
    virtual ~IResourceCache() = default;
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // 0 when disabled or missing.
    virtual _dword Find(_dword resourceType, StringPtr name) = 0;
    virtual void Put(_dword resourceType, StringPtr name, _dword value) = 0;
    virtual bool Remove(_dword resourceType, StringPtr name) = 0;
    virtual _dword GetCount() const = 0;
    // Hits per lookup; 0 before the first lookup.
    virtual float GetHitRate() const = 0;
};

class ResourceCache : public IResourceCache {
public:
    static constexpr _dword _MAX_RESCACHE = 16;

    // Search folders come from manager (may be null: no retries). The cache registers itself in
    // the engine globals until it is destroyed.
    explicit ResourceCache(IResourceManager* manager);
    ~ResourceCache() override;
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;

    bool IsEnabled() const override { return mEnabled; }
    void SetEnabled(bool enabled) override { mEnabled = enabled; }
    _dword Find(_dword resourceType, StringPtr name) override;
    void Put(_dword resourceType, StringPtr name, _dword value) override;
    bool Remove(_dword resourceType, StringPtr name) override;
    _dword GetCount() const override;
    float GetHitRate() const override;

private:
    using Table = Hash<String, _dword>;
    Table* TableOf(_dword resourceType, bool create);

    IResourceManager* mManager;
    bool mEnabled = true;
    _dword mLookups = 0;
    _dword mHits = 0;
    std::unique_ptr<Table> mTables[_MAX_RESCACHE];
};

} // namespace Vexel
