/*
 * Exercises the channel that carries messages from worker threads to a receiver, along with the
 * message variant and the status line for a new job. Senders can be copied and used from several
 * threads, while draining hands over whatever is waiting, oldest first. Once the receiver is
 * destroyed, sending returns false and no redraw is requested.
 */
#include "model/worker_message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qb {
namespace {

struct CountingRedraw : RedrawRequester {
    std::atomic<int> calls{0};
    void request_redraw() override { ++calls; }
};

TEST(WorkerMessage, VariantsKeepTheirOrder) {
    // The index follows the order of the types in the variant, so moving one or inserting one
    // before others changes these numbers.
    EXPECT_EQ(WorkerMessage(NewJob{}).index(), 0u);
    EXPECT_EQ(WorkerMessage(Status{}).index(), 1u);
    EXPECT_EQ(WorkerMessage(PrinterSetupResult{}).index(), 2u);
    EXPECT_EQ(WorkerMessage(PrinterSettings{}).index(), 3u);
    EXPECT_EQ(WorkerMessage(UpdateAvailable{}).index(), 4u);
    EXPECT_EQ(WorkerMessage(UpdateProgress{}).index(), 5u);
}

TEST(WorkerChannel, TwoSendersKeepTheirOwnOrder) {
    auto [sender, receiver] = worker_channel();
    constexpr int kEach = 5000;
    // The sender is copied into the lambda and std::thread copies the lambda, so each thread sends
    // through its own copy.
    auto send_all = [&, s = sender](const std::string& who) {
        for (int i = 0; i < kEach; ++i) s.send(Status{who + std::to_string(i)});
    };
    std::thread a(send_all, "a");
    std::thread b(send_all, "b");
    std::vector<WorkerMessage> got;
    // Draining while the senders run: never waits, and nothing is lost or reordered.
    while (got.size() < 2 * kEach) {
        for (auto& m : receiver.drain()) got.push_back(std::move(m));
    }
    a.join();
    b.join();
    // Both threads have ended and 10000 messages are in, so a message still waiting would be one
    // too many.
    EXPECT_TRUE(receiver.drain().empty());
    int next_a = 0, next_b = 0;
    for (const auto& m : got) {
        const std::string& text = std::get<Status>(m).text;
        // Messages of the two threads may be mixed, so each letter has its own counter: after a0
        // the next text with an a must be a1, whatever b sent in between.
        int& next = text[0] == 'a' ? next_a : next_b;
        EXPECT_EQ(text.substr(1), std::to_string(next));
        ++next;
    }
    EXPECT_EQ(next_a, kEach);
    EXPECT_EQ(next_b, kEach);
}

TEST(WorkerChannel, DrainTakesOnlyWhatIsWaiting) {
    auto [sender, receiver] = worker_channel();
    EXPECT_TRUE(receiver.drain().empty());
    EXPECT_TRUE(sender.send(UpdateProgress{"one"}));
    EXPECT_TRUE(sender.send(UpdateProgress{"two"}));
    auto got = receiver.drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::get<UpdateProgress>(got[0]).text, "one");
    EXPECT_EQ(std::get<UpdateProgress>(got[1]).text, "two");
    EXPECT_TRUE(receiver.drain().empty());
}

TEST(WorkerChannel, SendingAfterTheReceiverIsGoneIsHarmless) {
    CountingRedraw redraw;
    // Kept as a pair so that the receiver half can be moved out and destroyed while the sender
    // lives on.
    auto channel = worker_channel();
    WorkerSender sender = channel.first;
    auto picture = make_page_image(1, 1, {1, 2, 3, 4});
    // Watches the picture without owning it. The owning pointer moves into the job, so this
    // expires once the queued message is freed.
    std::weak_ptr<const PageImage> watch = picture;
    sender.send(NewJob{"waiting", "/tmp/a.pdf", {PdfPageImage{1, 1, std::move(picture), 0}}, 0});
    { WorkerReceiver gone = std::move(channel.second); }
    // The messages still waiting are freed with the receiver, not kept by the senders.
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(sender.send(Status{"late"}));
    send_and_redraw(sender, Status{"late"}, &redraw);
    std::thread late([s = sender, &redraw] { send_and_redraw(s, Status{"later"}, &redraw); });
    late.join();
    EXPECT_EQ(redraw.calls.load(), 0);
}

TEST(WorkerChannel, EverySendAsksForAFrame) {
    CountingRedraw redraw;
    auto [sender, receiver] = worker_channel();
    send_and_redraw(sender, Status{"a"}, &redraw);
    send_and_redraw(sender, Status{"b"}, &redraw);
    // Without a requester the message is still sent, hence two redraws but three messages.
    send_and_redraw(sender, Status{"c"}, nullptr);
    EXPECT_EQ(redraw.calls.load(), 2);
    EXPECT_EQ(receiver.drain().size(), 3u);
}

TEST(WorkerMessage, NewJobStatusTellsOfPagesLeftOut) {
    NewJob job{"Report", "/x/r.pdf", {}, 0};
    // The page count covers the pages present; skipped ones are reported on top of it.
    job.pages.resize(3);
    EXPECT_EQ(new_job_status_text(job), "New print job \"Report\" (3 pages)");
    job.skipped_pages = 2;
    EXPECT_EQ(new_job_status_text(job),
              "New print job \"Report\" (3 pages) (2 pages could not be drawn)");
    job.skipped_pages = 1;
    EXPECT_EQ(new_job_status_text(job),
              "New print job \"Report\" (3 pages) (1 page could not be drawn)");
    job.skipped_pages = 0;
    job.lowered_dpi = 18.6f;
    EXPECT_EQ(new_job_status_text(job),
              "New print job \"Report\" (3 pages) (drawn at 19 dpi to fit in memory)");
}

}  // namespace
}  // namespace qb
