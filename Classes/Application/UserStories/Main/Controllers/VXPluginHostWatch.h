#pragma once

#include <string>
#include <sys/types.h>

// A Photoshop filter starts the editor as its child and waits for it; when the host goes (it
// crashed, it was killed) nobody takes the picture back any more. The watch notices the host's
// end while the user edits, tells the user once, and from then on Apply says the same instead of
// writing a file no one reads; the document stays open for the user to export or save. Main
// thread only.
class VXPluginHostWatch {
public:
    // Watches the process that started this one, for the hosts that wait for it (Photoshop and
    // Photoshop Elements); nothing for the others (the Lightroom launcher may end at once).
    static void watchHostOfPluginMode();
    // Watches the given process; its end is told as the host's end of `hostName`.
    static void watch(pid_t host, const std::string& hostName);
    static void stop();

    static bool hostHasEnded();
    // The alert that says so.
    static void tellHostHasEnded();
};
