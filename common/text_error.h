// The one failure type that the programs throw as a text message.
//
// It is deliberately not derived from std::exception: handlers catch it
// first, by its own type, and the standard exceptions (conversion errors,
// out of memory) are left to their own handlers.
#pragma once

#include <string>
#include <utility>

class TextError {
public:
    explicit TextError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const { return message_; }
    const char* what() const { return message_.c_str(); }

private:
    std::string message_;
};
