#include "platform/cups_left_jobs.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace qb::cups {

namespace {

// Enough for every job of a long session against a server that never comes back.
constexpr std::size_t kMaxLeftJobs = 256;

struct LeftJob {
    std::string server;
    int port = 0;
    int job_id = 0;
};

std::mutex left_mutex;
std::vector<LeftJob> left_jobs;

bool same_server(const LeftJob& job) {
    const char* server = cupsServer();
    return job.port == ippPort() && job.server == (server ? server : "");
}

}  // namespace

bool cancel_job(http_t* http, int job_id) {
    ipp_t* request = ippNewRequest(IPP_OP_CANCEL_JOB);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/jobs/%d", job_id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ipp_t* response = cupsDoRequest(http, request, "/jobs/");
    if (!response) return false;
    ippDelete(response);
    return true;
}

void remember_left_job(int job_id) {
    const char* server = cupsServer();
    const std::lock_guard lock(left_mutex);
    if (left_jobs.size() >= kMaxLeftJobs) left_jobs.erase(left_jobs.begin());
    left_jobs.push_back({server ? server : "", ippPort(), job_id});
}

void cancel_left_jobs(http_t* http) {
    if (!http) return;
    std::vector<LeftJob> mine;
    {
        const std::lock_guard lock(left_mutex);
        const auto first = std::stable_partition(left_jobs.begin(), left_jobs.end(),
                                                 [](const LeftJob& j) { return !same_server(j); });
        mine.assign(first, left_jobs.end());
        left_jobs.erase(first, left_jobs.end());
    }
    std::size_t done = 0;
    // A server that stops answering again keeps the rest for the next time.
    while (done < mine.size() && cancel_job(http, mine[done].job_id)) ++done;
    if (done == mine.size()) return;
    const std::lock_guard lock(left_mutex);
    left_jobs.insert(left_jobs.end(), mine.begin() + static_cast<std::ptrdiff_t>(done), mine.end());
}

}  // namespace qb::cups
