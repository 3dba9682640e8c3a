// Generated sample documents, so that the window never opens on an empty preview.
#pragma once

#include <cstdint>
#include <string>

#include "model/document.h"
#include "model/layout_settings.h"

namespace qb {

// Appends a job named `title` of `pages` sample pages with portrait `paper` size.
void sample_job(JobList& list, const std::string& title, std::uint64_t pages, std::uint32_t seed,
                PaperSize paper);

// The two documents a new session starts with: "Quarterly Report" and "Meeting Notes", on A4.
void add_start_samples(JobList& list);

// Every page of every job is a sample page (jobs without pages do not count), and there is
// at least one job.
bool only_samples(const JobList& list);

}  // namespace qb
