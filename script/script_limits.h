// Bounds on what scripts may use, so that a faulty script ends in a script error that names the
// bound and the file and line where it was hit, never in a hang or a crash.
#pragma once

#include "common/types.h"

namespace Vexel {

struct ScriptLimits {
    // Nested coroutines, pattern replacements with a function and engine calls back into scripts
    // each hold native stack (a replacement over 8 KiB); 200 levels stay well inside the 8 MiB
    // stack of a thread.
    static constexpr int _DEFAULT_NESTING = 200;
    static constexpr _qword _DEFAULT_MEMORY = _qword(1) << 30;

    double mSeconds = 0;               // script time of one run the engine starts; 0: unbounded
    _qword mMemory = 0;                // bytes the runtime may hold; 0: unbounded
    int mNesting = _DEFAULT_NESTING;   // levels nested inside one another; 0: unbounded
};

} // namespace Vexel
