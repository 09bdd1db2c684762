/*
 * Hands the command line to runEmittra and returns its exit code.
 */
#include "export/emittra.h"

int main(int argc, char** argv) { return runEmittra(argc, argv); }
