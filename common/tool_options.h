// The option names of Emittra's and Ingestra's command lines, for the tools'
// own parsers and for the command lines that Lineward and Frontgate build
// (tool_command_lines.h). Compared exactly and case-sensitively.
#pragma once

namespace emittra_option {
inline constexpr char kWriteDevice[] = "-w";  // device, output file
inline constexpr char kNodeFormat[] = "-x";   // ALL|SYSTEM|device, output file
inline constexpr char kConfigDb[] = "-c";
inline constexpr char kDefaultDb[] = "-d";
inline constexpr char kTemplate[] = "-t";
inline constexpr char kProject[] = "-p";      // packed project file
inline constexpr char kArchive[] = "-z";      // device parameter archive
}  // namespace emittra_option

namespace ingestra_option {
inline constexpr char kImportFile[] = "-i";   // source, destination, XML file
inline constexpr char kEmpty[] = "-e";
inline constexpr char kConfigDb[] = "-c";
inline constexpr char kDefaultDb[] = "-d";
inline constexpr char kCommit[] = "--commit";
inline constexpr char kRevert[] = "--revert";
inline constexpr char kFillDefaults[] = "-f";  // SYSTEM|device
inline constexpr char kSchemaImport[] = "-s";  // device, XML file, schema file
inline constexpr char kPermissions[] = "-p";   // the importing user group
inline constexpr char kCheckUpload[] = "-q";   // source file, pcf|ucf, summary file
inline constexpr char kImportProject[] = "-r"; // import string
inline constexpr char kImportArchive[] = "-z"; // device parameter archive
}  // namespace ingestra_option
