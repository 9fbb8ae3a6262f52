/*
 * Checks that queued tasks run once, that waiting and destruction finish them, and that failures
 * reach the right caller. Most tests build a ThreadPoolImpl of their own with a worker count and a
 * flag that allows busy mode. The TaskGroup tests go through the shared pool, so they end with
 * nothing of theirs left running.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <opencv2/core.hpp>

#include "support/thread_pool_impl.h"

namespace qohdr {
namespace {

TEST(ThreadPool, RunsEveryTaskOnceInEveryMode) {
  // Zero workers must still get the tasks done.
  for (const auto& [workers, busy] : {std::pair{0, false}, {1, false}, {7, false}, {2, true}}) {
    ThreadPoolImpl pool(workers, busy);
    // Plain ints suffice: a task touches its own element, and they are read after waitAll().
    std::vector<int> visits(500);
    {
      const BusyMode mode(3, pool);
      for (int& visit : visits) pool.run([&visit] { ++visit; });
      pool.waitAll();
    }
    EXPECT_THAT(visits, testing::Each(1)) << workers << " workers";
  }
}

TEST(ThreadPool, FinishesItsQueuesBeforeItEnds) {
  std::atomic<int> done = 0;
  {
    ThreadPoolImpl pool(2, true);
    for (int i = 0; i < 50; ++i) pool.run([&] { ++done; });
    // Half of the tasks are queued before busy mode and half during it. The pool is then destroyed
    // without a wait or a leave, and must still run all 100.
    pool.enterBusyMode(1);
    for (int i = 0; i < 50; ++i) pool.run([&] { ++done; });
  }
  EXPECT_EQ(done, 100);
}

TEST(ThreadPool, AHelpingWaiterRunsQueuedTasksItself) {
  ThreadPoolImpl pool(1, false);
  std::promise<void> started, release;
  // run() returns a ticket that waitOne() accepts; the first is 1.
  EXPECT_EQ(pool.run([&] {
    started.set_value();
    release.get_future().wait();
  }),
            1);
  // The one worker must be inside the first task before the next is queued. Otherwise the helping
  // waiter could pick up the blocking task itself and never reach release.set_value().
  started.get_future().wait();

  std::thread::id ran_on;
  pool.waitOne(pool.run([&] { ran_on = std::this_thread::get_id(); }), /*help=*/true);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  release.set_value();
  pool.waitAll();
}

TEST(ThreadPool, RefusesMisusedBusyModeOnlyWhereItIsAllowed) {
  ThreadPoolImpl pool(2, true);
  EXPECT_THROW(pool.enterBusyMode(0), cv::Exception);
  // With 2 workers 3 is accepted, as an earlier test shows, and 4 is too many.
  EXPECT_THROW(pool.enterBusyMode(4), cv::Exception);
  EXPECT_THROW(pool.leaveBusyMode(), cv::Exception);
  const BusyMode mode(1, pool);
  EXPECT_THROW(pool.enterBusyMode(1), cv::Exception);
  // Without a pool argument the default pool is used, which lets the same 4 pass.
  EXPECT_NO_THROW(BusyMode(4));
}

TEST(TaskGroup, HandsAFailureToItsOwnJoinAfterAllTasksAreOver) {
  int finished = 0;
  TaskGroup failing, sound;
  failing.run([] { throw std::runtime_error("first"); });
  failing.run([&] {
    // The delay makes this failure the later one. wait() must rethrow the first, but not before
    // this task has counted itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++finished;
    throw std::logic_error("second");
  });
  sound.run([] {});
  EXPECT_NO_THROW(sound.wait(/*help=*/true));
  EXPECT_THROW(failing.wait(), std::runtime_error);
  EXPECT_EQ(finished, 1);
  // The failures belong to the group, so the pool's own wait does not throw them again.
  EXPECT_NO_THROW(ThreadPool::instance().waitAll());
}

TEST(TaskGroup, JoinsWhenItsScopeUnwinds) {
  bool finished = false;
  const auto abandon = [&] {
    TaskGroup tasks;
    tasks.run([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      finished = true;
      throw std::logic_error("lost");
    });
    // Leaves while the task is still asleep. The group's destructor must wait for it, and must
    // swallow "lost", since a second exception escaping during unwinding would terminate the
    // program.
    throw std::runtime_error("unwinding");
  };
  EXPECT_THROW(abandon(), std::runtime_error);
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace qohdr
