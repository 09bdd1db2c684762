#include "export/template/template_engine.h"

#include <gtest/gtest.h>

TEST(TemplateRender, PlainText) {
    EXPECT_EQ(template_engine::render(template_engine::parse("a{{ x }}b"), {{"x", 1}}), "a1b");
}
