#pragma once

// A leak check a test can ask for at a point of its choosing. Under LeakSanitizer (an ASan build run
// with detect_leaks=1) it reports every block allocated so far that nothing points to any more;
// elsewhere there is nothing to ask and it reports none.

#if defined(__SANITIZE_ADDRESS__)
#define TAVREL_TEST_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVREL_TEST_HAS_LSAN 1
#endif
#endif

#if defined(TAVREL_TEST_HAS_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace tavrel::testing {

// True when no allocation so far has leaked. A leak found is printed by the sanitizer.
[[nodiscard]] inline bool noLeaksSoFar()
{
#if defined(TAVREL_TEST_HAS_LSAN)
    return __lsan_do_recoverable_leak_check() == 0;
#else
    return true;
#endif
}

} // namespace tavrel::testing
