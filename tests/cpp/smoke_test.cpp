/*
 * Parsing an empty source must succeed and give a document with no nodes.
 */
#include <gtest/gtest.h>

#include "qev/lib.hpp"

TEST(Smoke, EmptySourceParses) {
    auto r = qev_core::parse_source("");
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.value().nodes().empty());
}
