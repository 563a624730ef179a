// The "param" elements a page window keeps for the core: (name, value) pairs in document order.
//
// A page's script collects the elements while the page loads; the host keeps them here so that the
// core reads them at any time without waiting for the page. Every backend adds elements through
// PageParams so that all of them trim and limit alike.
#pragma once

#include "common/array.h"
#include "common/string.h"

namespace Vexel {

struct PageParam {
    String mName;
    String mValue;
};

class PageParams {
public:
    // A name or value longer than this is cut; the pairs together, each counted as name + value + 2
    // line ends, stay within the same bound: a page cannot make the launcher hold more than this.
    static constexpr _dword _MAX_TEXT = 8191;

    // Adds an element: name and value trimmed of blanks and tabs. An element without a name is
    // skipped; a pair that no longer fits is dropped whole, never kept with a cut value.
    // Returns false when the element was not kept.
    bool Add(StringPtr name, StringPtr value);
    void Clear();

    const Array<PageParam>& Pairs() const { return mPairs; }

private:
    Array<PageParam> mPairs;
    _dword mTextLength = 0;
};

} // namespace Vexel
