// A failure of an export step that words its own message line ("error in
// database: ...", "template parse exception: ..."). The program writes the
// line alone on standard error and ends with exit code -1; failures thrown
// as TextError get "exception: " in front instead.
#pragma once

#include <string>
#include <utility>

class ExportFailure {
public:
    explicit ExportFailure(std::string line) : line_(std::move(line)) {}
    const std::string& line() const { return line_; }

private:
    std::string line_;
};

// The failure for an output file that cannot be created, written or closed;
// `error` is the writer's "<path>: <reason>".
inline ExportFailure outputFileFailure(const std::string& error) {
    return ExportFailure("cannot write " + error);
}
