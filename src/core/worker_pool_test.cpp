// The worker pool: every task runs, on the pool's own threads, all threads at once, and destruction
// finishes the queue.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "worker_pool.hpp"

namespace kestrin {
namespace {

using namespace std::chrono_literals;
constexpr auto kPatience = 10s;

// A count that tests can wait on.
class Counter {
 public:
  void add() {
    {
      std::lock_guard lock(mutex_);
      ++value_;
    }
    changed_.notify_all();
  }
  bool wait_for(int target) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return value_ >= target; });
  }
  int value() {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int value_ = 0;
};

TEST(WorkerPool, RunsEveryTaskOffTheCallingThread) {
  Counter done;
  std::mutex mutex;
  std::set<std::thread::id> threads;
  WorkerPool pool(3);
  for (int i = 0; i < 1000; ++i) {
    pool.post([&] {
      {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
      }
      done.add();
    });
  }
  ASSERT_TRUE(done.wait_for(1000));
  std::lock_guard lock(mutex);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  EXPECT_LE(threads.size(), 3u);
}

TEST(WorkerPool, RunsAsManyTasksAtOnceAsItHasThreads) {
  for (std::size_t size : {1u, 4u}) {
    SCOPED_TRACE(size);
    // Each task waits until all `size` tasks have started: this only finishes if they run side by side.
    Counter started;
    Counter finished;
    WorkerPool pool(size);
    for (std::size_t i = 0; i < size; ++i) {
      pool.post([&] {
        started.add();
        if (started.wait_for(static_cast<int>(size))) finished.add();
      });
    }
    ASSERT_TRUE(finished.wait_for(static_cast<int>(size)));
  }
}

// One round: the single worker is held until the destruction has begun, so that the other tasks are
// still queued when it does. Whether the worker is released before or after the destructor marks the
// pool as stopping is up to the scheduler, so the test runs many rounds to cover the second case.
int tasks_run_when_destroyed_while_busy() {
  Counter ran;
  std::mutex mutex;
  std::condition_variable gate_changed;
  bool destroying = false;
  auto pool = std::make_unique<WorkerPool>(1);
  pool->post([&] {
    std::unique_lock lock(mutex);
    gate_changed.wait_for(lock, kPatience, [&] { return destroying; });
  });
  for (int i = 0; i < 50; ++i) pool->post([&] { ran.add(); });
  pool->post([&, raw = pool.get()] { raw->post([&] { ran.add(); }); });  // posted while stopping

  std::jthread destroyer([&] {
    {
      std::lock_guard lock(mutex);
      destroying = true;
    }
    gate_changed.notify_all();
    pool.reset();
  });
  destroyer.join();
  return ran.value();
}

TEST(WorkerPool, DestructionRunsQueuedTasksIncludingOnesPostedDuringIt) {
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(tasks_run_when_destroyed_while_busy(), 51);
  }
}

TEST(WorkerPool, ATaskThatThrowsDoesNotStopTheWorker) {
  Counter ran;
  WorkerPool pool(1);
  pool.post([] { throw std::runtime_error("task failed"); });
  pool.post([&] { ran.add(); });
  EXPECT_TRUE(ran.wait_for(1));
}

TEST(WorkerPool, ZeroThreadsStillRunsTasks) {
  Counter ran;
  WorkerPool pool(0);
  pool.post([&] { ran.add(); });
  EXPECT_TRUE(ran.wait_for(1));
}

}  // namespace
}  // namespace kestrin
