#include "raster/Parallel.h"

#include <QtGlobal>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tg::raster {

int workerCount()
{
    static const int count = [] {
        bool ok = false;
        const int forced = qEnvironmentVariableIntValue("TREVOGLYN_THREADS", &ok);
        if (ok && forced > 0)
            return forced;
        return std::max(1, int(std::thread::hardware_concurrency()));
    }();
    return count;
}

namespace {

// One call of parallelFor: its chunks are taken one at a time by the caller and by the pool's threads.
struct Job
{
    const std::function<void(int, int)> *body;
    int begin;
    int end;
    int step;
    int chunks;
    int next = 1;      // the next chunk to take; the first is the caller's
    int unfinished;    // chunks taken or not that have not ended
    std::vector<std::exception_ptr> failures;
};

// Threads kept for the chunks of parallelFor. Making a thread for every chunk cost more than a small
// chunk's work: the colour matching of a poster runs hundreds of rounds. The pool lives as long as
// the process; its threads wait for work and take no part in its ending.
class Pool
{
public:
    explicit Pool(int threads)
    {
        for (int t = 0; t < threads; ++t)
            std::thread([this] { serve(); }).detach();
    }

    void run(Job &job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(&job);
        }
        m_work.notify_all();
        // The first chunk is the caller's, so what only the calling thread does (giving the window its
        // chances during a run) happens as often in every run. The caller then takes chunks like the
        // pool's threads, so a job always ends, even when every thread of the pool is busy (a chunk
        // that calls parallelFor itself).
        runChunk(job, 0);
        for (int chunk; (chunk = take(job)) >= 0;)
            runChunk(job, chunk);
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return job.unfinished == 0; });
    }

private:
    // The next chunk of the job, or -1 when all are taken (the job then leaves the queue).
    int take(Job &job)
    {
        const std::lock_guard lock(m_mutex);
        return takeLocked(job);
    }

    int takeLocked(Job &job)
    {
        if (job.next < job.chunks)
            return job.next++;
        const auto queued = std::find(m_jobs.begin(), m_jobs.end(), &job);
        if (queued != m_jobs.end())
            m_jobs.erase(queued);
        return -1;
    }

    void runChunk(Job &job, int chunk)
    {
        const int first = job.begin + chunk * job.step;
        const int last = std::min(job.end, first + job.step);
        try {
            if (first < last)
                (*job.body)(first, last);
        } catch (...) {
            job.failures[size_t(chunk)] = std::current_exception();
        }
        bool ended;
        {
            const std::lock_guard lock(m_mutex);
            ended = --job.unfinished == 0;
        }
        // After the count reaches zero the job belongs to its caller again: only the notice is left.
        if (ended)
            m_done.notify_all();
    }

    void serve()
    {
        for (;;) {
            Job *job = nullptr;
            int chunk = -1;
            {
                std::unique_lock lock(m_mutex);
                m_work.wait(lock, [&] {
                    while (!m_jobs.empty()) {
                        if ((chunk = takeLocked(*m_jobs.front())) >= 0) {
                            job = m_jobs.front();
                            return true;
                        }
                    }
                    return false;
                });
            }
            runChunk(*job, chunk);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<Job *> m_jobs;
};

Pool &pool()
{
    // Never destroyed: threads still waiting when the process ends are simply ended with it.
    static Pool *const shared = new Pool(workerCount() - 1);
    return *shared;
}

} // namespace

void parallelFor(int begin, int end, const std::function<void(int, int)> &body, int minimumPerChunk)
{
    const int total = end - begin;
    if (total <= 0)
        return;
    const int chunks = std::clamp(total / std::max(1, minimumPerChunk), 1, workerCount());
    if (chunks == 1) {
        body(begin, end);
        return;
    }
    // What a chunk throws (running out of memory, say) reaches the caller once every chunk has ended.
    Job job{&body, begin, end, (total + chunks - 1) / chunks, chunks, 1, chunks,
            std::vector<std::exception_ptr>(static_cast<size_t>(chunks))};
    pool().run(job);
    for (const std::exception_ptr &failure : job.failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace tg::raster
