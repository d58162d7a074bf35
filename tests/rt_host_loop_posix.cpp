// The host's message loop where the plug-in has no window of its own: nothing to handle.
#include "rt_host_loop.h"

void rt_handle_messages(int) {}
