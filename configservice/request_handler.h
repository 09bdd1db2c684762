// One FastCGI request from its parameters to its one reply.
//
// Refusals and failures are answered here, each with exactly one reply;
// two of them end the process after the reply (a request without "action",
// and a failure thrown as text), so that the web server starts a fresh one.
#pragma once

#include "configservice/reply.h"
#include "configservice/request_body.h"
#include "configservice/service.h"

enum class AfterRequest { Continue, EndProcess };

// `method` and `contentLength` are the request parameters, null when absent.
AfterRequest handleRequest(Service& service, const char* method, const char* contentLength,
                           const LineReader& readLine, Reply& out);
