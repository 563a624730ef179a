// Data archives: named collections of resources that the resource manager mounts and searches.
// Every kind offers the same operations; names given to them are resource names (or "<" and a key
// text) and are turned into storage names before use.
#pragma once

#include "common/byte_buffer.h"
#include "common/digest.h"
#include "common/string.h"
#include "storage/data_stream.h"
#include "storage/storage_context.h"

namespace Vexel {

// Archive kinds as GetType reports them.
inline constexpr _dword _ARCHIVE_DISK = 0;
inline constexpr _dword _ARCHIVE_MEMORY = 1;
inline constexpr _dword _ARCHIVE_HASH = 2;
inline constexpr _dword _ARCHIVE_CHUNK = 3;
inline constexpr _dword _ARCHIVE_ZIP = 5;

// Called once per resource; returning false stops an enumeration where the kind allows it.
using ResourceCallback = bool (*)(StringPtr name, void* argument, void* userData);

class IDataArchive {
public:
    virtual ~IDataArchive() = default;

    virtual _dword GetType() const = 0;
    virtual StringPtr GetName() const = 0;
    // The default extension of memory and ZIP archives; empty for the others.
    virtual StringPtr GetExtension() const = 0;
    virtual _dword GetVersion() const = 0;
    virtual void SetVersion(_dword version) = 0;
    virtual _byte GetFlag() const = 0;
    // A new stream (reference count 1) over the resource, or null.
    virtual IDataStream* OpenStream(StringPtr name) = 0;
    virtual bool Write(StringPtr name, const void* data, _dword size, const Digest& digest) = 0;
    virtual bool Delete(StringPtr name) = 0;
    // True when the resource exists; digest is in/out as each kind describes.
    virtual bool GetInfo(StringPtr name, _dword& size, Digest& digest) = 0;
    virtual bool Exists(StringPtr name) = 0;
    // Calls callback per resource; returns the number of resources.
    virtual int Enumerate(ResourceCallback callback, void* argument, void* userData) = 0;
    // The whole archive as one LZMA-packed buffer of records (name length, name with terminator,
    // data size, data); empty resources are left out.
    virtual bool Pack(ByteBuffer& buffer) = 0;
};

class DataArchive : public IDataArchive {
public:
    // The name loses '\', '/' and blanks at both ends, gets '\' for '/', and "." becomes empty.
    DataArchive(StorageContext* context, StringPtr name);
    DataArchive(const DataArchive&) = delete;
    DataArchive& operator=(const DataArchive&) = delete;

    StringPtr GetName() const override { return mName; }
    StringPtr GetExtension() const override { return mExtension; }
    _dword GetVersion() const override { return mVersion; }
    void SetVersion(_dword version) override { mVersion = version; }
    _byte GetFlag() const override { return mFlag; }
    bool Pack(ByteBuffer& buffer) override;

    StorageContext* Context() const { return mContext; }

protected:
    // The storage name of a resource name; false (and a warning) for a name that would leave the
    // archive. Key references ("<...") pass unchanged.
    static bool ToStorageName(StringPtr name, String& storageName);
    // The archive name, a backslash and the resource name (just the resource name when unnamed).
    String StreamName(String resourceName) const;

    StorageContext* mContext;
    String mName;
    String mExtension;
    _dword mVersion = 0;
    _byte mFlag = 0;
};

} // namespace Vexel
