// The XML documents made from Lineward's replies. Bytes beyond the received
// length read as 0: a short reply never reads past what arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

const char* inputTypeName(unsigned type);

// GetZelData: an InputDataDump of `length` bytes.
void buildInputDataXml(const uint8_t* reply, std::size_t length, std::string& out);

// The port commands: a status reply or a ModuleConfigRecord.
void buildDeviceInfoXml(const uint8_t* reply, std::size_t length, std::string& out);
