// The part of loading modules that is the same on every platform.
#include "module.h"

std::string module_beside_program(const std::string& name) {
    std::string folder = program_folder();
    return folder.empty() ? folder : folder + name;
}
