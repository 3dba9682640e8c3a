// The program's entry: the command line, the one-shot actions, then the main window.
#include "app/command_line.h"
#include "app/print_worker.h"
#include "app/startup.h"
#include "icon/icon_files.h"
#include "platform/folders.h"
#include "spool/inbox.h"
#include "spool/printer_setup.h"
#include "spool/single_instance.h"
#include "update/update_download.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const qb::CommandLine cl = qb::parse_command_line(args, [] { return qb::inbox_has_pdf(); });
    if (cl.end_now) return 0;
    // One-shot actions end the process with 0 whatever their outcome.
    if (cl.one_shot) {
        using Kind = qb::OneShotAction::Kind;
        if (cl.one_shot->kind == Kind::WriteIcon) {
            if (auto ok = qb::write_icon_files(cl.one_shot->folder); !ok) {
                std::fprintf(stderr, "could not write the icon: %s\n", ok.error().c_str());
            }
        } else if (cl.one_shot->kind == Kind::WriteIconset) {
            if (auto ok = qb::write_iconset(cl.one_shot->folder); !ok) {
                std::fprintf(stderr, "could not write the icon set: %s\n", ok.error().c_str());
            }
        } else if (cl.one_shot->kind == Kind::InstallPrinter) {
            if (auto ok = qb::install_printer(); ok) {
                std::fputs("Quirebind added to the print dialog\n", stdout);
            } else {
                std::fprintf(stderr, "%s\n", ok.error().c_str());
            }
        }
        return 0;
    }
    // A second start brings the running window forward instead of opening another; files to
    // open and screenshot runs get a window of their own.
    if (!cl.options.screenshot_path && cl.options.files.empty() && qb::single_instance()) return 0;

    // What earlier runs left in the temporary folder: an installer that was started, a setup
    // script that failed.
    qb::remove_stale_temp_dirs(qb::kUpdateFolderPrefix);
    qb::remove_stale_temp_dirs(qb::kSetupFolderPrefix);

    const auto result =
        qb::run_gui_host(qb::window_options(cl.options), qb::app_creator(cl.options));
    // A print still being sent is waited for, also after the window failed; nothing else is
    // cleaned up or waited for, and other worker threads may still be running.
    qb::wait_for_prints();
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().c_str());
        return 1;
    }
    std::fflush(stdout);
    std::_Exit(0);
}
