// Emittra's main flow: read the command line, apply the settings, run the
// actions in order, and turn every failure into one line on standard error
// and the exit code -1.
//
//   rejected command line      usage on standard output, -1, nothing runs
//   ExportFailure              its own line ("error in database: ...")
//   TextError, std::exception  "exception: " + the text
//
// Actions that ran before a failure keep their files; later ones do not run.
// Each action reads one committed state (committed_state.h).
#pragma once

// The process's exit code: 0 after all actions, -1 after any failure.
int runEmittra(int argc, char** argv);
