// What every `varnel` subcommand shares on its command line: the usage texts that
// `varnel help COMMAND` and `varnel COMMAND --help` print, and one wording and one exit status
// for each kind of mistake, so that the same mistake reads the same in every subcommand.
//
// Exit statuses: 0 done, 1 a runtime error (a file that cannot be read, a plug-in that does
// not load), 2 a usage error (the command line itself is wrong).
#pragma once

#include <string>

// Each subcommand's usage, defined in its own file: the synopsis line first ("usage: varnel
// render ..."), then what the options mean.
extern const char info_usage[];
extern const char render_usage[];
extern const char editor_usage[];
extern const char shell_usage[];

constexpr int cli_runtime_failure = 1;
constexpr int cli_usage_failure = 2;

// Prints "varnel COMMAND: MESSAGE" and "see 'varnel help COMMAND'" on standard error and
// answers the status of a usage error, 2.
int cli_usage_error(const char* command, const std::string& message);
// "varnel COMMAND: OPTION needs a value", a usage error.
int cli_needs_value(const char* command, const std::string& option);
// "varnel COMMAND: unknown option 'OPTION'", a usage error.
int cli_unknown_option(const char* command, const std::string& option);
// Prints "varnel COMMAND: MESSAGE" on standard error and answers the status of a runtime
// error, 1.
int cli_runtime_error(const char* command, const std::string& message);
