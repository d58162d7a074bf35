// Linked into every module a host loads (the VST plug-in, the LV2 DSP module and UI), each of
// which brings its own C++ runtime: that runtime allocates an emergency pool for exceptions
// when the module is loaded, which goes back here at unload, or every scan by a host and
// every UI it opens and closes would leave one behind.
namespace __gnu_cxx {
void __freeres(); // the C++ runtime's release of its emergency exception pool
}

__attribute__((destructor)) static void release_runtime() {
    __gnu_cxx::__freeres();
}
