#pragma once

// The GL driver's libraries, loaded ahead on a thread of their own. Loading Mesa's driver is the
// dynamic linker's longest job of a window's start (the driver links LLVM, relocated symbol by
// symbol); on a thread started first thing it overlaps the store, the scene and SDL's video
// start, and SDL then finds the driver already loaded. Nothing changes but when the libraries
// load: the same files, with the flags their own loaders use, and never unloaded (as SDL keeps
// the driver for the life of the process). A file that is not there is skipped.
//
// Mesa's DRI drivers are one file under many names, so the software one's name loads whichever
// the display will ask for. Where a driver is a file of its own, the preload loads one file more;
// where another vendor's GL is installed beside Mesa (GLVND names it), or chosen by
// __GLX_VENDOR_LIBRARY_NAME, the display may well not use Mesa at all, and the driver is left to
// load when it is asked for.

#include <string>
#include <vector>

namespace engine {

struct GlDriverPreloadFacts {
    bool started = false;
    bool driverSkipped = false;  // another GL vendor may serve the display
    double seconds = 0;      // the preload's own time, on its thread
    double waitSeconds = 0;  // how long the caller of Finish waited for it
    std::vector<std::string> loaded;  // the files it loaded, in order
};

class GlDriverPreload {
public:
    // `glx`: also the GL library of an X display (libGL.so.1); EGL displays load libEGL, which
    // is light. Once per process; later calls do nothing.
    static void Start(bool glx);
    // Waits for the preload, when one started, and says what it did (the same facts on every
    // call after the first). A run must call it before main returns, whatever ends the run: the
    // libraries' static constructors run on the preload's thread, and exit would destroy what
    // they have made while they go on.
    static const GlDriverPreloadFacts& Finish();
    // Where the driver is looked for: LIBGL_DRIVERS_PATH's directories, else the "dri"
    // directory beside the C library (the multiarch layout), else /usr/lib64/dri and /usr/lib/dri.
    static std::vector<std::string> DriverDirectories();
    // Whether a GL vendor other than Mesa may serve the display: __GLX_VENDOR_LIBRARY_NAME names
    // one, or a GLVND vendor file in `vendorDirs` (by default /etc/glvnd/egl_vendor.d and
    // /usr/share/glvnd/egl_vendor.d) is not Mesa's.
    static bool OtherVendorInstalled(const std::vector<std::string>& vendorDirs);
    static bool OtherVendorInstalled();
};

}  // namespace engine
