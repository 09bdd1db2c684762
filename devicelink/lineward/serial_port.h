// The serial port to the signalling module, as a raw termios line.
//
// States: closed (descriptor -1) and open. open() closes an open port first;
// every failure leaves the port closed. Reads never wait; a write gives up
// after 500 ms. Not thread-safe: the owner's link mutex guards it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

class SerialPort {
public:
    static constexpr int kNoPort = -1;
    static constexpr int kWriteTimeoutMs = 500;

    SerialPort() = default;
    ~SerialPort() { close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // 115200 baud, 8N1, raw, no flow control, DTR and RTS cleared, exclusive.
    // Returns the descriptor, or kNoPort (errno tells why).
    int open(const std::string& devicePath);
    void close();

    bool isOpen() const { return fd_ >= 0; }
    int handle() const { return fd_; }

    // What is there now, up to `capacity` bytes; 0 when nothing or no port.
    size_t readAvailable(uint8_t* buffer, size_t capacity);
    // The whole frame, or false after an error or the write time-out.
    bool write(const uint8_t* bytes, size_t length);

private:
    int fd_ = kNoPort;
};

// Ends the exclusive use of every open port, for a program that is being
// ended by a signal: the flag outlives the descriptor, and a later open by
// another user would fail with EBUSY. Async-signal-safe.
void releasePortsForExit();
