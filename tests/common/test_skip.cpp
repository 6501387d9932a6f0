// test_skip: where a skip for something missing is a failure.
#include "tests/common/test_skip.h"

#include <cstdlib>
#include <cstring>

bool test_everything_required(void) {
    const char *ci = std::getenv("CI");
    const char *all = std::getenv("HAZ_REQUIRE_ALL");
    return (ci && std::strcmp(ci, "true") == 0) || (all && std::strcmp(all, "1") == 0);
}
