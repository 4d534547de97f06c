#pragma once

// Whether a fork may hang while other threads run. glibc's fork takes and resets its allocator's
// and loader's locks around the fork, so the child of a threaded process can allocate; GCC 12's
// address and thread sanitizer runtimes have no such handlers for their own allocator, and a
// child forked while another thread is inside it waits for a lock that nobody will release. SDL's
// video start forks where there is no session bus (libdbus launches one), so under a sanitizer
// no helper thread may be running across it.

namespace engine {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kForkNeedsQuietThreads = true;
#else
inline constexpr bool kForkNeedsQuietThreads = false;
#endif

}  // namespace engine
