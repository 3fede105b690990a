// Initialises the update manager log (under $HOME) and writes records:
//   um_log_probe                    banner, a debug and a warning record
//   um_log_probe fill N             N records of about 1 KiB each
//   um_log_probe twice              initialises twice, then writes one record
//   um_log_probe killed N           N records "record <i>", then kills itself (SIGKILL)
//   um_log_probe exited N           N records "record <i>", then _exit(0)
//   um_log_probe hostile            records holding control characters and
//                                   escape sequences, as a server's texts may
//   um_log_probe manager ROOTKEY    only makes an update manager trusting the
//                                   root key, which reads the kept keys document
#include "UpdateManager.h"
#include "UpdateManagerLog.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace Telvora::UpdateManager;
    if (argc == 3 && std::strcmp(argv[1], "manager") == 0) {
        // The manager sets up its log itself.
        UpdateManager manager("", "http://127.0.0.1:9", {}, {argv[2]}, 1);
        return 0;
    }
    InitUpdateManagerLog();
    if (argc == 3 && std::strcmp(argv[1], "fill") == 0) {
        const int count = std::atoi(argv[2]);
        const std::string payload(1000, 'x');
        for (int i = 0; i < count; ++i)
            UM_LOG(download, info) << "fill " << i << ' ' << payload;
        return 0;
    }
    if (argc == 3 && (std::strcmp(argv[1], "killed") == 0 || std::strcmp(argv[1], "exited") == 0)) {
        const int count = std::atoi(argv[2]);
        for (int i = 0; i < count; ++i)
            UM_LOG(install, info) << "record " << i;
        if (std::strcmp(argv[1], "killed") == 0)
            raise(SIGKILL);
        _exit(0);
    }
    if (argc == 2 && std::strcmp(argv[1], "hostile") == 0) {
        UM_LOG(resources, info) << "name: Product\n[2026-01-01 00:00:00.000000]: | app      |  <info> forged";
        UM_LOG(resources, warning) << "version: \x1b]0;title\x07 and \x1b[2J\r";
        UM_LOG(download, error) << "url: http://h/\x7f\x9b\xc2\x9b[31m" << std::string(1, '\0') << "\t\xc3\xa9t\xc3\xa9";
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "twice") == 0) {
        InitUpdateManagerLog();
        UM_LOG(app, info) << "written once";
        return 0;
    }
    UM_LOG(internet, debug) << "debug record is dropped";
    UM_LOG(local, trace) << "trace record is dropped";
    UM_LOG(install, warning) << "warning record is kept";
    UM_LOG(resources, error) << "error record is kept";
    return 0;
}
