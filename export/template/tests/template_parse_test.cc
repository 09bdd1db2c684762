#include "export/template/template_engine.h"

#include <gtest/gtest.h>

using template_engine::ErrorKind;
using template_engine::TemplateError;

TEST(TemplateParse, AcceptsPlainText) {
    EXPECT_NO_THROW(template_engine::parse("plain"));
}
