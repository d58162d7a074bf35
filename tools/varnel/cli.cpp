/*
 * Words a subcommand's mistake on standard error and hands back the matching exit status, so that
 * a caller reports and leaves in one return statement; the two option helpers only build the
 * message and go through cli_usage_error.
 */
#include "cli.h"

#include <cstdio>

int cli_usage_error(const char* command, const std::string& message) {
    std::fprintf(stderr, "varnel %s: %s\nsee 'varnel help %s'\n", command, message.c_str(),
                 command);
    return cli_usage_failure;
}

int cli_needs_value(const char* command, const std::string& option) {
    return cli_usage_error(command, option + " needs a value");
}

int cli_unknown_option(const char* command, const std::string& option) {
    return cli_usage_error(command, "unknown option '" + option + "'");
}

int cli_runtime_error(const char* command, const std::string& message) {
    std::fprintf(stderr, "varnel %s: %s\n", command, message.c_str());
    return cli_runtime_failure;
}
