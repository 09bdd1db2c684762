/*
 * Opens, reads and writes a serial line through one non-blocking descriptor. A descriptor is
 * stored and tracked only after every required setup step has succeeded, so a failed open leaves
 * nothing behind. The table of open descriptors is shared with the exit path, which clears the
 * exclusive flag without needing a SerialPort object.
 */
#include "devicelink/lineward/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "common/clock.h"

namespace {

bool configureLine(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    if (cfsetispeed(&tio, B115200) != 0 || cfsetospeed(&tio, B115200) != 0) return false;
    // CSIZE is a bit field, so it is cleared before CS8 is set.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at zero a read returns at once with whatever has arrived.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// The descriptors of the open ports, for releasePortsForExit.
constexpr int kTrackedPorts = 8;
// -1 marks a free slot. Atomics let a signal handler read the table without a lock.
std::atomic<int> openPorts[kTrackedPorts] = {-1, -1, -1, -1, -1, -1, -1, -1};

void track(int fd) {
    for (auto& slot : openPorts) {
        // Set again for each slot, because a failed exchange overwrites it with the slot's value.
        int free = -1;
        if (slot.compare_exchange_strong(free, fd)) return;
    }
}

void untrack(int fd) {
    for (auto& slot : openPorts) {
        int expected = fd;
        if (slot.compare_exchange_strong(expected, -1)) return;
    }
}

}  // namespace

void releasePortsForExit() {
    for (auto& slot : openPorts) {
        int fd = slot.load();
        if (fd >= 0) ioctl(fd, TIOCNXCL);
    }
}

int SerialPort::open(const std::string& devicePath) {
    close();
    int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kNoPort;
    if (!isatty(fd) || ioctl(fd, TIOCEXCL) != 0) {
        // The cleanup calls may change errno, which the caller reads for the reason.
        int saved = errno;
        ::close(fd);
        errno = saved;
        return kNoPort;
    }
    if (!configureLine(fd)) {
        int saved = errno;
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        errno = saved;
        return kNoPort;
    }
    // Pseudo-terminals have no modem lines; that error is of no concern.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &lines);
    fd_ = fd;
    track(fd_);
    return fd_;
}

void SerialPort::close() {
    if (fd_ < 0) return;
    // Without this a later open by another user fails with EBUSY.
    ioctl(fd_, TIOCNXCL);
    // Done before the descriptor is closed: the system may reuse the number at once, and the exit
    // path would then touch an unrelated file.
    untrack(fd_);
    ::close(fd_);
    fd_ = kNoPort;
}

size_t SerialPort::readAvailable(uint8_t* buffer, size_t capacity) {
    if (fd_ < 0) return 0;
    for (;;) {
        ssize_t n = ::read(fd_, buffer, capacity);
        if (n > 0) return static_cast<size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

bool SerialPort::write(const uint8_t* bytes, size_t length) {
    if (fd_ < 0) return false;
    // One deadline for the whole frame, so partial writes do not extend it.
    const int64_t deadline = monotonicMs() + kWriteTimeoutMs;
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(fd_, bytes + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        int64_t left = deadline - monotonicMs();
        if (left <= 0) return false;
        pollfd p{fd_, POLLOUT, 0};
        // The result is not needed: the loop tries the write again and checks the deadline itself.
        poll(&p, 1, static_cast<int>(left));
    }
    return true;
}
