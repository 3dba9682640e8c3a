// Prints sent on threads of their own, so that the window goes on while the sides are drawn,
// compressed and sent. One print is sent at a time, in the order they were started; each
// reports its outcome as a PrintFinished message.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "model/worker_message.h"
#include "printing/print_command.h"

namespace qb {

// An error text when no thread could be started for it (then no message follows).
std::expected<void, std::string> start_print_worker(PrintRun run, WorkerSender sender,
                                                    std::shared_ptr<RedrawRequester> redraw);

// Returns once every print started has been sent or has failed, so that the process does not
// end in the middle of one.
void wait_for_prints();

}  // namespace qb
