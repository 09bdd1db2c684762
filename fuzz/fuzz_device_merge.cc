// The device merge on arbitrary template bytes, with every input, relay and
// logic object in use, every column seen and some channels in use: the merge either writes a file or refuses the
// template, and never crashes. Its messages go to the error stream, which
// fuzz/run.sh closes for this target (-close_fd_mask=2).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "sheetconvert/merge/device_merge.h"

namespace {

std::unique_ptr<SignalTables> fullTables() {
    auto t = std::make_unique<SignalTables>();
    t->deviceInUse.fill(true);
    for (auto& device : t->inputInUse) device.fill(true);
    for (auto& device : t->relayInUse) device.fill(true);
    t->inputColumnSeen.fill(true);
    t->relayColumnSeen.fill(true);
    // A few channels only, so that one run stays short.
    for (int channel = 1; channel <= kInputChannelCount; channel += 23) t->channelInUse[channel] = true;
    for (auto& kind : t->kindColumnSeen) kind.fill(true);
    t->logicObjectInUse.fill(true);
    for (int channel = 1; channel <= kInputChannelCount; ++channel)
        for (int kind = 1; kind <= kLastObjectKind; ++kind)
            for (int field = 1; field <= kLastObjectField; ++field) {
                t->serverObjects[channel][kind][field] = static_cast<uint32_t>(channel * field);
                t->clientObjects[channel][kind][field] = 0xFFFFFFF0u + static_cast<uint32_t>(field);
            }
    for (auto& device : t->signalName1) device.fill("A & B <c> &x; ]]>");
    for (auto& text : t->collectiveText) text = "1|2|3";
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::unique_ptr<SignalTables> tables = fullTables();
    static int fd = memfd_create("fuzz_template", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);

    LogFile log;  // never opened: the lines go nowhere
    for (int device : {1, 0}) {
        MergeContext context{*tables, log};
        context.capacity.fill({48, 40});
        context.device = device;
        mergeDeviceFile(path, context, "/dev/null");
    }
    return 0;
}
