// The host's message loop on Linux: the editor's window has a connection of its own, so
// nothing of it waits in the host's.
#include "rt_host_loop.h"

void rt_handle_messages(int) {}
