/*
 * Runs an action and returns its failure as text; exceptions of other types pass through to the
 * caller.
 */
#include "common/testing/failure.h"

#include <exception>

#include "common/text_error.h"

std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const TextError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no failure)";
}
