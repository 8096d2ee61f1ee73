#pragma once

#include <cstdio>
#include <cstdlib>

namespace sectavel::fuzz {

// A property that must hold for every input: when it does not, say which and abort, so that
// libFuzzer keeps the input as a crash file.
inline void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

}  // namespace sectavel::fuzz
