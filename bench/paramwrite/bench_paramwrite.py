"""Times a four-station WriRvlPara in the 1106-byte form (20 image packets
and the archive after them) against the simulated module, twice: over the
unpaced pseudo-terminal and over the module's line paced at 115200 baud, 8N1.
Each write is set against its limit:

  unpaced  the packet pacing, taken from the time stamps at which the module
           received the parameter-write telegrams: the span from the first to
           the last, plus one mean interval for the first telegram's own turn;
  paced    the line time of the same bytes at 115200 baud, 8N1 (10 bits a
           byte): each 252-byte telegram and the module's 7-byte acknowledge.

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
TELEGRAM_BYTES, ACK_BYTES, BAUD = 252, 7, 115200


def timed(rig, *args):
    started = time.monotonic()
    status = rig.status(*args)
    return status, time.monotonic() - started


def packet_pacing(times):
    span = times[-1] - times[0]
    return span + span / (len(times) - 1)


def measure(baud, telegrams):
    knobs = {"config_type": 2}
    if baud:
        knobs["baud"] = baud
    builds, writes, pacings = [], [], []
    with WriteRig(stations=STATIONS, knobs=knobs, archive=ARCHIVE) as rig:
        for _ in range(RUNS):
            status, build = timed(rig, b"WriRvlPara")
            assert status == 12, status
            assert len(rig.command(b"IniRvlComm", b"3")) == 44
            rig.module.request("clear")
            status, total = timed(rig, b"WriRvlPara")
            assert status == 0, status
            state = rig.module.state()
            assert len(state["write_packets"]) == telegrams, (len(state["write_packets"]), telegrams)
            builds.append(build)
            writes.append(total - build)
            pacings.append(packet_pacing(state["write_packet_times"]))
    return statistics.median(builds), writes, statistics.median(pacings)


def main():
    image_packets = STATIONS * 5
    archive_packets = (len(ARCHIVE) + 8 + 239) // 240
    telegrams = image_packets + archive_packets
    line = telegrams * (TELEGRAM_BYTES + ACK_BYTES) * 10 / BAUD
    print("four-station write, 1106-byte form: %d telegrams (%d image, %d archive), %d runs each"
          % (telegrams, image_packets, archive_packets, RUNS))
    for baud, label in ((0, "unpaced pseudo-terminal"), (BAUD, "line paced at 115200 8N1")):
        build, writes, pacing = measure(baud, telegrams)
        write = statistics.median(writes)
        print(label + ":")
        print("  exporter run and image build  %7.1f ms (median)" % (1000 * build))
        print("  write                         %7.1f ms (median; min %.1f, max %.1f), %.1f telegrams/s"
              % (1000 * write, 1000 * min(writes), 1000 * max(writes), telegrams / write))
        print("  packet pacing at the module   %7.1f ms (%.1f telegrams/s)" % (1000 * pacing, telegrams / pacing))
        if baud:
            ratio = write / line
            print("  line time at 115200 8N1       %7.1f ms" % (1000 * line))
            print("  write / line time             %7.2f  (%s 1.5)" % (ratio, "within" if ratio <= 1.5 else "ABOVE"))
        else:
            print("  write / packet pacing         %7.2f" % (write / pacing))
    return 0


if __name__ == "__main__":
    sys.exit(main())
