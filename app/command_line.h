// The player's command line: reads the options into show_options, or ends
// the process: --help and --version with their text and exit code 0, a
// command line that cannot be understood with a one-line message naming the
// option or value, the usage on stderr and EXIT_USAGE. Every value is
// checked here, before anything opens.
#pragma once

// The text --help shows.
extern const char* const command_line_usage;

void app_command_line(int argc, char** argv);
