"""Times a four-station WriRvlPara in the 1106-byte form (20 image packets
and the archive after them) against the simulated module on a
pseudo-terminal, and prints it beside two limits for the same telegrams:

  engine pacing  one parameter-write telegram per acknowledged predecessor,
                 at most one per 10 ms serial-loop cycle, plus the cycle that
                 sees the last acknowledge;
  line time      the same bytes at 115200 baud, 8N1 (10 bits a byte): each
                 252-byte telegram and the module's 7-byte acknowledge.

The write time is the command's time less that of the same command without
a port (exporter run and image build, nothing sent). Not a test: it only
reports.
"""
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "paramwrite"))

from paramwrite_support import WriteRig  # noqa: E402

RUNS = 5
STATIONS = 4
ARCHIVE = bytes((i * 29 + 5) & 0xFF for i in range(1000))  # 5 archive packets
CYCLE_S = 0.010
TELEGRAM_BYTES, ACK_BYTES, BAUD = 252, 7, 115200


def timed(rig, *args):
    started = time.monotonic()
    status = rig.status(*args)
    return status, time.monotonic() - started


def main():
    image_packets = STATIONS * 5
    archive_packets = (len(ARCHIVE) + 8 + 239) // 240
    telegrams = image_packets + archive_packets
    pacing = (telegrams + 1) * CYCLE_S
    line = telegrams * (TELEGRAM_BYTES + ACK_BYTES) * 10 / BAUD

    builds, writes = [], []
    with WriteRig(stations=STATIONS, knobs={"config_type": 2}, archive=ARCHIVE) as rig:
        for _ in range(RUNS):
            status, build = timed(rig, b"WriRvlPara")
            assert status == 12, status
            assert len(rig.command(b"IniRvlComm", b"3")) == 44
            rig.module.request("clear")
            status, total = timed(rig, b"WriRvlPara")
            assert status == 0, status
            sent = len(rig.module.state()["write_packets"])
            assert sent == telegrams, (sent, telegrams)
            builds.append(build)
            writes.append(total - build)

    write = statistics.median(writes)
    print("four-station write, 1106-byte form: %d telegrams (%d image, %d archive), %d runs"
          % (telegrams, image_packets, archive_packets, RUNS))
    print("  exporter run and image build  %7.1f ms (median)" % (1000 * statistics.median(builds)))
    print("  write                         %7.1f ms (median; min %.1f, max %.1f)"
          % (1000 * write, 1000 * min(writes), 1000 * max(writes)))
    print("  telegrams per second          %7.1f" % (telegrams / write))
    print("  engine pacing limit           %7.1f ms (%.1f telegrams/s)" % (1000 * pacing, telegrams / pacing))
    print("  line time at 115200 8N1       %7.1f ms (%.1f telegrams/s)" % (1000 * line, telegrams / line))
    ratio = write / pacing
    print("  write / pacing limit          %7.2f  (%s 1.5)" % (ratio, "within" if ratio <= 1.5 else "ABOVE"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
