// Conversions between the spreadsheet library's values and the cell model
// (workbook.h declares the three that the walker uses as well).
#pragma once

#include <optional>
#include <string_view>

// The serial day count of a date or time text as the spreadsheet library
// writes it ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS"), counted
// from 1899-12-30, or from 1904-01-01 when `mode1904`. None for another form.
std::optional<double> dateSerial(std::string_view text, bool mode1904);
