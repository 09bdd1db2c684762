/*
 * Tests the port against pseudo-terminals, which behave like a serial line without any hardware.
 * The port opens the slave side and the test plays the module on the master side. Settings and the
 * exclusive flag are read back from the kernel rather than from the class.
 */
#include "devicelink/lineward/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <cerrno>
#include <unistd.h>

#include <string>

namespace {

// A pseudo-terminal; the port under test opens its slave side.
struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
    }
    ~Pty() { close(master); }
    // Reads until n bytes are there, waiting up to 5 seconds for each piece. On a time-out or
    // error it returns what it has, so the comparison fails instead of hanging.
    std::string readMaster(size_t n) {
        std::string got;
        while (got.size() < n) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            char buf[256];
            ssize_t r = read(master, buf, sizeof(buf));
            if (r <= 0) break;
            got.append(buf, static_cast<size_t>(r));
        }
        return got;
    }
};

TEST(SerialPort, OpensRawAt115200) {
    Pty pty;
    SerialPort port;
    int fd = port.open(pty.slave);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(port.handle(), fd);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), B115200);
    EXPECT_EQ(cfgetospeed(&tio), B115200);
    // The whole size field is compared, since CS8 has all its bits set and a check for non-zero
    // would accept smaller sizes.
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    // Programs started by this process must not inherit the port.
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.handle(), SerialPort::kNoPort);
}

TEST(SerialPort, BinaryBytesBothWaysUnchanged) {
    Pty pty;
    SerialPort port;
    ASSERT_GE(port.open(pty.slave), 0);
    uint8_t buffer[128];
    EXPECT_EQ(port.readAvailable(buffer, sizeof(buffer)), 0u);  // nothing there: no wait

    // 0D, 0A, 03 (^C), 11 (XON) and 7F would be changed by a cooked line.
    const uint8_t frame[] = {0x68, 0x0D, 0x0A, 0x03, 0x11, 0x13, 0x7F, 0xFF};
    ASSERT_EQ(write(pty.master, frame, sizeof(frame)), ssize_t(sizeof(frame)));
    size_t got = 0;
    // Bytes written to the master may take a moment to reach the slave, and they may come in
    // pieces. As reads do not wait, the loop tries up to 500 times with 1 ms between.
    for (int i = 0; i < 500 && got < sizeof(frame); ++i) {
        got += port.readAvailable(buffer + got, sizeof(buffer) - got);
        if (got < sizeof(frame)) usleep(1000);
    }
    ASSERT_EQ(got, sizeof(frame));
    EXPECT_EQ(std::string(buffer, buffer + got), std::string(frame, frame + sizeof(frame)));

    ASSERT_TRUE(port.write(frame, sizeof(frame)));
    EXPECT_EQ(pty.readMaster(sizeof(frame)), std::string(frame, frame + sizeof(frame)));
}

// A missing path fails in open itself, while /dev/null opens and is refused by the terminal check.
// After both, reads and writes must fail quietly on the closed port.
TEST(SerialPort, RefusesWhatIsNoTerminal) {
    SerialPort port;
    EXPECT_EQ(port.open("/nonexistent/COM9"), SerialPort::kNoPort);
    EXPECT_EQ(port.open("/dev/null"), SerialPort::kNoPort);  // a device, but no tty
    EXPECT_FALSE(port.isOpen());
    uint8_t b[4];
    EXPECT_EQ(port.readAvailable(b, sizeof(b)), 0u);
    EXPECT_FALSE(port.write(b, sizeof(b)));
}

TEST(SerialPort, ReopeningClosesThePreviousPort) {
    Pty first, second;
    SerialPort port;
    ASSERT_GE(port.open(first.slave), 0);
    ASSERT_GE(port.open(second.slave), 0);
    // A master reads EIO once no slave is open any more.
    fcntl(first.master, F_SETFL, O_NONBLOCK);
    char c;
    // Since the master does not block, an open slave without data would give EAGAIN. EIO therefore
    // proves that the first port was closed.
    EXPECT_EQ(read(first.master, &c, 1), -1);
    EXPECT_EQ(errno, EIO);
}

TEST(SerialPort, ExclusiveUseEndsAtCloseAndAtExit) {
    Pty pty;
    SerialPort port;
    int fd = port.open(pty.slave);
    ASSERT_GE(fd, 0);
    int exclusive = 0;
    ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);

    // What a signal handler does before the program ends.
    releasePortsForExit();
    // The port is still open here: the exit path takes away the flag and leaves the descriptor
    // alone.
    ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);

    // The flag outlives the descriptor unless close clears it.
    ASSERT_GE(port.open(pty.slave), 0);
    port.close();
    int again = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(again, 0);
    // Reads the flag itself, because a privileged user can open the terminal even while the flag
    // is set, so a successful open alone proves little.
    ASSERT_EQ(ioctl(again, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(again);
}

}  // namespace
