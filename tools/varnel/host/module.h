// Loading a plug-in's module (a shared object or a DLL) into the program, and the few facts
// about modules that the host needs. Defined once per platform (posix/, win32/), but for
// module_beside_program (module.cpp).
#pragma once

#include <string>

// An open module; null when none.
using Module_Handle = void*;

// Opens the module at `path`; null with the reason in `error` when the file is missing or
// is not a module that this program can load.
Module_Handle module_open(const std::string& path, std::string& error);
// The address of an exported symbol, or null.
void* module_symbol(Module_Handle module, const char* name);
void module_close(Module_Handle module);

// The file name ending of plug-in modules here (".so", ".dll").
extern const char module_suffix[];
// The folder of the running program with its trailing separator; empty when it is unknown.
std::string program_folder();
// The path of a file named `name` in the folder of the running program; empty when that
// folder is unknown.
std::string module_beside_program(const std::string& name);
