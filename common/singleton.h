// Singleton: the one instance of T is kept in T's class-wide sSingleton.
#pragma once

#include "common/assert.h"
#include "common/types.h"

namespace Vexel {

template <typename T>
class Singleton {
public:
    static inline T* sSingleton = _null;

protected:
    Singleton()
    {
        VEXEL_CHECK(sSingleton == _null);
        sSingleton = static_cast<T*>(this);  // a second instance takes over
    }
    ~Singleton()
    {
        if (sSingleton == static_cast<T*>(this))
            sSingleton = _null;
    }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;
};

} // namespace Vexel
