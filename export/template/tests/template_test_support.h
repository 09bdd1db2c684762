// Shared pieces of the template engine's tests: parse and render in one
// call, and the text and kind of the error that a call ends with.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "export/template/template_engine.h"

inline std::string renderText(const std::string& text, const nlohmann::json& data,
                              const template_engine::RenderLimits& limits = {}) {
    return template_engine::render(template_engine::parse(text), data, limits);
}

struct Failure {
    bool thrown = false;
    template_engine::ErrorKind kind = template_engine::ErrorKind::Parse;
    std::string message;
};

inline Failure failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const template_engine::TemplateError& e) {
        return {true, e.kind(), e.what()};
    }
    return {};
}
