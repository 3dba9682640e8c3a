// What the worker threads' messages do to the application state, applied by the frame
// function in arrival order.
#pragma once

#include "app/app.h"
#include "app/ui/gui_host.h"
#include "model/worker_message.h"

namespace qb {

// Applies one message. `window` takes the window requests (show, focus); null without a
// window.
void handle_message(App& app, GuiFrame* window, WorkerMessage message);

// A loaded PDF document arrives as a new job: one snapshot for all of it; the sample
// documents make way for the first real job; the job is selected and shown.
void accept_new_job(App& app, GuiFrame* window, NewJob job);

}  // namespace qb
