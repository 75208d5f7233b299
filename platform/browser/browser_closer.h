// The close of a released browser, on the event loop.
#pragma once

#include <memory>

namespace lumetra::platform {

class BrowserProcess;
class ProfileFolder;

// Ends a released browser without blocking this thread: the browser has graceMs to exit by
// itself (its pipe closed, it was asked to close), then its whole process group is killed;
// once it has exited it is reaped, and once no process of its group is left (or after a few
// seconds for members that will not go) its profile folder is removed, on a thread of its
// own. The other steps run from a timer of this thread's event loop. Whatever is still
// closing when the application object is destroyed or the program exits is killed, reaped
// and removed then, blocking.
void CloseInBackground(std::unique_ptr<BrowserProcess> process,
                       std::unique_ptr<ProfileFolder> profile, int graceMs);

// How many browsers CloseInBackground has not finished with yet.
int BrowsersStillClosing();

}  // namespace lumetra::platform
