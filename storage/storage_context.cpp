/*
 * Changes and reads the archive key under the shared lock, so key text, scrambling flag and
 * derived key stay in step for lock holders.
 */
#include "storage/storage_context.h"

#include "storage/scramble.h"

namespace Vexel {

void StorageContext::SetArchiveKey(StringPtr key)
{
    StorageGuard guard(mLock);
    mArchiveKey = key;
    mScrambling = !mArchiveKey.IsEmpty();
    mScrambleKey = mScrambling ? MakeScrambleKey(mArchiveKey) : Digest();
}

String StorageContext::GetArchiveKey()
{
    StorageGuard guard(mLock);
    return mArchiveKey;
}

} // namespace Vexel
