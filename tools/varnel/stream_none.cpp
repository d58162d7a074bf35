// `.stream` in builds without an audio file library (the Windows builds).
#include "shell_audio.h"

bool stream_files(Stream_Graph&, const std::string&, const std::string&, std::string& error) {
    error = "audio files are not supported in this build of varnel (no libsndfile on Windows)";
    return false;
}
