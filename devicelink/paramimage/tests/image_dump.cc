// Prints the parameter image that Lineward would build in the installation
// tree B: "status N stations N", then one line of hex per block (all four).
// Used by the cross-process tests to compare what the module received.
//     paramimage_dump B
#include <cstdio>
#include <sstream>

#include "devicelink/paramimage/image_loader.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: paramimage_dump BASE\n");
        return 2;
    }
    std::ostringstream err;  // conversion messages are not wanted here
    paramimage::LoadedImage img = paramimage::loadParameterImage(InstallPaths{argv[1]}, err);
    std::printf("status %d stations %d\n", img.status, img.built.stationCount);
    for (const auto& block : img.built.image.stations) {
        for (uint8_t b : block.bytes) std::printf("%02x", b);
        std::printf("\n");
    }
    return 0;
}
