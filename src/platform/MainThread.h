// Delivery of work to the program's main (user-interface) thread.
//
// The application installs a poster that queues a job into its event loop.
// Until one is installed (tools, tests without a loop), a posted job runs at
// once on the calling thread.
#pragma once

#include <functional>

namespace ortax::platform {

using MainThreadJob = std::function<void()>;
using MainThreadPoster = std::function<void(MainThreadJob)>;

// Installs the process-wide poster; an empty function removes it.
void SetMainThreadPoster(MainThreadPoster poster);

// Hands the job to the installed poster, or runs it here when there is
// none. A job run here never lets an exception escape (it is logged to
// stderr), so a worker thread calling this cannot be ended by it.
void PostToMainThread(MainThreadJob job);

}  // namespace ortax::platform

namespace ortax {
using platform::PostToMainThread;
using platform::SetMainThreadPoster;
}  // namespace ortax
