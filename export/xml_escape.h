// Escaping of values written into XML text: "&", "<" and ">" become
// "&amp;", "&lt;" and "&gt;"; every other byte, quotes included, is copied.
#pragma once

#include <string>

std::string xmlEscape(const std::string& text);
