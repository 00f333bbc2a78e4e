#pragma once
// The fuzz targets' one verdict: a property that does not hold ends the run at once, so
// the fuzzer keeps the input that broke it.

#include <cstdlib>

namespace t44::test {

inline void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace t44::test
