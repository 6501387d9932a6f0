// test_skip: skipping a test for something this machine lacks (a tool, the
// map's shapefiles, a program not built) -- except where everything is meant
// to be there.  Under CI (CI=true) and after scripts/setup.sh has installed
// every package (scripts/test.sh then sets HAZ_REQUIRE_ALL=1) such a skip
// would let a check pass untested, so the test fails instead.
#pragma once

#include <gtest/gtest.h>

// True where nothing a test needs may be missing.
bool test_everything_required(void);

// Skips the current test with the message, or fails it where everything is
// required.  Use as a statement, like GTEST_SKIP(): TEST_SKIP_MISSING("no " << x).
#define TEST_SKIP_MISSING(message)                                                  \
    do {                                                                            \
        if (test_everything_required()) {                                           \
            FAIL() << message << " (nothing may be missing here: CI or set-up run)"; \
        } else {                                                                    \
            GTEST_SKIP() << message;                                                \
        }                                                                           \
    } while (0)
