// A link log that keeps what it is given, for the tests here.
#pragma once

#include <string>
#include <vector>

#include "devicelink/protocol/link_log.h"

namespace paramimage {

class RecordingLog : public LinkLog {
public:
    std::vector<std::string> lines;  // one per message
    std::string text;                // every message, joined

protected:
    void write(const std::string& m) override {
        lines.push_back(m);
        text += m;
    }
};

}  // namespace paramimage
