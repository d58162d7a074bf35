// The editor thread's side of a host's message loop, per platform (rt_host_loop_win32.cpp,
// rt_host_loop_posix.cpp), for tests that tick an editor as hosts do.
#pragma once

// Handles at most `most` of the window messages waiting for the calling thread, as a host's
// loop does between two of its idle calls. A loop that waited for the queue to empty could
// go without idle for as long as the editor's own timer keeps the queue full.
void rt_handle_messages(int most);
