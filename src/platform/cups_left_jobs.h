// Inside the platform layer only: jobs of ours that a print server could not be told to
// cancel, because it froze or went away part-way through them. Each is cancelled the next
// time that server answers, so that none stays held there for ever.
#pragma once

#include <cups/cups.h>

namespace qb::cups {

// Asks the server to cancel the job; whether it answered at all (a job it no longer holds
// counts as an answer).
bool cancel_job(http_t* http, int job_id);

// Remembers the job for the server this thread talks to (cupsServer(), ippPort()).
void remember_left_job(int job_id);

// Cancels the remembered jobs of this thread's server over `http`. A job the server does not
// answer for stays remembered; one it answers for, whatever the answer, is forgotten.
void cancel_left_jobs(http_t* http);

}  // namespace qb::cups
