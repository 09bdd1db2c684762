/*
 * Takes a request through a chain of checks, each of which answers and returns when it fails:
 * method, body, JSON syntax, session id, action, admission. What passes them all goes to the
 * dispatcher with its admitted row and permissions. The return value tells the caller whether to
 * go on serving.
 */
#include "configservice/request_handler.h"

#include <cstring>
#include <stdexcept>

#include "common/text_error.h"
#include "configservice/dispatch.h"
#include "configservice/json_values.h"
#include "configservice/session_check.h"

AfterRequest handleRequest(Service& service, const char* method, const char* contentLength,
                           const LineReader& readLine, Reply& out) {
    if (!method) {
        out.sendNoMethodReply();
        return AfterRequest::Continue;
    }
    if (std::strcmp(method, wire::kPost) != 0) {
        out.sendError(errors::kOnlyPost);
        return AfterRequest::Continue;
    }
    const std::string body = readRequestBody(parseContentLength(contentLength), readLine);
    if (body.empty()) {
        out.sendError(errors::kInputEmpty);
        return AfterRequest::Continue;
    }
    nlohmann::json request;
    try {
        request = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception&) {
        out.sendError(errors::kSyntax);
        return AfterRequest::Continue;
    }

    try {
        // A body of just null is treated like {} and gets the missing session id reply; an array
        // or a number throws and is answered as an internal failure.
        if (request.is_null()) request = nlohmann::json::object();
        if (!request.is_object()) throw std::invalid_argument("request is not an object");
        if (!hasKey(request, "sid")) {
            out.sendError(errors::kNoSessionId);
            return AfterRequest::Continue;
        }
        if (!hasKey(request, "action")) {
            out.sendError(errors::kActionUndefined);
            return AfterRequest::EndProcess;
        }
        const std::string action = readText(request.at("action"));
        const std::string sid = readText(request.at("sid"));
        uint32_t permissions = 0;
        // Null covers an unknown session and a forbidden action alike, so both get the same reply.
        const ActionEntry* admitted = checkSession(sid, action, permissions, service.sessionTablePath);
        if (!admitted) {
            out.sendError(errors::kInvalidSession);
            return AfterRequest::Continue;
        }
        dispatchAction(service, request, *admitted, permissions, out);
        return AfterRequest::Continue;
    } catch (const TextError& failure) {
        service.closeDatabases();
        // Drops whatever an action had already put into the reply, so the error is the only text
        // sent.
        out.clear();
        out.sendErrorReply(errors::kTextFailureCode, failure.message());
        return AfterRequest::EndProcess;
    } catch (...) {
        service.closeDatabases();
        out.clear();
        out.sendError(errors::kInternal);
        return AfterRequest::Continue;
    }
}
